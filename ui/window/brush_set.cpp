/*
 * Makes the shared brushes from a fixed table of style colour names. A brush is addressed by its
 * position in that table, so the table order is a contract with the index constants here and in
 * the controls. The constructor reads each entry's colours once as a check and installs a
 * generator; the generator reads them again through the same entryColours when the brush is made,
 * so both steps ask for the same keys.
 */
#include "ui/window/brush_set.h"

#include "media/resource/brush.h"

namespace Window {

namespace {

using Kind = BrushSet::Kind;

// The two colours an entry is made from (equal for the solid kinds).
struct EntryColours {
    // The only one makeBrush uses for the solid kinds.
    System::ColorRGBA start;
    System::ColorRGBA end;
};

EntryColours entryColours(const BrushSet::Entry& entry) {
    switch (entry.kind) {
    case Kind::Plain: {
        const System::ColorRGBA colour = Resource::styleColour(entry.key);
        return {colour, colour};
    }
    case Kind::Colour0:
    case Kind::Colour1: {
        const System::ColorRGBA colour = Resource::styleColour(entry.key, entry.kind == Kind::Colour0 ? 0 : 1);
        return {colour, colour};
    }
    case Kind::Half: {
        System::ColorRGBA colour = Resource::styleColour(entry.key);
        // Scales the style's own alpha, so 0.8 becomes 0.4.
        colour.alpha *= 0.5f;
        return {colour, colour};
    }
    // Colours between the first and the last are skipped: a list of three uses its first and
    // third.
    case Kind::Gradient: return {Resource::styleColour(entry.key, 0), Resource::lastStyleColour(entry.key)};
    case Kind::Fade: {
        const System::ColorRGBA last = Resource::lastStyleColour(entry.key);
        System::ColorRGBA clear = last;
        // Only the alpha drops; red, green and blue stay equal at both ends, so the hue does not
        // shift along the fade.
        clear.alpha = 0;
        return {last, clear};
    }
    }
    // Reached only by a kind outside the enum. The switch has no default, which lets compilers
    // warn when a new kind is not handled.
    return {};
}

Media::Brush makeBrush(const BrushSet::Entry& entry) {
    const EntryColours colours = entryColours(entry);
    if (entry.kind == Kind::Gradient || entry.kind == Kind::Fade)
        return Resource::GradientBrush::create(colours.start, colours.end);
    return Resource::ColorBrush::create(colours.start);
}

} // namespace

// Searches from the front, so for a key listed under several kinds the earliest fitting entry
// wins: "Border" gives 6, not the half-alpha entry at 9, and "ObjectAudio" gives its gradient, not
// its fade. The later ones are reachable only by index.
std::optional<std::size_t> BrushSet::indexOf(std::string_view key, bool second) {
    const auto& entries = table();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (key != entries[i].key) continue;
        const Kind kind = entries[i].kind;
        // For these kinds `second` has no influence. For a two-colour key it picks the entry:
        // "FooterProgress" gives 11 without it and 12 with it.
        if (kind != Kind::Colour0 && kind != Kind::Colour1) return i;
        if (kind == (second ? Kind::Colour1 : Kind::Colour0)) return i;
    }
    return std::nullopt;
}

