#pragma once
// The pixel and compute shaders written in a script's shader blocks ("--[[pixelshader@name:" or
// "--[[computeshader@name:" up to "]]"), compiled on first use and shared by every effect of the
// script. A refresh of the script text drops them; the next use compiles the new text.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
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

// Where the effects of one script find its shaders. Any thread may ask; the main thread sets the
// source and drops the table. Two threads asking at once compile once; a table built from a text
// that was replaced meanwhile serves its caller but is not kept.
class ScriptShaderCache {
public:
    // Replaces what the shaders are built from and drops the built table.
    void setSource(std::string scriptName, std::string folder, std::string text);
    void drop();
    // The table, built on first use.
    std::shared_ptr<const ScriptShaderTable> table();
    std::shared_ptr<Media::PixelShader> getPixelShader(const std::string& name) {
        return table()->getPixelShader(name);
    }
    std::shared_ptr<Media::ComputeShader> getComputeShader(const std::string& name) {
        return table()->getComputeShader(name);
    }
    // How many tables were built (tests).
    int buildCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable built_;
    std::string scriptName_, folder_, text_;
    std::shared_ptr<const ScriptShaderTable> table_;
    std::uint64_t generation_ = 0; // counts the sources and drops
    bool building_ = false;
    int buildCount_ = 0;
};

} // namespace Effect
