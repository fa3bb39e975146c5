#pragma once
// The brushes every panel and control of the main window draws with, keyed by the colour names of
// the style document ("Color"). Each is made on its first use; building the set only checks that
// every colour it will read is one, so that a bad style document fails the start naming the key
// instead of failing inside a paint.
#include "media/com_resource.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace Window {

class BrushSet {
public:
    static constexpr std::size_t count = 77;

    enum class Kind {
        Plain, // the (first) colour
        Colour0, // the list's first colour
        Colour1, // the list's second colour; past the end, the last
        Half, // the colour at half its alpha
        Gradient, // from the list's first colour to its last
        Fade, // from the list's last colour to the same colour, transparent
    };
    struct Entry {
        const char* key;
        Kind kind;
    };
    static const std::array<Entry, count>& table();
    // The index of the key's entry (of its second colour with `second`, for a key of two), or none
    // for a key the table lacks.
    static std::optional<std::size_t> indexOf(std::string_view key, bool second = false);

    // The entries the window and the controls draw with by name.
    static constexpr std::size_t background = 0; // behind the layout while every panel is hidden
    static constexpr std::size_t windowBorder = 1; // panel borders and the outer frame
    static constexpr std::size_t windowSeparator = 2;
    static constexpr std::size_t grouping = 3;
    static constexpr std::size_t border = 6; // the tooltip's frame
    static constexpr std::size_t borderFocus = 7; // borders of the panels a separator drag moves
    static constexpr std::size_t footer = 10;
    static constexpr std::size_t footerProgressBack = 11;
    static constexpr std::size_t footerProgressFront = 12;
    static constexpr std::size_t text = 14;
    static constexpr std::size_t buttonBody = 17;
    static constexpr std::size_t buttonBodyHover = 18;
    static constexpr std::size_t buttonBodyPress = 19;
    static constexpr std::size_t buttonBodyDisable = 20;
    static constexpr std::size_t buttonBodySelect = 21;
    static constexpr std::size_t sliderCursor = 22;

    // Needs the setting service; throws the style document's conversion error of the first colour
    // that does not read. Creates no brush.
    BrushSet();
    BrushSet(const BrushSet&) = delete;
    BrushSet& operator=(const BrushSet&) = delete;
    // Entries go in reverse order.
    ~BrushSet();

    // The brush, made on first use.
    cairo_pattern_t* operator[](std::size_t index) { return entries_.at(index).createResource(); }
    Media::ComResource<cairo_pattern_t>& entry(std::size_t index) { return entries_.at(index); }

private:
    std::array<Media::ComResource<cairo_pattern_t>, count> entries_;
};

} // namespace Window