const std::array<BrushSet::Entry, BrushSet::count>& BrushSet::table() {
    // Inserting or removing a row shifts every index after it, so the constants that name those
    // positions and `count` must change with it. Too many rows do not compile, but too few do,
    // leaving trailing entries with a null key.
    static const std::array<Entry, count> entries{{
        {"Background", Kind::Plain},
        {"WindowBorder", Kind::Plain},
        {"WindowSeparator", Kind::Plain},
        {"Grouping", Kind::Plain},
        {"GroupingHover", Kind::Plain},
        {"GroupingSelect", Kind::Plain},
        {"Border", Kind::Plain},
        {"BorderFocus", Kind::Plain},
        {"BorderSelect", Kind::Plain},
        {"Border", Kind::Half},
        {"Footer", Kind::Plain},
        {"FooterProgress", Kind::Colour0},
        {"FooterProgress", Kind::Colour1},
        {"TitleHeader", Kind::Plain},
        {"Text", Kind::Plain},
        {"TextDisable", Kind::Plain},
        {"TextSelect", Kind::Plain},
        {"ButtonBody", Kind::Plain},
        {"ButtonBodyHover", Kind::Plain},
        {"ButtonBodyPress", Kind::Plain},
        {"ButtonBodyDisable", Kind::Plain},
        {"ButtonBodySelect", Kind::Plain},
        {"SliderCursor", Kind::Plain},
        {"TrackBarRange", Kind::Plain},
        {"ZoomGauge", Kind::Plain},
        {"ZoomGaugeHover", Kind::Plain},
        {"ZoomGaugeOff", Kind::Plain},
        {"ZoomGaugeOffHover", Kind::Plain},
        {"Layer", Kind::Plain},
        {"LayerHeader", Kind::Plain},
        {"LayerHover", Kind::Plain},
        {"LayerDisable", Kind::Plain},
        {"LayerRange", Kind::Plain},
        {"LayerRangeFrame", Kind::Plain},
        {"ObjectVideo", Kind::Gradient},
        {"ObjectVideoSelect", Kind::Plain},
        {"ObjectVideoFilter", Kind::Gradient},
        {"ObjectVideoFilterSelect", Kind::Plain},
        {"ObjectAudio", Kind::Gradient},
        {"ObjectAudioSelect", Kind::Plain},
        {"ObjectAudioFilter", Kind::Gradient},
        {"ObjectAudioFilterSelect", Kind::Plain},
        {"ObjectControl", Kind::Gradient},
        {"ObjectControlSelect", Kind::Plain},
        {"ObjectAudio", Kind::Fade},
        {"ClippingObject", Kind::Fade},
        {"ClippingObjectMask", Kind::Plain},
        {"ObjectHover", Kind::Plain},
        {"ObjectSection", Kind::Plain},
        {"ObjectWaveform", Kind::Colour0},
        {"ObjectWaveform", Kind::Colour1},
        {"FrameRangeSelect", Kind::Plain},
        {"FrameRangeOutside", Kind::Plain},
        {"FrameCursor", Kind::Plain},
        {"FrameCursorWide", Kind::Plain},
        {"PlayerCursor", Kind::Plain},
        {"GuideLine", Kind::Plain},
        {"Anchor", Kind::Plain},
        {"AnchorLine", Kind::Plain},
        {"AnchorIn", Kind::Plain},
        {"AnchorOut", Kind::Plain},
        {"AnchorSelect", Kind::Plain},
        {"AnchorHover", Kind::Plain},
        {"AnchorEdge", Kind::Plain},
        {"HandleX", Kind::Plain},
        {"HandleY", Kind::Plain},
        {"HandleZ", Kind::Plain},
        {"HandleXHover", Kind::Plain},
        {"HandleYHover", Kind::Plain},
        {"HandleZHover", Kind::Plain},
        {"OutsideDisplay", Kind::Plain},
        {"LevelMeterRed", Kind::Colour0},
        {"LevelMeterRed", Kind::Colour1},
        {"LevelMeterYellow", Kind::Colour0},
        {"LevelMeterYellow", Kind::Colour1},
        {"LevelMeterGreen", Kind::Colour0},
        {"LevelMeterGreen", Kind::Colour1},
    }};
    return entries;
}

BrushSet::BrushSet() {
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& entry = table()[i];
        entryColours(entry); // reads every colour the brush will be made from, or throws naming the key
        // The entry is captured by value, but its key still points at the table's string literal,
        // which lives as long as the program.
        entries_[i].setGenerator(
            [entry](Media::ComResource<cairo_pattern_t>::Pointer& slot) { slot = makeBrush(entry); });
    }
}

BrushSet::~BrushSet() {
    // The test compares before decrementing, so the unsigned index runs from 76 down to 0 and the
    // loop ends without using a wrapped value.
    for (std::size_t i = count; i-- > 0;) entries_[i].release();
}

} // namespace Window
