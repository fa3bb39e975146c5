/*
 * Fills a fixed table of four stroke styles and gives each list entry a generator that copies its
 * own row, so constructing the list makes no style.
 */
#include "media/resource/stroke_style_list.h"

namespace Resource {
namespace {

using Media::CapStyle;
using Media::DashStyle;
using Media::LineJoin;
using Media::StrokeStyle;

// Miter limits count half stroke widths.
const StrokeStyle styles[StrokeStyleList::count] = {
    {CapStyle::Flat, LineJoin::Miter, 10, DashStyle::Custom, {3, 3}},
    {CapStyle::Flat, LineJoin::Miter, 10, DashStyle::Dash, {}},
    {CapStyle::Round, LineJoin::Round, 1, DashStyle::Solid, {}},
    {CapStyle::Flat, LineJoin::Bevel, 1, DashStyle::Solid, {}},
};

} // namespace

StrokeStyleList::StrokeStyleList() {
    for (std::size_t i = 0; i < count; ++i) {
        // The index is captured by value because the generator runs after the loop variable is
        // gone.
        entries_[i].setGenerator([i](auto& slot) { slot = std::make_unique<StrokeStyle>(styles[i]); });
    }
}

} // namespace Resource
