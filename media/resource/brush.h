#pragma once
// Brushes of the user interface made from colours of the style document ("Color" section): a
// value is one colour or a comma-separated list of colours.
#include "foundation/color.h"
#include "media/com_resource.h"

#include <cstddef>
#include <string_view>

namespace Resource {

class ColorBrush {
public:
    static Media::Brush create(const System::ColorRGBA& colour);
    // The style colour of the key.
    static Media::Brush create(std::string_view key);
    // The index-th colour of the key's list; past the end, the last.
    static Media::Brush create(std::string_view key, std::size_t index);
};

// A linear gradient from 0 to 1 across its own x axis, clamped beyond; the drawing call places it
// (RenderTarget::fillGradientRectangle). Colours are mixed as stored, not linearised.
class GradientBrush {
public:
    static Media::Brush create(const System::ColorRGBA& start, const System::ColorRGBA& end);
    // From the first to the last colour of the key's list.
    static Media::Brush createFromStyle(std::string_view key);
    // From the last colour of the key's list with its alpha times the factor, to that colour.
    static Media::Brush createFade(std::string_view key, float factor);
};

// The index-th colour of the key's list in the style document; past the end, the last. A value
// that is not a colour raises the document's conversion error.
System::ColorRGBA styleColour(std::string_view key, std::size_t index = 0);
// The last colour of the key's list.
System::ColorRGBA lastStyleColour(std::string_view key);

} // namespace Resource
