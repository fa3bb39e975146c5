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
using Alloc = void* (*)(void* data, void* block, std::size_t oldSize, std::size_t newSize);

struct Reg {
    const char* name;
    CFunction func;
};

inline constexpr int registryIndex = -10000;
inline constexpr int globalsIndex = -10002;
inline constexpr int multipleResults = -1;
inline constexpr int maskCount = 1 << 3;
inline constexpr int gcCollect = 2;
inline constexpr int gcCount = 3; // kilobytes in use
inline constexpr int gcCountBytes = 4; // and the bytes beyond them
inline constexpr int errorMemory = 4; // lua_pcall's answer when memory ran out

// The index of a C closure's upvalue n (1-based).
constexpr int upvalueIndex(int n) { return globalsIndex - n; }

// Type codes of lua_type.
inline constexpr int typeNone = -1;
inline constexpr int typeNil = 0;
inline constexpr int typeBoolean = 1;
inline constexpr int typeNumber = 3;
inline constexpr int typeString = 4;
inline constexpr int typeTable = 5;
inline constexpr int typeFunction = 6;
inline constexpr int typeThread = 8;

// The runtime's name of a type code, as its messages give it.
constexpr const char* typeName(int type) {
    switch (type) {
    case typeNone: return "no value";
    case typeNil: return "nil";
    case typeBoolean: return "boolean";
    case typeNumber: return "number";
    case typeString: return "string";
    case typeTable: return "table";
    case typeFunction: return "function";
    case typeThread: return "thread";
    default: return "userdata";
    }
}

} // namespace Lua
