#pragma once
// The parts of the Lua 5.1 C API that the script host calls, declared here because both runtimes
// (Lua 5.1 and LuaJIT 2.1) share this ABI and are loaded at run time rather than linked.
#include <cstddef>

struct lua_State;
struct lua_Debug;

namespace Lua {

using Number = double;
using Integer = std::ptrdiff_t;
using CFunction = int (*)(lua_State*);
using Hook = void (*)(lua_State*, lua_Debug*);

struct Reg {
    const char* name;
    CFunction func;
};

inline constexpr int registryIndex = -10000;
inline constexpr int globalsIndex = -10002;
inline constexpr int multipleResults = -1;
inline constexpr int maskCount = 1 << 3;

// Type codes of lua_type.
inline constexpr int typeNone = -1;
inline constexpr int typeNil = 0;
inline constexpr int typeBoolean = 1;
inline constexpr int typeNumber = 3;
inline constexpr int typeString = 4;
inline constexpr int typeTable = 5;
inline constexpr int typeFunction = 6;

} // namespace Lua
