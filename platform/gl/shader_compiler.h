#pragma once
// HLSL and GLSL text to SPIR-V for OpenGL 4.5 through libshaderc. Warnings count as errors.
// Includes are resolved only inside the folder of the source name (and its subfolders), so
// shader text cannot read arbitrary files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Gl {

enum class ShaderStage { Vertex, Fragment, Compute };
enum class ShaderLanguage { Hlsl, Glsl };

struct CompileOutput {
    bool succeeded = false;
    std::vector<std::uint32_t> words; // SPIR-V when succeeded
    std::string message; // the compiler's errors and warnings
};

// The compiler's SPIR-V version and revision in one number (revision in the low 32 bits), which
// changes when the compiler library does.
std::uint64_t spirvCompilerVersion();

// Whether the compiler's tables are held now: from a compile until a moment passes with none.
bool shaderCompilerKept();

CompileOutput compileShader(ShaderLanguage language, ShaderStage stage, std::string_view sourceName,
                            std::string_view text, std::string_view entryPoint);

} // namespace Gl
