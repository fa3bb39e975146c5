#include "media/shader_compile.h"

#include "foundation/exception.h"
#include "media/builtin_sources.h"

namespace Media {
namespace {

constexpr const char* compilePlace = "Media::ShaderCompile::compileFromMemory";

ShaderBytecode compile(Gl::ShaderLanguage language, Gl::ShaderStage stage, std::string_view sourceName,
                       std::string_view text, std::string_view entryPoint) {
    Gl::CompileOutput output = Gl::compileShader(language, stage, sourceName, text, entryPoint);
    if (!output.succeeded) {
        throw System::buildMessageException(compilePlace, "D3DCompile() failed", output.message);
    }
    return ShaderBytecode{stage, std::move(output.words), language};
}

} // namespace

ShaderBytecode ShaderCompile::compileFromMemory(std::string_view sourceName, std::string_view text,
                                                std::string_view entryPoint, std::string_view profile) {
    Gl::ShaderStage stage;
    if (profile == "ps_5_0") {
        stage = Gl::ShaderStage::Fragment;
    } else if (profile == "cs_5_0") {
        stage = Gl::ShaderStage::Compute;
    } else if (profile == "vs_5_0") {
        stage = Gl::ShaderStage::Vertex;
    } else {
        throw System::buildFormattedException(compilePlace, "D3DCompile() failed", "unknown profile %s",
                                              std::string(profile));
    }
    // The text ends at its first zero, as a C string would.
    std::string_view source = text.substr(0, text.find('\0'));
    return compile(Gl::ShaderLanguage::Hlsl, stage, sourceName, source, entryPoint);
}

Gl::ShaderReflection ShaderCompile::getShaderReflection(const ShaderBytecode& bytecode) {
    try {
        return Gl::SpirvModule(bytecode.words, bytecode.language).reflection();
    } catch (const Gl::SpirvError& error) {
        throw System::buildLibraryErrorException("SpirvModule", "Media::ShaderCompile::getShaderReflection", 0,
                                                 error.what());
    }
}

ShaderBytecode ShaderCompile::compileBuiltin(std::string_view name) {
    std::string_view text = Shader::builtinSource(name);
    if (text.empty()) {
        throw System::buildFormattedException("Media::ShaderCompile::compileBuiltin", "shader not found.", "%s",
                                              std::string(name));
    }
    Gl::ShaderStage stage = Gl::ShaderStage::Fragment;
    if (name.ends_with(".vert")) {
        stage = Gl::ShaderStage::Vertex;
    } else if (name.ends_with(".comp")) {
        stage = Gl::ShaderStage::Compute;
    }
    return compile(Gl::ShaderLanguage::Glsl, stage, name, text, "main");
}

} // namespace Media
