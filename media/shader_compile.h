#pragma once
// Shader text to SPIR-V bytecode: HLSL of scripts at run time (profiles "ps_5_0" and "cs_5_0"),
// and the GLSL sources that the program carries.
#include "platform/gl/shader_compiler.h"
#include "platform/gl/spirv_module.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Media {

struct ShaderBytecode {
    Gl::ShaderStage stage = Gl::ShaderStage::Fragment;
    std::vector<std::uint32_t> words; // SPIR-V as the compiler wrote it
    Gl::ShaderLanguage language = Gl::ShaderLanguage::Hlsl; // of the source text
};

class ShaderCompile {
public:
    // Warnings fail like errors; includes resolve only inside the folder of `sourceName`.
    static ShaderBytecode compileFromMemory(std::string_view sourceName, std::string_view text,
                                            std::string_view entryPoint, std::string_view profile);
    static Gl::ShaderReflection getShaderReflection(const ShaderBytecode& bytecode);
    // A GLSL file of shaders/ by name; the stage follows the extension (.vert, .frag, .comp).
    static ShaderBytecode compileBuiltin(std::string_view name);
};

} // namespace Media
