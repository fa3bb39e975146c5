/*
 * Turns colours from the style settings into Cairo patterns, either solid or as a two-colour
 * horizontal gradient. The key-based creators look their colours up through styleColour, which
 * splits the value at commas, and pass them to the creators that take colours. The settings are
 * read on each call, so a brush already made keeps its old colours.
 */
#include "media/resource/brush.h"

#include "foundation/setting_service.h"

#include <cairo.h>

#include <algorithm>
#include <limits>

namespace Resource {

System::ColorRGBA styleColour(std::string_view key, std::size_t index) {
    const auto& value = Setting::SettingService::get().color.getOrCreateValue(key);
    const auto pieces = value.split(",");
    // A list without a colour has no last element to fall back on: the value's own conversion
    // error names it.
    if (pieces.empty()) return value.toRGBA();
    // For a list of three, index 1 gives the second colour and index 7 becomes min(7, 2) = 2, the
    // last. The empty case must be handled before this, as size() - 1 would wrap around.
    return pieces[std::min(index, pieces.size() - 1)].toRGBA();
}

System::ColorRGBA lastStyleColour(std::string_view key) {
    // The largest index is past the end of the list, so the clamp in styleColour picks the last
    // colour.
    return styleColour(key, std::numeric_limits<std::size_t>::max());
}

Media::Brush ColorBrush::create(const System::ColorRGBA& colour) {
    return Media::Brush(cairo_pattern_create_rgba(colour.red, colour.green, colour.blue, colour.alpha));
}

Media::Brush ColorBrush::create(std::string_view key) { return create(styleColour(key)); }

Media::Brush ColorBrush::create(std::string_view key, std::size_t index) { return create(styleColour(key, index)); }

Media::Brush GradientBrush::create(const System::ColorRGBA& start, const System::ColorRGBA& end) {
    Media::Brush gradient(cairo_pattern_create_linear(0, 0, 1, 0));
    cairo_pattern_add_color_stop_rgba(gradient.get(), 0, start.red, start.green, start.blue, start.alpha);
    cairo_pattern_add_color_stop_rgba(gradient.get(), 1, end.red, end.green, end.blue, end.alpha);
    cairo_pattern_set_extend(gradient.get(), CAIRO_EXTEND_PAD);
    return gradient;
}

Media::Brush GradientBrush::createFromStyle(std::string_view key) {
    // A value with a single colour gives both ends the same colour.
    return create(styleColour(key, 0), lastStyleColour(key));
}

Media::Brush GradientBrush::createFade(std::string_view key, float factor) {
    const System::ColorRGBA end = lastStyleColour(key);
    System::ColorRGBA start = end;
    // Only alpha changes: 0.8 with a factor of 0.25 starts at 0.2 and rises to 0.8 at the right
    // edge.
    start.alpha *= factor;
    return create(start, end);
}

} // namespace Resource
