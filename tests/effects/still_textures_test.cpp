// The kept textures of the still pictures: a copy of a kept texture holds the same pixels as a
// conversion of the picture, each copy is an image of its own, a picture decoded anew for the
// file replaces the kept one, and the byte limit drops the least recently shown.
#include "effects/still_textures.h"
#include "media/image_buffer.h"
#include "media/yuv_format.h"
#include "tests/media/draw_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Effect::StillTextures;
using MediaTest::FloatImage;
using MediaTest::readImage;

class StillTexturesTest : public MediaTest::DrawTest {};

// An 8-bit picture as decoders hand them over (blue first, straight alpha), its bytes from the seed.
std::shared_ptr<Media::ImageBuffer> picture(std::uint32_t width, std::uint32_t height, int seed) {
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8A8Unorm, width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width * 4; ++x)
            image->row(y)[x] =
                static_cast<std::uint8_t>((x * 37 + y * 11 + static_cast<std::uint32_t>(seed) * 101) % 256);
    return image;
}

// Every pixel the same, bit for bit.
::testing::AssertionResult samePixels(const FloatImage& a, const FloatImage& b) {
    if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) return ::testing::AssertionFailure() << "pixel " << i << " differs";
    return ::testing::AssertionSuccess();
}

TEST_F(StillTexturesTest, CopiesOfTheKeptTextureAreTheConvertedPictureEachAnImageOfItsOwn) {
    StillTextures textures;
    const auto image = picture(7, 5, 1);
    Media::ResourceBuffer converted(*image, Media::YuvColorSetting{});
    const FloatImage expected = readImage(converted);
    auto first = textures.copyOf("a.png", image);
    ASSERT_TRUE(first);
    EXPECT_TRUE(samePixels(readImage(*first), expected));
    // Drawing over one copy leaves the kept texture and the next copy as they were.
    const float red[4] = {1, 0, 0, 1};
    first->clear(red);
    auto second = textures.copyOf("a.png", image);
    EXPECT_TRUE(samePixels(readImage(*second), expected));
    EXPECT_EQ(textures.keptCount(), 1u);
    EXPECT_EQ(textures.keptBytes(), 7u * 5u * 8u);
}

TEST_F(StillTexturesTest, ACopyOwesTheKeptTexelsSoThatAReaderOnTheProcessorNeedsNoRoundTrip) {
    StillTextures textures;
    const auto image = picture(7, 5, 1);
    const auto first = textures.copyOf("a.png", image);
    const auto second = textures.copyOf("a.png", image);
    const auto third = textures.copyOf("a.png", image);
    const auto texels = second->readPixels("test");
    ASSERT_TRUE(texels);
    // The kept texels themselves, not a copy read back for each frame.
    EXPECT_EQ(third->readPixels("test").get(), texels.get());
    EXPECT_TRUE(samePixels(readImage(*third), readImage(*first)));
}

TEST_F(StillTexturesTest, APictureDecodedAnewForTheFileIsConvertedAnew) {
    StillTextures textures;
    textures.copyOf("a.png", picture(7, 5, 1));
    for (const auto& [width, height] : {std::pair{7u, 5u}, std::pair{4u, 6u}}) {
        SCOPED_TRACE(width);
        const auto changed = picture(width, height, 2);
        Media::ResourceBuffer converted(*changed, Media::YuvColorSetting{});
        auto copy = textures.copyOf("a.png", changed);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(samePixels(readImage(*copy), readImage(converted)));
        EXPECT_EQ(textures.keptCount(), 1u);
        EXPECT_EQ(textures.keptBytes(), std::size_t{width} * height * 8);
    }
}

TEST_F(StillTexturesTest, TheLimitDropsTheLeastRecentlyShownAndNeverKeepsALargerPicture) {
    StillTextures textures(2 * 4 * 4 * 8); // two 4 x 4 pictures
    const auto a = picture(4, 4, 1), b = picture(4, 4, 2), c = picture(4, 4, 3);
    textures.copyOf("a.png", a);
    textures.copyOf("b.png", b);
    textures.copyOf("a.png", a); // a is now the most recent
    textures.copyOf("c.png", c); // b goes
    EXPECT_EQ(textures.keptCount(), 2u);
    EXPECT_EQ(textures.keptBytes(), 2u * 4 * 4 * 8);

    const auto large = picture(8, 8, 4);
    Media::ResourceBuffer converted(*large, Media::YuvColorSetting{});
    auto copy = textures.copyOf("large.png", large);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(samePixels(readImage(*copy), readImage(converted)));
    EXPECT_EQ(textures.keptCount(), 2u);
    EXPECT_FALSE(textures.copyOf("none.png", nullptr));
}

TEST_F(StillTexturesTest, TexturesOfPicturesTheCacheLetGoGoAtTheNextUse) {
    StillTextures textures;
    auto kept = picture(4, 4, 1), dropped = picture(4, 6, 2);
    textures.copyOf("kept.png", kept);
    textures.copyOf("dropped.png", dropped);
    dropped.reset(); // the image cache was emptied of it
    textures.copyOf("kept.png", kept);
    EXPECT_EQ(textures.keptCount(), 1u);
    EXPECT_EQ(textures.keptBytes(), 4u * 4u * 8u);
}

} // namespace
