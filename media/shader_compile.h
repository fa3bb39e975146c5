#pragma once
// Shader text to SPIR-V bytecode: HLSL of scripts at run time (profiles "ps_5_0" and "cs_5_0"),
// and the GLSL sources that the program carries.
#include "media/shader_variants.h"
#include "platform/gl/shader_compiler.h"
#include "platform/gl/spirv_module.h"

#include <cstdint>
#include <initializer_list>
#include <span>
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
    // A GLSL file of shaders/ by name behind shared parts of shaders/ (the first part carries the
    // version line; without parts the file carries its own), with definitions right after the
    // version line, where extension directives must stand. The stage follows the extension (.vert,
    // .frag, .comp). Each name, parts and definitions is compiled once per process and kept; line
    // numbers in messages count from the file's own first line.
    static const ShaderBytecode& compileBuiltin(std::string_view name,
                                                std::initializer_list<std::string_view> parts = {},
                                                std::string_view definitions = {});
    // A variant of the shared list (media/shader_variants.h) the same way, with its own parts and
    // definitions; `extraDefinitions` (whole "#define"/"#extension" lines) come before its own.
    static const ShaderBytecode& compileVariant(const Shader::ShaderVariant& variant,
                                                std::string_view extraDefinitions = {});
    // How many compilations compileBuiltin and compileVariant have made in this process.
    static int builtinCompileCount();

private:
    static const ShaderBytecode& compileBuiltinParts(std::string_view name, std::span<const std::string_view> parts,
                                                     std::string_view definitions);
};

} // namespace Media
