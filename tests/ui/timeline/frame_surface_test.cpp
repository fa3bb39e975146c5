// The preview's shown frame: what the render worker leaves (blue-first rows, padded to 32 bytes)
// and what the movie player leaves (red-first rows) become the same colours on the Cairo surface,
// whatever the frame's width, i.e. whether or not its rows fit Cairo's stride and can be shown
// where they lie.
#include "media/image_buffer.h"
#include "ui/timeline/preview_control.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::uint32_t orange = 0xff8020; // red, green, blue: no two alike

// A frame of the width filled with the colour, its bytes in the format's order.
std::shared_ptr<Media::ImageBuffer> filledFrame(Media::DxgiFormat format, std::uint32_t width, std::uint32_t height) {
    auto image = Media::ImageBuffer::create(format, width, height);
    const std::uint8_t red = orange >> 16, green = orange >> 8 & 0xff, blue = orange & 0xff;
    const bool blueFirst = format == Media::DxgiFormat::B8G8R8A8Unorm;
    const std::uint8_t pixel[4] = {blueFirst ? blue : red, green, blueFirst ? red : blue, 0xff};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(image->row(y) + x * 4, pixel, 4);
    return image;
}

// The colour of the surface's pixel, without the unused top byte.
std::uint32_t shown(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    std::uint32_t word;
    std::memcpy(&word,
                cairo_image_surface_get_data(surface) +
                    static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface) + x * 4,
                4);
    return word & 0xffffffu;
}

TEST(FrameSurface, AFrameShowsItsOwnColoursAtEveryWidth) {
    // 8 and 16 fit Cairo's stride and are shown in place; 3, 5 and 1279 have rows padded beyond it
    // and are copied.
    for (const std::uint32_t width : {3u, 5u, 8u, 16u, 1279u}) {
        SCOPED_TRACE(width);
        Component::PreviewFrameHolder holder;
        holder.image = filledFrame(Media::DxgiFormat::B8G8R8A8Unorm, width, 2);
        holder.fresh = true;
        Component::FrameSurface surface;
        ASSERT_TRUE(surface.take(holder));
        ASSERT_EQ(surface.width(), static_cast<int>(width));
        EXPECT_EQ(shown(surface.get(), 0, 0), orange);
        EXPECT_EQ(shown(surface.get(), static_cast<int>(width) - 1, 1), orange);

        // A played frame, red first, on the same surface.
        surface.copy(*filledFrame(Media::DxgiFormat::R8G8B8A8Unorm, width, 2));
        EXPECT_EQ(shown(surface.get(), static_cast<int>(width) - 1, 1), orange);
    }
}

} // namespace
