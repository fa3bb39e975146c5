#include "script/script_functions.h"

#include "foundation/exception.h"
#include "script/script_instance.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

// No destructor: it outlives the frames that Lua's error leaves without unwinding.
thread_local char keptText[1024];

void keep(const char* text) {
    std::strncpy(keptText, text, sizeof keptText - 1);
    keptText[sizeof keptText - 1] = '\0';
}

} // namespace

ScriptFunctionLists& scriptFunctions() {
    static ScriptFunctionLists lists;
    return lists;
}

ScopedScriptFunction::ScopedScriptFunction(bool global, const char* name, Lua::CFunction function)
    : global_(global), name_(name) {
    auto& list = global ? scriptFunctions().global : scriptFunctions().object;
    list.push_back({name, function});
}

ScopedScriptFunction::~ScopedScriptFunction() {
    auto& list = global_ ? scriptFunctions().global : scriptFunctions().object;
    std::erase_if(list, [&](const Lua::Reg& entry) { return entry.name == name_; });
}

namespace Detail {

void keepErrorText(const std::exception& error) { keep(error.what()); }

void keepUnknownError() { keep("unknown exception"); }

// LuaJIT raises its errors as foreign exceptions, which carry no C++ type.
bool isLuaError() { return abi::__cxa_current_exception_type() == nullptr; }

void raiseScriptError(lua_State* state, const char* text) {
    keep(text);
    raiseKeptError(state);
}

void raiseKeptError(lua_State* state) {
    currentApi().luaL_error(state, "%s", keptText);
    __builtin_unreachable();
}

} // namespace Detail

} // namespace Plugin
