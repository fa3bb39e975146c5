// The one list of the functions scripts see, with the table and name of each. A name listed in
// both tables is one and the same function.
#include "script/script_function_table.h"

#include "script/script_functions.h"

namespace Plugin {

namespace {

using namespace ScriptFunctions;

// Values for the entry's `global` field, named so that a row reads as table, name, function.
constexpr bool G = true; // "_G"
constexpr bool OBJ = false; // "obj"

// Rows of "_G" must stay ahead of those of "obj", as the header promises that order. `guarded`
// takes the function as a template argument, so each distinct function gets a plain C function
// pointer of its own that Lua can call without extra state. Names such as `rand` resolve to the
// script functions, not to the C library's, because the using directive makes them visible in
// Plugin, which is searched before the global namespace.
constexpr ScriptFunctionEntry table[] = {
    {G, "OR", &guarded<&OR>},
    {G, "AND", &guarded<&AND>},
    {G, "XOR", &guarded<&XOR>},
    {G, "SHIFT", &guarded<&SHIFT>},
    {G, "RGB", &guarded<&RGB>},
    {G, "HSV", &guarded<&HSV>},
    {G, "mes", &guarded<&mes>},
    {G, "rand", &guarded<&rand>},
    {G, "rotation", &guarded<&rotation>},
    {G, "setfont", &guarded<&setfont>},
    {G, "debug_print", &guarded<&debug_print>},

    {OBJ, "getpoint", &guarded<&getpoint>},
    {OBJ, "mes", &guarded<&mes>},
    {OBJ, "rand", &guarded<&rand>},
    {OBJ, "interpolation", &guarded<&interpolation>},
    {OBJ, "effect", &guarded<&effect>},
    {OBJ, "draw", &guarded<&draw>},
    {OBJ, "load", &guarded<&load>},
    {OBJ, "setfont", &guarded<&setfont>},
    {OBJ, "drawpoly", &guarded<&drawpoly>},
    {OBJ, "pixelshader", &guarded<&pixelshader>},
    {OBJ, "computeshader", &guarded<&computeshader>},
    {OBJ, "setoption", &guarded<&setoption>},
    {OBJ, "getoption", &guarded<&getoption>},
    {OBJ, "getvalue", &guarded<&getvalue>},
    {OBJ, "setanchor", &guarded<&setanchor>},
    {OBJ, "getaudio", &guarded<&getaudio>},
    {OBJ, "copybuffer", &guarded<&copybuffer>},
    {OBJ, "clearbuffer", &guarded<&clearbuffer>},
    {OBJ, "getpixel", &guarded<&getpixel>},
    {OBJ, "putpixel", &guarded<&putpixel>},
    {OBJ, "copypixel", &guarded<&copypixel>},
    {OBJ, "pixeloption", &guarded<&pixeloption>},
    {OBJ, "getpixeldata", &guarded<&unsupported>},
    {OBJ, "putpixeldata", &guarded<&unsupported>},
    {OBJ, "filter", &guarded<&unsupported>},
    {OBJ, "getinfo", &guarded<&getinfo>},
};

} // namespace

// The span views the constant array itself, so it stays valid for the whole run and its length
// follows the rows. There is no null entry at the end to stop at.
std::span<const ScriptFunctionEntry> scriptFunctionTable() { return table; }

} // namespace Plugin
