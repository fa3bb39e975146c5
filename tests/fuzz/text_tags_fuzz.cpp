// The text of a text object with its inline tags (colour, font, size, position, speed, wait,
// clear), as a project or an alias hands it over, measured the way the text source measures it
// before drawing. Whatever the text, the measure ends with finite, non-negative extents and at
// least one line, and measuring it again gives the same result.
//
// Input: a first byte of switches (bit 0 vertical, bit 1 per glyph, bit 2 a typing speed, bit 3 a
// display time of 1 s instead of all), then the text as UTF-8.
//
// Font names map to the installed families as in the program, so however many names the inputs
// make up, a run of hours opens no more faces than the machine has.
#include "media/direct2d_service.h"
#include "media/text_draw.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using FuzzSupport::check;

// Long enough for an unclosed tag in front of tens of thousands of characters (the seed
// long_open_tags holds such texts).
constexpr std::size_t longestText = 65536;

struct Measure {
    int glyphs;
    float width, height;
    double elapsed;
    std::size_t lines;
};

Measure measure(std::uint8_t switches, const std::string& text) {
    Media::TextDraw layout;
    layout.text = text;
    layout.fontName = "DejaVu Sans";
    layout.fontSize = 20;
    layout.vertical = (switches & 1) != 0;
    layout.perGlyph = (switches & 2) != 0;
    layout.speed = (switches & 4) != 0 ? 10 : 0;
    layout.displayTime = (switches & 8) != 0 ? 1 : 1e9;
    layout.edgeFactor = 0.1f;
    layout.layout();
    check(layout.measured, "a measure marks the layout measured");
    check(layout.glyphCount >= 0, "the glyph count is not negative");
    check(std::isfinite(layout.width) && std::isfinite(layout.height), "the extents are finite");
    check(layout.width >= 0 && layout.height >= 0, "the extents are not negative");
    check(!layout.lines().empty(), "a text has at least one line");
    check(!std::isnan(layout.elapsed), "the typing time is a number");
    return {layout.glyphCount, layout.width, layout.height, layout.elapsed, layout.lines().size()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Media::Direct2DService::acquire();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > longestText + 1) return 0;
    const std::uint8_t switches = data[0];
    const std::string text(FuzzSupport::asText(data + 1, size - 1));
    const Measure first = measure(switches, text);
    const Measure again = measure(switches, text);
    check(first.glyphs == again.glyphs && first.lines == again.lines, "measuring again counts the same");
    check(first.width == again.width && first.height == again.height, "measuring again gives the same extents");
    return 0;
}
