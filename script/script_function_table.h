#pragma once
// The functions scripts call. Each takes only the Lua state, reaches the run through the current
// script instance, calls Lua through the current runtime's table, reads its arguments with the
// runtime's checked readers and answers how many values it pushed. The table file puts them under
// their names in "_G" and "obj"; each goes through `guarded` there.
#include "platform/lua/lua_api.h"

#include <span>

namespace Plugin {

struct ScriptFunctionEntry {
    bool global; // "_G", else "obj"
    const char* name;
    Lua::CFunction function;
};

// Every name of both tables, "_G"'s first, each table in its order.
std::span<const ScriptFunctionEntry> scriptFunctionTable();

namespace ScriptFunctions {

// General.
int mes(lua_State* state);
int debug_print(lua_State* state);
int rand(lua_State* state);
int getinfo(lua_State* state);
int effect(lua_State* state);
int getaudio(lua_State* state);
int unsupported(lua_State* state); // getpixeldata, putpixeldata, filter

// Numbers and colours.
int OR(lua_State* state);
int AND(lua_State* state);
int XOR(lua_State* state);
int SHIFT(lua_State* state);
int RGB(lua_State* state);
int HSV(lua_State* state);
int rotation(lua_State* state);
int interpolation(lua_State* state);

// Points, values and anchors.
int getpoint(lua_State* state);
int getvalue(lua_State* state);
int setanchor(lua_State* state);

// Pixels.
int getpixel(lua_State* state);
int putpixel(lua_State* state);
int copypixel(lua_State* state);
int pixeloption(lua_State* state);

// Buffers and shaders.
int pixelshader(lua_State* state);
int computeshader(lua_State* state);
int copybuffer(lua_State* state);
int clearbuffer(lua_State* state);

// Drawing and loading.
int draw(lua_State* state);
int drawpoly(lua_State* state);
int load(lua_State* state);

// Options and the font.
int setfont(lua_State* state);
int setoption(lua_State* state);
int getoption(lua_State* state);

} // namespace ScriptFunctions

} // namespace Plugin
