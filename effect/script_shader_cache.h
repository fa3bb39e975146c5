#pragma once
// A script's shader table as the effects of the script share it: compiled on first use, dropped by
// a refresh of the script text, compiled again from the new text by the next use.
#include "effect/script_shaders.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Effect {

// Where the effects of one script find its shaders. Any thread may ask; the main thread sets the
// source and drops the table. Two threads asking at once compile once; a table built from a text
// that was replaced meanwhile serves its caller but is not kept.
class ScriptShaderCache {
public:
    using Builder = std::function<std::shared_ptr<const ScriptShaderTable>(
        std::string_view scriptName, std::string_view folder, std::string_view text)>;
    // The builder compiles a table; tests pass one of their own.
    explicit ScriptShaderCache(Builder builder = &ScriptShaderTable::build) : builder_(std::move(builder)) {}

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
    Builder builder_;
    mutable std::mutex mutex_;
    std::condition_variable built_;
    std::string scriptName_, folder_, text_;
    std::shared_ptr<const ScriptShaderTable> table_;
    std::uint64_t generation_ = 0; // counts the sources and drops
    bool building_ = false;
    int buildCount_ = 0;
};

} // namespace Effect
