#pragma once
// Separable GL programs for one stage, from SPIR-V (GL_ARB_gl_spirv) or from GLSL text, and the
// SPIR-V to GLSL translation for drivers that cannot load SPIR-V.
#include "platform/gl/gl_object.h"
#include "platform/gl/shader_compiler.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Gl {

// Throw the library-error exception naming the failing call at `place`, with the driver's log.
Program linkSpirv(ShaderStage stage, const std::vector<std::uint32_t>& words, const std::string& entryPoint,
                  std::string_view place);
Program linkGlsl(ShaderStage stage, const std::string& text, std::string_view place);

// A linked program as bytes that loadProgramBinary takes back (the driver's format first); empty
// when the driver gives none.
std::string programBinary(std::uint32_t program);
// The program of programBinary's bytes, or an empty program when the driver refuses them (another
// driver or version, damaged bytes).
Program loadProgramBinary(std::string_view bytes);

// GLSL 4.50 for a module that `SpirvModule` has rewritten (combined samplers, bindings kept).
std::string translateToGlsl(const std::vector<std::uint32_t>& words, std::string_view place);

} // namespace Gl
