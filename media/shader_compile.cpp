/*
 * Turns shader text into SPIR-V along two paths. Script HLSL is compiled anew at each request, its
 * stage taken from the profile; built-in GLSL is looked up by name, put together from its parts
 * and definitions, and kept in one cache for the whole process. Both end in Gl::compileShader and
 * throw when it reports failure, so bytecode is handed out only after a successful compile. A
 * mutex guards the cache and its count, so threads may share them.
 */
#include "media/shader_compile.h"

#include "foundation/exception.h"
#include "media/builtin_sources.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace Media {
namespace {

constexpr const char* compilePlace = "Media::ShaderCompile::compileFromMemory";

ShaderBytecode compile(Gl::ShaderLanguage language, Gl::ShaderStage stage, std::string_view sourceName,
                       std::string_view text, std::string_view entryPoint) {
    Gl::CompileOutput output = Gl::compileShader(language, stage, sourceName, text, entryPoint);
    if (!output.succeeded) {
        throw System::buildMessageException(compilePlace, "D3DCompile() failed", output.message);
    }
    // The language goes along with the words because getShaderReflection hands both to
    // SpirvModule.
    return ShaderBytecode{stage, std::move(output.words), language};
}

} // namespace

ShaderBytecode ShaderCompile::compileFromMemory(std::string_view sourceName, std::string_view text,
                                                std::string_view entryPoint, std::string_view profile) {
    // The profile must match to the letter: "PS_5_0" or "ps_4_0" throws before anything is
    // compiled.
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
        // The module lives only for this expression, so the reflection is returned by value; a
        // reference into it would dangle.
        return Gl::SpirvModule(bytecode.words, bytecode.language).reflection();
    } catch (const Gl::SpirvError& error) {
        throw System::buildLibraryErrorException("SpirvModule", "Media::ShaderCompile::getShaderReflection", 0,
                                                 error.what());
    }
}

namespace {

constexpr const char* builtinPlace = "Media::ShaderCompile::compileBuiltin";

std::string_view builtinText(std::string_view name) {
    std::string_view text = Shader::builtinSource(name);
    if (text.empty()) throw System::buildFormattedException(builtinPlace, "shader not found.", "%s", std::string(name));
    return text;
}

// The text the compiler sees: the version line, the definitions, the shared parts, the file.
std::string builtinProgramText(std::string_view name, std::span<const std::string_view> parts,
                               std::string_view definitions) {
    const std::string_view first = builtinText(parts.empty() ? name : parts.front());
    // The position just past the version line. GLSL wants that line ahead of everything else, so
    // definitions go in behind it. The text must hold a newline: without one body would be 0 and
    // the definitions would come first.
    const std::size_t body = first.find('\n') + 1;
    std::string text(first.substr(0, body));
    text += definitions;
    if (parts.empty()) {
        text += "#line 2\n";
        text += first.substr(body);
        return text;
    }
    text += first.substr(body);
    for (auto part = parts.begin() + 1; part != parts.end(); ++part) text += builtinText(*part);
    text += "#line 1\n";
    text += builtinText(name);
    return text;
}

// Entries are never removed, so references handed out stay valid for the whole process.
struct BuiltinCache {
    std::mutex mutex;
    // A map leaves its nodes in place when others are added, which the returned references depend
    // on.
    std::map<std::tuple<std::string, std::string, std::string>, ShaderBytecode> entries;
    int compiles = 0;
};

BuiltinCache& builtinCache() {
    // Made once at the first call, even when threads race to it, and so independent of the order
    // of static initialisation.
    static BuiltinCache cache;
    return cache;
}

} // namespace

const ShaderBytecode& ShaderCompile::compileBuiltin(std::string_view name,
                                                    std::initializer_list<std::string_view> parts,
                                                    std::string_view definitions) {
    return compileBuiltinParts(name, std::span<const std::string_view>(parts.begin(), parts.size()), definitions);
}

const ShaderBytecode& ShaderCompile::compileVariant(const Shader::ShaderVariant& variant,
                                                    std::string_view extraDefinitions) {
    const std::vector<std::string_view> parts = Shader::splitVariantList(variant.parts);
    // Each item of the variant becomes a line after the extra ones: "A|B 2" adds "#define A" and
    // "#define B 2". The finished text is part of the cache key, so different extras make separate
    // entries.
    std::string definitions(extraDefinitions);
    for (std::string_view definition : Shader::splitVariantList(variant.definitions))
        definitions += "#define " + std::string(definition) + "\n";
    return compileBuiltinParts(variant.file, parts, definitions);
}

const ShaderBytecode& ShaderCompile::compileBuiltinParts(std::string_view name, std::span<const std::string_view> parts,
                                                         std::string_view definitions) {
    std::string joined;
    for (std::string_view part : parts) {
        joined += part;
        // The newline keeps the borders between parts in the key; without it "a", "bc" and "ab",
        // "c" would share one entry.
        joined += '\n';
    }
    auto key = std::make_tuple(std::string(name), std::move(joined), std::string(definitions));
    auto& cache = builtinCache();
    // Held through the compile too, so two threads asking for the same new shader compile it once.
    // Others wait meanwhile, even for entries that are ready.
    std::lock_guard guard(cache.mutex);
    if (auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
    Gl::ShaderStage stage = Gl::ShaderStage::Fragment;
    if (name.ends_with(".vert")) {
        stage = Gl::ShaderStage::Vertex;
    } else if (name.ends_with(".comp")) {
        stage = Gl::ShaderStage::Compute;
    }
    const std::string text = builtinProgramText(name, parts, definitions);
    Gl::CompileOutput output = Gl::compileShader(Gl::ShaderLanguage::Glsl, stage, name, text, "main");
    // A failure leaves before the count and the cache are touched, so the next call for the same
    // shader compiles again.
    if (!output.succeeded)
        throw System::buildMessageException(builtinPlace, "D3DCompile() failed",
                                            std::string(name) + "\n" + output.message);
    ++cache.compiles;
    return cache.entries
        .emplace(std::move(key), ShaderBytecode{stage, std::move(output.words), Gl::ShaderLanguage::Glsl})
        .first->second;
}

int ShaderCompile::builtinCompileCount() {
    auto& cache = builtinCache();
    std::lock_guard guard(cache.mutex);
    return cache.compiles;
}

} // namespace Media
