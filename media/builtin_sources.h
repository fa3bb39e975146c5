#pragma once
// GLSL sources of shaders/ carried in the program, by file name ("quad_textured.vert").
#include <string_view>

namespace Shader {

// Empty when there is no such file.
std::string_view builtinSource(std::string_view name);

} // namespace Shader
