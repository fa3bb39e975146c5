/*
 * Checks that a BitmapSet makes a picture when it is first indexed and then keeps it. The tests
 * look at a slot through entry(i), which leaves it unfilled, and load it through bitmaps[i], which
 * needs the image service at that moment. ImageServiceScope holds that service until the end of
 * the scope it stands in.
 */
#include "ui/window/bitmap_set.h"

#include "media/image_service.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

using Window::BitmapSet;

struct ImageServiceScope {
    ImageServiceScope() { Media::ImageService::acquire(); }
    ~ImageServiceScope() { Media::ImageService::release(); }
};

TEST(BitmapSet, EveryPictureLoadsOnFirstUseAs32By32) {
    ImageServiceScope images;
    BitmapSet bitmaps;
    for (std::size_t i = 0; i < BitmapSet::count; ++i) EXPECT_EQ(bitmaps.entry(i).get(), nullptr) << i;

    // A set drops duplicates, so its size equals count only if no two entries share an id.
    std::set<int> ids(BitmapSet::resourceIds().begin(), BitmapSet::resourceIds().end());
    EXPECT_EQ(ids.size(), BitmapSet::count) << "every entry its own picture";
    for (std::size_t i = 0; i < BitmapSet::count; ++i) {
        cairo_surface_t* picture = bitmaps[i];
        ASSERT_NE(picture, nullptr) << i;
        EXPECT_EQ(bitmaps[i], picture) << "made once";
        ASSERT_EQ(cairo_image_surface_get_width(picture), BitmapSet::pictureSize) << i;
        ASSERT_EQ(cairo_image_surface_get_height(picture), BitmapSet::pictureSize) << i;
        // A drawing: some pixels opaque, some clear.
        const unsigned char* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        int opaque = 0, clear = 0;
        for (int y = 0; y < BitmapSet::pictureSize; ++y) {
            for (int x = 0; x < BitmapSet::pictureSize; ++x) {
                // The stride is in bytes, so the row offset is added before the cast; alpha is the
                // top 8 bits of a pixel.
                const std::uint32_t alpha = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] >> 24;
                opaque += alpha == 255;
                clear += alpha == 0;
            }
        }
        EXPECT_GT(opaque, 20) << i;
        EXPECT_GT(clear, 20) << i;
    }
}

TEST(BitmapSet, APictureAskedForWithoutTheImageServiceFailsAndIsTriedAgain) {
    BitmapSet bitmaps;
    // The failed load must leave the slot empty, or the later call under the service could not try
    // again.
    EXPECT_ANY_THROW(bitmaps[0]);
    EXPECT_EQ(bitmaps.entry(0).get(), nullptr);
    ImageServiceScope images;
    EXPECT_NE(bitmaps[0], nullptr);
}

} // namespace
