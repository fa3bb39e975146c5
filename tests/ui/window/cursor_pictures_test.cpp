/*
 * Checks the cursor pictures by their pixels, without comparing them to stored images. Each known
 * id is drawn to a cairo surface, its opaque pixels are counted and the area around its hot spot
 * is probed; an id without a picture must raise an error.
 */
#include "ui/window/cursor_resources.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The alpha of a pixel of an ARGB surface.
int alphaAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride counts bytes, so it is applied to the byte pointer before the cast; the alpha is
    // the top byte of each 32-bit pixel.
    const int stride = cairo_image_surface_get_stride(surface);
    return static_cast<int>(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] >> 24);
}

TEST(CursorPictures, TheProgramsCursorsAreDrawnAroundTheirHotSpot) {
    for (int id : {129, 130, 143}) {
        const auto picture = Window::drawCursorResource(id);
        ASSERT_TRUE(picture.surface) << id;
        EXPECT_EQ(cairo_image_surface_get_width(picture.surface.get()), 32);
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) opaque += alphaAt(picture.surface.get(), x, y) > 128;
        EXPECT_GT(opaque, 60) << id;
        EXPECT_LT(opaque, 32 * 32 / 2) << id; // a shape, not a filled square
        // The point the cursor points at is part of the shape.
        int near = 0;
        // Sums the 3 x 3 block around the hot spot, so a tip with a soft edge still counts.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                near += alphaAt(picture.surface.get(), picture.hotX + dx, picture.hotY + dy);
        EXPECT_GT(near, 0) << id;
    }
}

TEST(CursorPictures, AMissingCursorRaisesLoadCursor) {
    try {
        Window::drawCursorResource(131);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("LoadCursor"), std::string::npos) << error.what();
    }
}

} // namespace
