// The functions whose work is still to come: each fails the run with "not implement." and its
// place until its own file replaces it here.
#include "foundation/exception.h"
#include "script/script_function_table.h"

namespace Plugin::ScriptFunctions {

namespace {

[[noreturn]] void pending(const char* place) { throw System::buildMessageException(place, "not implement."); }

} // namespace

int pixelshader(lua_State*) { pending("Plugin::ScriptFunctions::pixelshader"); }
int computeshader(lua_State*) { pending("Plugin::ScriptFunctions::computeshader"); }

} // namespace Plugin::ScriptFunctions
