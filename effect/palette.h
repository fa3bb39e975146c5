#pragma once
// A palette of the colour window: 64 colour swatches, each with an optional name that makes it a
// preset colour. Each palette is kept in "%Default%/<name>.palette", one line per entry:
// "8=ff0000|red" (index, "=", six lower-case hexadecimal digits, and "|" and the name when the
// entry has one), CR LF line ends.
#include "foundation/color.h"

#include <memory>
#include <string>
#include <vector>

namespace Effect {

class Palette {
public:
    static constexpr std::size_t entryCount = 64;

    struct Entry {
        System::ColorRGBA color; // alpha 1
        std::string name; // empty: no preset colour
        bool operator==(const Entry&) const = default;
    };

    Palette() = default;
    Palette(std::string paletteName, std::vector<Entry> paletteEntries);

    // The built-in palette: eight rows of white, red, yellow, green, aqua, blue, magenta and black,
    // entry 8r + i holding the row's colour times (8 - i) / 8; the first entry of a row carries the
    // colour's name.
    void setDefaultColors();

    std::string name;
    std::vector<Entry> entries;
};

// The registry's record of one palette, shared so that the colour window may keep a palette while
// the registry reloads.
class PaletteDefine {
public:
    explicit PaletteDefine(std::shared_ptr<Palette> shared) : palette(std::move(shared)) {}

    // The 64 entries of a file; none when it cannot be opened. Lines that do not parse are skipped
    // one by one; entries no line sets are black without a name, and a later line for an index
    // replaces an earlier one.
    static std::vector<Palette::Entry> loadPaletteFile(const std::string& path);
    // Writes every entry in index order through an atomic save: a failure leaves the old file and
    // raises.
    static void savePaletteFile(const std::string& path, const std::vector<Palette::Entry>& entries);

    std::shared_ptr<Palette> palette;
};

} // namespace Effect
