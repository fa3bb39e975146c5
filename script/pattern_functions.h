#pragma once
// The string and call functions that bound what a script does in C, where no VM instruction is
// counted and no hook runs.
//
// Project text gets its own find, match, gmatch and gsub: the runtime's pattern matcher can take
// exponential time inside one call. These match as the runtime's do (Lua 5.1's patterns, with the
// runtime's own small differences), count their work as VM instructions of the run, and refuse
// patterns nested deeper than 200 items ("pattern too complex"). Its string.rep counts its work too.
//
// Functions that call back into Lua (gsub, table.sort, coroutines, print, load) recurse through C:
// "room" tells the sandbox's wrappers of them whether the C stack has room for another level.
#include "platform/lua/lua_api.h"

namespace Lua {
struct Api;
}

namespace Plugin {

// Pushes a table of the functions above, made over the state's standard library as it is now:
// "find", "match", "gmatch", "gsub" and "rep" for project text, and "room". They reach the runtime
// through the thread's running one (script_limits.h).
void pushHostFunctions(const Lua::Api& lua, lua_State* state, bool jit);

} // namespace Plugin
