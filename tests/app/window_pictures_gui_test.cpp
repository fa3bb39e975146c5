// The main window's own pictures through the editor's start-up: its icon, and the shared button
// pictures of its panels and controls.
#include "media/image_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "ui/window/window_service.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>

namespace {

namespace X = TestSupport::X;

TEST(WindowPictures, TheMainWindowCarriesTheProgramIconAndLoadsItsButtonPictures) {
    if (!X::open()) GTEST_SKIP() << "no display";
    TestSupport::InProcessProgram program;
    auto& window = Window::WindowService::get();

    // GTK keeps ownership of the icon, so it is not released here.
    GdkPixbuf* icon = gtk_window_get_icon(window.window());
    ASSERT_NE(icon, nullptr);
    // The same resource loaded afresh is the reference for the icon; its width serves for both
    // sides, so the icon must be square.
    const auto drawn = Media::ImageService::get().loadFromResource(107);
    const int size = cairo_image_surface_get_width(drawn.get());
    ASSERT_EQ(gdk_pixbuf_get_width(icon), size);
    ASSERT_EQ(gdk_pixbuf_get_height(icon), size);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    // The middle row of the picture, un-premultiplied where opaque.
    const unsigned char* row = gdk_pixbuf_get_pixels(icon) + size / 2 * gdk_pixbuf_get_rowstride(icon);
    // Cairo keeps a pixel as one 32-bit word with alpha on top, the pixbuf as bytes in the order
    // red, green, blue, alpha. The word 0xff336699 must therefore match the bytes 33 66 99 ff.
    const auto* words = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(drawn.get()) +
                                                               size / 2 * cairo_image_surface_get_stride(drawn.get()));
    int opaque = 0;
    for (int x = 0; x < size; ++x) {
        const std::uint32_t word = words[x];
        EXPECT_EQ(row[x * 4 + 3], word >> 24) << x;
        // Cairo's colours are multiplied by alpha and the pixbuf's are not, so they agree exactly
        // only at alpha 255. At alpha 128 a red of 200 is stored as about 100. Such pixels have
        // only their alpha compared.
        if (word >> 24 != 255) continue;
        ++opaque;
        EXPECT_EQ(row[x * 4], word >> 16 & 0xff) << x;
        EXPECT_EQ(row[x * 4 + 1], word >> 8 & 0xff) << x;
        EXPECT_EQ(row[x * 4 + 2], word & 0xff) << x;
    }
    // Keeps the colour checks from passing by skipping everything: in a row of 32 pixels at least
    // 17 must be opaque.
    EXPECT_GT(opaque, size / 2);

    Window::BitmapSet& bitmaps = window.bitmaps();
    for (std::size_t i = 0; i < Window::BitmapSet::count; ++i) {
        cairo_surface_t* picture = bitmaps[i];
        ASSERT_NE(picture, nullptr) << i;
        EXPECT_EQ(cairo_image_surface_get_width(picture), Window::BitmapSet::pictureSize) << i;
        EXPECT_EQ(cairo_image_surface_get_height(picture), Window::BitmapSet::pictureSize) << i;
    }
}

} // namespace
