/*
 * Builds the default palette and converts palette entries to and from lines of text. Loading sends
 * each line through two readers that answer none for bad text, so a line counts only when both its
 * index and its colour are good. Saving assembles the whole text in memory and hands it over in a
 * single write. Colours are floats in memory but pass through 8-bit channels in the file, which
 * holds no alpha.
 */
#include "effect/palette.h"

#include "effect/entry_lines.h"
#include "effect/number_text.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <optional>
#include <stdexcept>

namespace Effect {
namespace {

struct BaseColor {
    float red, green, blue;
    const char* name;
};

// The position in this table is the row number in setDefaultColors, which reads exactly eight
// entries.
constexpr BaseColor baseColors[] = {
    {1, 1, 1, "white"}, {1, 0, 0, "red"},  {1, 1, 0, "yellow"},  {0, 1, 0, "green"},
    {0, 1, 1, "aqua"},  {0, 0, 1, "blue"}, {1, 0, 1, "magenta"}, {0, 0, 0, "black"},
};

// The index of a line, or none when it does not convert or lies outside the palette.
std::optional<std::size_t> readEntryIndex(const std::string& text) {
    int index = 0;
    try {
        // The handler takes std::logic_error because it is the base of both std::invalid_argument
        // and std::out_of_range.
        index = parseDecimalInt(text);
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= Palette::entryCount) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// The colour of a line: exactly six hexadecimal digits, blanks around them allowed. Any other
// length would leave the colour undecided, so such a line is skipped like any other bad colour.
std::optional<System::ColorRGBA> readEntryColor(const std::string& text) {
    std::string digits = text;
    System::trim(digits);
    if (digits.size() != 6) return std::nullopt;
    System::ColorRGB8 bytes;
    try {
        System::parseColorRGB(digits, bytes);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return System::ColorRGBA{bytes.red / 255.0f, bytes.green / 255.0f, bytes.blue / 255.0f, 1.0f};
}

} // namespace

Palette::Palette(std::string paletteName, std::vector<Entry> paletteEntries)
    : name(std::move(paletteName)), entries(std::move(paletteEntries)) {}

void Palette::setDefaultColors() {
    entries.resize(entryCount);
    for (std::size_t row = 0; row < 8; ++row) {
        const BaseColor& base = baseColors[row];
        for (std::size_t i = 0; i < 8; ++i) {
            // Runs from 1 down to 1/8, never to 0. For row 1 and i = 4 the scale is 0.5, and entry
            // 12 becomes (0.5, 0, 0).
            float scale = static_cast<float>(8 - i) / 8.0f;
            Entry& entry = entries[row * 8 + i];
            entry.color = {base.red * scale, base.green * scale, base.blue * scale, 1.0f};
            entry.name = i == 0 ? base.name : "";
        }
    }
}

std::vector<Palette::Entry> PaletteDefine::loadPaletteFile(const std::string& path) {
    auto lines = readEntryLines(path);
    // An empty vector is how registerPalette recognises an unopened file; an opened one gives 64
    // entries even when no line is usable.
    if (!lines) return {};
    std::vector<Palette::Entry> entries(Palette::entryCount);
    for (const auto& [indexText, value] : *lines) {
        auto index = readEntryIndex(indexText);
        if (!index) continue;
        auto pieces = System::split(value, '|');
        auto color = readEntryColor(pieces[0]);
        // Nothing is written before both checks pass, so a bad line leaves what an earlier line
        // set for that index.
        if (!color) continue;
        entries[*index].color = *color;
        entries[*index].name = pieces.size() > 1 ? toWellFormedText(pieces[1]) : std::string();
    }
    return entries;
}

void PaletteDefine::savePaletteFile(const std::string& path, const std::vector<Palette::Entry>& entries) {
    System::Log::info("Effect::PaletteDefine::savePaletteFile", "save palette file : %s", path);
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        text += std::to_string(i);
        text += '=';
        text += System::toHexText(System::toRgb8(entry.color.red, entry.color.green, entry.color.blue));
        if (!entry.name.empty()) {
            text += '|';
            text += entry.name;
        }
        text += "\r\n";
    }
    System::File::writeAtomically(System::FileName::expandPath(path), text);
}

} // namespace Effect
