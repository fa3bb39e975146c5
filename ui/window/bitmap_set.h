#pragma once
// The small button pictures the panels and controls of the main window draw with, taken from the
// program's own PNG resources. Each is loaded on its first use.
#include "media/com_resource.h"

#include <array>
#include <cstddef>

namespace Window {

class BitmapSet {
public:
    static constexpr std::size_t count = 22;
    // Every picture is this many pixels square.
    static constexpr int pictureSize = 32;

    // The resource of each entry, in entry order.
    static const std::array<int, count>& resourceIds();

    // Loads nothing; the image service must exist by the first use of an entry.
    BitmapSet();
    BitmapSet(const BitmapSet&) = delete;
    BitmapSet& operator=(const BitmapSet&) = delete;
    // Entries go in reverse order.
    ~BitmapSet();

    // The picture, loaded on first use.
    cairo_surface_t* operator[](std::size_t index) { return entries_.at(index).createResource(); }
    Media::ComResource<cairo_surface_t>& entry(std::size_t index) { return entries_.at(index); }

private:
    std::array<Media::ComResource<cairo_surface_t>, count> entries_;
};

} // namespace Window
