// The preview's shown frame: what the render worker leaves (blue-first rows, padded to 32 bytes)
// and what the movie player leaves (red-first rows) become the same colours on the Cairo surface,
// whatever the frame's width, i.e. whether or not its rows fit Cairo's stride and can be shown
// where they lie. A large frame painted scaled on several threads is Cairo's paint of it.
#include "media/image_buffer.h"
#include "ui/timeline/preview_control.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t orange = 0xff8020; // red, green, blue: no two alike

// A frame of the width filled with the colour, its bytes in the format's order.
std::shared_ptr<Media::ImageBuffer> filledFrame(Media::DxgiFormat format, std::uint32_t width, std::uint32_t height) {
    auto image = Media::ImageBuffer::create(format, width, height);
    const std::uint8_t red = orange >> 16, green = orange >> 8 & 0xff, blue = orange & 0xff;
    const bool blueFirst = format != Media::DxgiFormat::R8G8B8A8Unorm;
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
    // and are copied. The worker leaves opaque frames (X for the alpha byte); frames with alpha
    // show the same.
    for (const auto format : {Media::DxgiFormat::B8G8R8X8Unorm, Media::DxgiFormat::B8G8R8A8Unorm})
        for (const std::uint32_t width : {3u, 5u, 8u, 16u, 1279u}) {
            SCOPED_TRACE(std::to_string(width) + (format == Media::DxgiFormat::B8G8R8X8Unorm ? " BGRX" : " BGRA"));
            Component::PreviewFrameHolder holder;
            holder.image = filledFrame(format, width, 2);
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

// Cairo's own paint of the surface into the rectangle, in one piece on this thread.
void paintInOnePiece(cairo_t* context, cairo_surface_t* surface, const Component::PreviewImageRect& rect,
                     cairo_filter_t filter) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_save(context);
    cairo_rectangle(context, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    cairo_clip(context);
    cairo_translate(context, rect.left, rect.top);
    cairo_scale(context, (rect.right - rect.left) / width, (rect.bottom - rect.top) / height);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), filter);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_restore(context);
}

// A large frame painted scaled, its rows shared out between threads, is Cairo's paint in one piece
// with the panel's shift and clip, at the fitted size (bilinear) and below half size (the
// multi-sample filter): no seam, no shift, nothing outside the rectangle touched. Rows painted
// apart take their sample positions from the transform afresh where one piece steps to them in
// fixed point, so a colour level may differ by the rounding of those steps.
TEST(FrameSurface, AScaledPaintIsCairosPaintInOnePiece) {
    constexpr int width = 1920, height = 1080;
    Component::SurfacePointer frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    auto* bytes = cairo_image_surface_get_data(frame.get());
    const int stride = cairo_image_surface_get_stride(frame.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = (x * 7 + y * 3) % 251 << 16 | (x ^ y) % 256 << 8 | (x * y) % 253;
            std::memcpy(bytes + static_cast<std::ptrdiff_t>(y) * stride + x * 4, &word, 4);
        }
    cairo_surface_mark_dirty(frame.get());
    struct Case {
        Component::PreviewImageRect rect;
        cairo_filter_t filter;
    };
    const Case cases[] = {
        {{0, 40.625f, 1100, 659.375f}, CAIRO_FILTER_BILINEAR},
        {{13.5f, 7, 573.5f, 322}, CAIRO_FILTER_GOOD},
    };
    for (const auto& [rect, filter] : cases) {
        SCOPED_TRACE(rect.right - rect.left);
        Component::SurfacePointer shown(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 760));
        Component::SurfacePointer expected(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 760));
        for (cairo_surface_t* panel : {shown.get(), expected.get()}) {
            cairo_t* context = cairo_create(panel);
            cairo_set_source_rgb(context, 0.2, 0.4, 0.6);
            cairo_paint(context);
            // The video control's place in the panel and its area.
            cairo_translate(context, 30, 20);
            cairo_rectangle(context, 0, 0, 1100, 700);
            cairo_clip(context);
            if (panel == shown.get())
                Component::paintFrameSurface(context, frame.get(), rect, true);
            else
                paintInOnePiece(context, frame.get(), rect, filter);
            cairo_destroy(context);
            cairo_surface_flush(panel);
        }
        // Inside the rectangle the colour levels may differ by the fixed-point steps (see above);
        // outside it every byte is the same.
        const int stride = cairo_image_surface_get_stride(shown.get());
        const auto* got = cairo_image_surface_get_data(shown.get());
        const auto* want = cairo_image_surface_get_data(expected.get());
        const int left = 30 + static_cast<int>(rect.left), right = 30 + static_cast<int>(std::ceil(rect.right));
        const int top = 20 + static_cast<int>(rect.top), bottom = 20 + static_cast<int>(std::ceil(rect.bottom));
        int inside = 0, outside = 0;
        for (int y = 0; y < 760; ++y)
            for (int x = 0; x < 1200; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    const int at = y * stride + x * 4 + channel;
                    int& largest = x >= left && x < right && y >= top && y < bottom ? inside : outside;
                    largest = std::max(largest, std::abs(got[at] - want[at]));
                }
        EXPECT_LE(inside, 2);
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
