/*
 * Opens a Lua runtime with dlopen and fills the Api table by position, entryPointNames[k]
 * supplying its k-th pointer. load gathers everything in locals and stores it in the module only
 * once the last name has resolved, so handle_ and api_ change together. free, which the destructor
 * also runs, clears both.
 */
#include "platform/lua/lua_module.h"

#include "foundation/exception.h"
#include "foundation/log.h"

#include <dlfcn.h>

#include <cstring>

namespace Lua {

// load pairs names and members by index alone: two swapped names would still resolve, and calls
// would then reach a function of another signature.
const char* const entryPointNames[entryPointCount] = {
    "luaL_checknumber", "luaL_checkinteger", "luaL_checklstring", "lua_pcall",       "lua_tolstring",
    "luaL_loadstring",  "lua_settop",        "luaL_register",     "luaL_openlibs",   "luaL_newstate",
    "lua_close",        "lua_pushnumber",    "lua_setfield",      "lua_pushnil",     "lua_getfield",
    "lua_tonumber",     "lua_tointeger",     "lua_pushinteger",   "lua_gettop",      "lua_createtable",
    "lua_pushboolean",  "lua_isnumber",      "lua_isstring",      "lua_sethook",     "luaL_error",
    "lua_settable",     "lua_type",          "lua_gettable",      "lua_pushstring",  "lua_pushlightuserdata",
    "lua_touserdata",   "lua_toboolean",     "lua_isuserdata",    "lua_newuserdata", "lua_next",
    "lua_objlen",       "lua_rawget",        "lua_checkstack",    "lua_getallocf",   "lua_setallocf",
    "lua_gc",           "lua_gethookcount",  "lua_pushvalue",     "lua_pushlstring", "lua_pushcclosure",
    "lua_replace",      "lua_insert",        "lua_call",          "lua_error",       "lua_concat",
    "luaL_where",       "luaL_argerror",     "lua_tothread",
};

namespace {

constexpr const char* loadPlace = "Plugin::LuaModule::loadModule";

// Catches a member added without raising the count, but not a wrong order.
static_assert(sizeof(Api) == entryPointCount * sizeof(void*), "one pointer per entry point");

// dlerror answers null when nothing failed, which a std::string must not be built from; reading it
// also clears it.
std::string dlText() {
    const char* text = dlerror();
    return text ? text : "";
}

} // namespace

Module::~Module() { free(); }

void Module::load(const std::string& library) {
    if (handle_) return;
    System::Log::info(loadPlace, "load script module [%s]", library);
    dlerror();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw System::buildLibraryErrorException("dlopen", loadPlace, 0, dlText());
    Api resolved{};
    void** slots = reinterpret_cast<void**>(&resolved);
    for (int k = 0; k < entryPointCount; ++k) {
        // Drops any older error text, so that what dlText reads below belongs to this lookup.
        dlerror();
        void* entry = dlsym(handle, entryPointNames[k]);
        if (!entry) {
            // Taken before dlclose, which may replace the pending text.
            std::string text = dlText();
            if (text.empty()) text = std::string(entryPointNames[k]) + ": undefined symbol";
            dlclose(handle);
            throw System::buildLibraryErrorException("dlsym", loadPlace, 0, text);
        }
        std::memcpy(&slots[k], &entry, sizeof entry);
    }
    api_ = resolved;
    handle_ = handle;
}

void Module::free() {
    if (!handle_) return;
    System::Log::info("Plugin::LuaModule::freeModule", "free script module");
    dlclose(handle_);
    handle_ = nullptr;
    api_ = {};
}

} // namespace Lua
