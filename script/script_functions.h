#pragma once
// The functions a Lua state offers to scripts: one registration list for the global table "_G"
// and one for "obj", read when a state is made. Every function is wrapped by `guarded`, so a C++
// exception never crosses a Lua frame: its text is raised as a Lua error at the boundary.
#include "platform/lua/lua_api.h"
#include "script/script_limits.h"

#include <exception>
#include <vector>

namespace Plugin {

struct ScriptFunctionLists {
    std::vector<Lua::Reg> global; // into "_G"; project text sees them too
    std::vector<Lua::Reg> object; // into "obj"
};

// The process's lists: the function table's names first (script_function_table.h), then any
// added before the first state is made.
ScriptFunctionLists& scriptFunctions();

// Adds a function for as long as the object lives (tests add theirs this way).
class ScopedScriptFunction {
public:
    ScopedScriptFunction(bool global, const char* name, Lua::CFunction function);
    ~ScopedScriptFunction();
    ScopedScriptFunction(const ScopedScriptFunction&) = delete;
    ScopedScriptFunction& operator=(const ScopedScriptFunction&) = delete;

private:
    bool global_;
    const char* name_;
};

namespace Detail {
// Keeps the text in a buffer without a destructor and raises it in Lua; never returns.
[[noreturn]] void raiseScriptError(lua_State* state, const char* text);
void keepErrorText(const std::exception& error);
void keepUnknownError();
bool isLuaError();
[[noreturn]] void raiseKeptError(lua_State* state);
} // namespace Detail

// The boundary of every script function. The body runs inside a try block; a standard exception's
// text is kept, the frames holding C++ objects are left, and only then the Lua error is raised.
// Anything else is the runtime's own error unwinding (LuaJIT raises through C++ frames) and goes on.
// The state's memory limit is not enforced inside the body, whose frames a memory error would leave
// without unwinding them; and a script recursing through script functions stops while the C stack
// still has room.
template <int (*Body)(lua_State*)>
int guarded(lua_State* state) {
    if (stackLow()) Detail::raiseScriptError(state, "C stack overflow");
    if (const char* why = ScriptRunsStopped::reason()) Detail::raiseScriptError(state, why);
    StateMemory* const memory = runningMemory;
    const bool armed = memory && memory->armed;
    if (memory) memory->armed = false;
    bool failed = false;
    try {
        const int results = Body(state);
        if (memory) memory->armed = armed;
        return results;
    } catch (const std::exception& error) {
        Detail::keepErrorText(error);
        failed = true;
    } catch (...) {
        if (memory) memory->armed = armed;
        if (Detail::isLuaError()) throw;
        Detail::keepUnknownError();
        failed = true;
    }
    if (memory) memory->armed = armed;
    if (failed) Detail::raiseKeptError(state);
    return 0;
}

} // namespace Plugin
