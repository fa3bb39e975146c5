#pragma once
// Solid colours as SVG documents write them in "fill": CSS colour names, "transparent", "#rgb",
// "#rgba", "#rrggbb", "#rrggbbaa", "rgb(...)" and "rgba(...)" (numbers or percentages, commas or
// the space-and-slash form), any case, with an optional "!important".
#include "foundation/color.h"

#include <optional>
#include <string>
#include <string_view>

namespace Media {

// The text without the blanks XML and CSS allow around values (space, tab, line breaks, form feed).
std::string_view trimSvgSpace(std::string_view text);
// The colour, or nothing for a paint that is not a solid colour ("none", "currentColor", "url(...)").
std::optional<System::ColorRGBA> parseSvgColor(std::string_view text);
// "#rrggbb" when opaque, else "rgba(r,g,b,a)"; components are rounded to bytes, alpha kept as given.
std::string formatSvgColor(const System::ColorRGBA& color);

} // namespace Media
