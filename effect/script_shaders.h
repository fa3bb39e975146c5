#pragma once
// The pixel and compute shaders written in a script's shader blocks ("--[[pixelshader@name:" or
// "--[[computeshader@name:" up to "]]"), compiled together into one table.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Media {
class ShaderBase;
class PixelShader;
class ComputeShader;
} // namespace Media

namespace Effect {

// One script's compiled shaders by block name; pixel and compute shaders share the names.
class ScriptShaderTable {
public:
    enum class Kind { Pixel, Compute };
    struct Entry {
        Kind kind;
        std::shared_ptr<Media::ShaderBase> shader;
    };

    // Compiles the blocks of the text in order, each with the source name "<folder>/<script>.<block>"
    // and its name as entry point. The first block of a name wins. A block without "]]" or with an
    // empty source ends the building; a compile error too, with a WARN line naming the script. The
    // shaders compiled before stay.
    static std::shared_ptr<const ScriptShaderTable> build(std::string_view scriptName, std::string_view folder,
                                                          std::string_view text);

    // None when absent or of the other kind. The shader lives as long as the handle.
    std::shared_ptr<Media::PixelShader> getPixelShader(const std::string& name) const;
    std::shared_ptr<Media::ComputeShader> getComputeShader(const std::string& name) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace Effect
