#pragma once
// One Lua runtime library, opened by soname (RTLD_NOW | RTLD_LOCAL, so the two runtimes' equal
// symbol names never meet) with its 53 entry points resolved in a fixed order. Every one is
// required even when nothing calls it; the first missing one refuses the library, and an entry
// point that was not resolved is never called because the module then counts as not loaded.
#include "platform/lua/lua_api.h"

#include <string>

namespace Lua {

struct Api {
    Number (*luaL_checknumber)(lua_State*, int);
    Integer (*luaL_checkinteger)(lua_State*, int);
    const char* (*luaL_checklstring)(lua_State*, int, std::size_t*);
    int (*lua_pcall)(lua_State*, int, int, int);
    const char* (*lua_tolstring)(lua_State*, int, std::size_t*);
    int (*luaL_loadstring)(lua_State*, const char*);
    void (*lua_settop)(lua_State*, int);
    void (*luaL_register)(lua_State*, const char*, const Reg*);
    void (*luaL_openlibs)(lua_State*);
    lua_State* (*luaL_newstate)();
    void (*lua_close)(lua_State*);
    void (*lua_pushnumber)(lua_State*, Number);
    void (*lua_setfield)(lua_State*, int, const char*);
    void (*lua_pushnil)(lua_State*);
    void (*lua_getfield)(lua_State*, int, const char*);
    Number (*lua_tonumber)(lua_State*, int);
    Integer (*lua_tointeger)(lua_State*, int);
    void (*lua_pushinteger)(lua_State*, Integer);
    int (*lua_gettop)(lua_State*);
    void (*lua_createtable)(lua_State*, int, int);
    void (*lua_pushboolean)(lua_State*, int);
    int (*lua_isnumber)(lua_State*, int);
    int (*lua_isstring)(lua_State*, int);
    int (*lua_sethook)(lua_State*, Hook, int, int);
    int (*luaL_error)(lua_State*, const char*, ...);
    void (*lua_settable)(lua_State*, int);
    int (*lua_type)(lua_State*, int);
    void (*lua_gettable)(lua_State*, int);
    void (*lua_pushstring)(lua_State*, const char*);
    void (*lua_pushlightuserdata)(lua_State*, void*);
    void* (*lua_touserdata)(lua_State*, int);
    int (*lua_toboolean)(lua_State*, int);
    int (*lua_isuserdata)(lua_State*, int);
    void* (*lua_newuserdata)(lua_State*, std::size_t);
    int (*lua_next)(lua_State*, int);
    std::size_t (*lua_objlen)(lua_State*, int);
    void (*lua_rawget)(lua_State*, int);
    int (*lua_checkstack)(lua_State*, int);
    // Beyond the host's first set: the bounds of project text (memory, C stack, the string
    // functions offered to it).
    Alloc (*lua_getallocf)(lua_State*, void**);
    void (*lua_setallocf)(lua_State*, Alloc, void*);
    int (*lua_gc)(lua_State*, int, int);
    int (*lua_gethookcount)(lua_State*);
    void (*lua_pushvalue)(lua_State*, int);
    void (*lua_pushlstring)(lua_State*, const char*, std::size_t);
    void (*lua_pushcclosure)(lua_State*, CFunction, int);
    void (*lua_replace)(lua_State*, int);
    void (*lua_insert)(lua_State*, int);
    void (*lua_call)(lua_State*, int, int);
    int (*lua_error)(lua_State*);
    void (*lua_concat)(lua_State*, int);
    void (*luaL_where)(lua_State*, int);
    int (*luaL_argerror)(lua_State*, int, const char*);
    lua_State* (*lua_tothread)(lua_State*, int);
};

// The names of Api's members, in its order.
inline constexpr int entryPointCount = 53;
extern const char* const entryPointNames[entryPointCount];

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Opens the library and resolves every entry point; nothing when loaded. Logs "load script
    // module [<library>]" first. A library that does not open raises the "dlopen" failure, a
    // missing entry point the "dlsym" failure, both with dlerror's text; the library is then
    // closed again and the module stays unloaded, so a later attempt starts afresh.
    void load(const std::string& library);
    // Closes the library when loaded, logging "free script module".
    void free();
    bool loaded() const { return handle_ != nullptr; }
    // Valid while loaded.
    const Api& api() const { return api_; }

private:
    Api api_{};
    void* handle_ = nullptr;
};

} // namespace Lua
