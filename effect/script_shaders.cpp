/*
 * Scans a script's text line by line for shader blocks and compiles them into a table keyed by
 * block name. One cursor reads a block's name and then marks the start of its source, which runs
 * up to the closing brackets. Building ends early at a malformed block or a compile error but
 * still returns the table. The lookups check the stored kind before casting the shared handle.
 */
#include "effect/script_shaders.h"

#include "effect/script_header.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/shader.h"

namespace Effect {
namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count as
// control bytes and cut names short.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

// The block's name as the header reads names: leading blanks skipped, up to ":" or a control byte,
// trailing blanks removed; `at` moves past the name and its ":".
std::string readBlockName(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t start = at;
    while (at < text.size() && text[at] != ':' && !isControl(text[at])) ++at;
    std::string name(text.substr(start, at - start));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // A control byte that ended the name is not skipped, so a line break stays as the first
    // character of the source.
    if (at < text.size() && text[at] == ':') ++at;
    return name;
}

} // namespace

std::shared_ptr<const ScriptShaderTable> ScriptShaderTable::build(std::string_view scriptName, std::string_view folder,
                                                                  std::string_view text) {
    auto table = std::make_shared<ScriptShaderTable>();
    try {
        for (std::size_t at = 0; at < text.size();) {
            std::string_view line = scriptLineAt(text, at);
            const bool pixel = line.starts_with("--[[pixelshader");
            if (!pixel && !line.starts_with("--[[computeshader")) {
                at = nextScriptLine(text, at);
                continue;
            }
            const std::size_t word = pixel ? 15 : 17;
            // With "@" the name starts behind it; otherwise it starts after "--[[", so
            // "--[[pixelshader:" gives the name "pixelshader".
            std::size_t cursor = at + (line.size() > word && line[word] == '@' ? word + 1 : 4);
            std::string name = readBlockName(text, cursor);
            const auto close = text.find("]]", cursor);
            if (close == std::string_view::npos || close == cursor) break;
            const std::string_view source = text.substr(cursor, close - cursor);
            // A duplicate is skipped before compiling, so an error in its source cannot end the
            // building.
            if (!table->entries_.contains(name)) {
                const std::string sourceName = std::string(folder) + "/" + std::string(scriptName) + "." + name;
                Entry entry{pixel ? Kind::Pixel : Kind::Compute, nullptr};
                if (pixel) {
                    auto shader = std::make_shared<Media::PixelShader>();
                    shader->compile(sourceName, source, name);
                    entry.shader = std::move(shader);
                } else {
                    auto shader = std::make_shared<Media::ComputeShader>();
                    shader->compile(sourceName, source, name);
                    entry.shader = std::move(shader);
                }
                // Entered after compiling, so a shader whose compile raises leaves no entry.
                table->entries_.emplace(name, std::move(entry));
            }
            at = nextScriptLine(text, close);
        }
    } catch (...) {
        System::Log::warn("Effect::ScriptEffect::CommonResource::createShaderList", "script shader load faild [%s]\n%s",
                          std::string(scriptName), System::exceptionText(std::current_exception()));
    }
    return table;
}

std::shared_ptr<Media::PixelShader> ScriptShaderTable::getPixelShader(const std::string& name) const {
    auto found = entries_.find(name);
    // Both kinds are stored as the base type, so this check is what makes the static cast below
    // valid.
    if (found == entries_.end() || found->second.kind != Kind::Pixel) return nullptr;
    return std::static_pointer_cast<Media::PixelShader>(found->second.shader);
}

std::shared_ptr<Media::ComputeShader> ScriptShaderTable::getComputeShader(const std::string& name) const {
    auto found = entries_.find(name);
    if (found == entries_.end() || found->second.kind != Kind::Compute) return nullptr;
    return std::static_pointer_cast<Media::ComputeShader>(found->second.shader);
}

} // namespace Effect
