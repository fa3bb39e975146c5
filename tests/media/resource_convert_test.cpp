// Pixel-format conversion between CPU images and work images or frames, and the start-up check
// of the working pixel format.
#include "foundation/exception.h"
#include "media/internal/gl_access.h"
#include "media/resource_convert.h"
#include "media/texture_pool.h"
#include "media/yuv_rows.h"
#include "tests/media/draw_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace MediaTest {
namespace {

using Media::DxgiFormat;

struct Yuv {
    int y, u, v;
};

// 100% colour bars in 8-bit limited-range BT.601.
std::vector<Yuv> colourBars() {
    const float bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    std::vector<Yuv> result;
    for (const auto& c : bars) {
        double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        double cb = -0.168736 * c[0] - 0.331264 * c[1] + 0.5 * c[2];
        double cr = 0.5 * c[0] - 0.418688 * c[1] - 0.081312 * c[2];
        result.push_back({static_cast<int>(std::lround(16 + 219 * y)), static_cast<int>(std::lround(128 + 224 * cb)),
                          static_cast<int>(std::lround(128 + 224 * cr))});
    }
    return result;
}

// Each bar two pixels (one pair) wide.
std::shared_ptr<Media::ImageBuffer> barsImage(std::uint32_t height) {
    auto bars = colourBars();
    auto image = Media::ImageBuffer::create(DxgiFormat::Yuy2, static_cast<std::uint32_t>(bars.size() * 2), height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image->row(y);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            row[i * 4 + 0] = static_cast<std::uint8_t>(bars[i].y);
            row[i * 4 + 1] = static_cast<std::uint8_t>(bars[i].u);
            row[i * 4 + 2] = static_cast<std::uint8_t>(bars[i].y);
            row[i * 4 + 3] = static_cast<std::uint8_t>(bars[i].v);
        }
    }
    return image;
}

// A frame holding the work image, as a scene renders it.
std::unique_ptr<Media::RenderBuffer> frameOf(Media::ResourceBuffer& image, Shader::BuiltinShaderSet& shaders) {
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->createTexture2D(image.width, image.height);
    shaders.image(Shader::Copy).drawRenderBufferSource(*frame, image);
    return frame;
}

class ResourceConvertTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        useStandardYuvTables();
        savedSpace = service->outputYUVColorSpace;
        savedRange = service->outputYUVColorRange;
        service->outputYUVColorSpace = "BT.601";
        service->outputYUVColorRange = 0;
    }
    void TearDown() override {
        service->outputYUVColorSpace = savedSpace;
        service->outputYUVColorRange = savedRange;
    }
    std::string savedSpace;
    int savedRange = 0;
};

TEST_F(ResourceConvertTest, Yuy2ColourBarsRoundTripWithinOneStep) {
    auto image = barsImage(3);
    Media::ResourceBuffer work(0, 0);
    Media::ResourceConvert().convert(*image, work, {1, 0});
    ASSERT_EQ(work.width, 16u);
    ASSERT_EQ(work.height, 3u);
    const float bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    EXPECT_TRUE(matches(
        readImage(work),
        [&](int x, int) {
            const float* c = bars[x / 2];
            return Rgba{c[0], c[1], c[2], 1.0f};
        },
        0.01f));

    auto frame = frameOf(work, shaders());
    auto back = Media::ResourceConvert().convert(*frame, DxgiFormat::Yuy2);
    ASSERT_EQ(back->format, DxgiFormat::Yuy2);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t i = 0; i < 32; ++i) {
            EXPECT_LE(std::abs(back->row(y)[i] - image->row(y)[i]), 1) << "row " << y << " byte " << i;
        }
    }
}

// A converted picture whose upload waits for its first use: a frame overwritten with it, the
// picture read after that, and a picture converted again on the same image all hold what the
// picture read at once holds; a clear or an upload before the first use replaces the picture.
TEST_F(ResourceConvertTest, APictureUploadedOnFirstUseShowsTheSameWhereverItLands) {
    const auto image = barsImage(5);
    const auto read = [](Media::TextureImage& texture) { return texture.readBack("test"); };
    const auto sameBytes = [](const Media::ImageBuffer& a, const Media::ImageBuffer& b) {
        return a.width == b.width && a.height == b.height && a.pitch == b.pitch &&
               std::memcmp(a.data.data(), b.data.data(), std::size_t{a.pitch} * a.height) == 0;
    };
    Media::ResourceBuffer direct(0, 0);
    Media::ResourceConvert().convert(*image, direct, {1, 0});
    const auto expected = read(direct);

    Media::ResourceBuffer owed(0, 0);
    Media::ResourceConvert().convert(*image, owed, {1, 0});
    Media::RenderBuffer frame;
    frame.createTexture2D(owed.width, owed.height);
    frame.overwriteWith(owed, "test");
    EXPECT_TRUE(sameBytes(*read(frame), *expected));
    EXPECT_TRUE(sameBytes(*read(owed), *expected));
    // Now uploaded: the frame takes a copy of the texture.
    Media::RenderBuffer second;
    second.createTexture2D(owed.width, owed.height);
    second.overwriteWith(owed, "test");
    EXPECT_TRUE(sameBytes(*read(second), *expected));

    Media::ResourceConvert().convert(*image, owed, {1, 0});
    EXPECT_TRUE(sameBytes(*read(owed), *expected));

    Media::ResourceConvert().convert(*image, owed, {1, 0});
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    owed.clear(grey);
    EXPECT_TRUE(matches(
        readImage(owed),
        [&](int, int) {
            return Rgba{0.5f, 0.5f, 0.5f, 1.0f};
        },
        0.0f));

    Media::ResourceConvert().convert(*image, owed, {1, 0});
    auto black = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, owed.width, owed.height);
    owed.upload(*black, "test");
    EXPECT_TRUE(matches(
        readImage(owed),
        [&](int, int) {
            return Rgba{0, 0, 0, 0};
        },
        0.0f));
}

// A picture that no longer changes is held and converted only as its work image's first use
// uploads it, band by band: whether the work image is read itself or copied whole into a frame, and
// after its caller let the picture go, it holds the bytes of the picture converted at once. A
// clear or an upload before the first use replaces it. Every row differs, so a band in the wrong
// place shows.
TEST_F(ResourceConvertTest, AHeldPictureConvertedOnFirstUseHoldsTheRowsConvertedAtOnce) {
    if (!Media::YuvRows::available()) GTEST_SKIP() << "the shader converts on this processor";
    const auto sameBytes = [](const Media::ImageBuffer& a, const Media::ImageBuffer& b) {
        return a.width == b.width && a.height == b.height && a.pitch == b.pitch &&
               std::memcmp(a.data.data(), b.data.data(), std::size_t{a.pitch} * a.height) == 0;
    };
    const auto picture = [](std::uint32_t width, std::uint32_t height) {
        auto image = Media::ImageBuffer::create(DxgiFormat::Yuy2, width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t i = 0; i < image->pitch; ++i)
                image->row(y)[i] = static_cast<std::uint8_t>(16 + (i * 7 + y * 13) % 220);
        return std::shared_ptr<const Media::ImageBuffer>(std::move(image));
    };
    // One band, several bands with a short last one, and a frame's width.
    const struct {
        std::uint32_t width;
        std::uint32_t height;
    } sizes[] = {{16, 5}, {16, 200}, {33, 131}, {1920, 90}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const auto held = picture(size.width, size.height);
        Media::ResourceBuffer direct(0, 0);
        Media::ResourceConvert().convert(*held, direct, {1, 0});
        const auto expected = direct.readBack("test");

        auto read = std::make_unique<Media::ResourceBuffer>(held, Media::YuvColorSetting{1, 0});
        EXPECT_TRUE(sameBytes(*read->readBack("test"), *expected));

        auto copied =
            std::make_unique<Media::ResourceBuffer>(picture(size.width, size.height), Media::YuvColorSetting{1, 0});
        Media::RenderBuffer frame;
        frame.createTexture2D(copied->width, copied->height);
        frame.overwriteWith(*copied, "test");
        EXPECT_TRUE(sameBytes(*frame.readBack("test"), *expected));
        EXPECT_TRUE(sameBytes(*copied->readBack("test"), *expected));

        // Handed to another image before its first use, the texture takes the rows along.
        Media::ResourceBuffer owing(picture(size.width, size.height), {1, 0});
        Media::ResourceBuffer handedTo(0, 0);
        Media::GlAccess::moveTexture(owing, handedTo);
        EXPECT_TRUE(sameBytes(*handedTo.readBack("test"), *expected));

        // A clear lets the picture go at once.
        auto onlyHeldByTheImage = picture(size.width, size.height);
        const std::weak_ptr<const Media::ImageBuffer> clearedPicture = onlyHeldByTheImage;
        Media::ResourceBuffer cleared(std::move(onlyHeldByTheImage), {1, 0});
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        cleared.clear(grey);
        EXPECT_TRUE(clearedPicture.expired());
        EXPECT_TRUE(matches(
            readImage(cleared),
            [&](int, int) {
                return Rgba{0.5f, 0.5f, 0.5f, 1.0f};
            },
            0.0f));

        Media::ResourceBuffer uploaded(held, {1, 0});
        uploaded.upload(*Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, size.width, size.height), "test");
        EXPECT_TRUE(matches(
            readImage(uploaded),
            [&](int, int) {
                return Rgba{0, 0, 0, 0};
            },
            0.0f));
    }
}

// The texels of a converted picture are owed to the work image's first use, and a reader on the
// processor takes them from there (a filter summing rows, say): only a use on the GPU makes the
// work image's texture. A texture made shows as one given back to the pool when the image goes.
TEST_F(ResourceConvertTest, AWorkImageReadOnTheProcessorAloneMakesNoTexture) {
    if (!Media::YuvRows::available() || !service->rasterisesOnProcessor())
        GTEST_SKIP() << "the shader converts on this processor";
    constexpr std::uint32_t width = 1920, height = 90; // large enough for the pool to keep
    const auto picture = [] {
        auto image = Media::ImageBuffer::create(DxgiFormat::Yuy2, width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t i = 0; i < image->pitch; ++i)
                image->row(y)[i] = static_cast<std::uint8_t>(16 + (i * 5 + y * 11) % 220);
        return std::shared_ptr<const Media::ImageBuffer>(std::move(image));
    };
    std::shared_ptr<Media::ImageBuffer> expected;
    {
        Media::ResourceBuffer direct(0, 0);
        Media::ResourceConvert().convert(*picture(), direct, {1, 0});
        expected = direct.readBack("test");
    }
    Media::TexturePool* pool;
    {
        auto lock = service->lock();
        pool = service->texturePool();
        ASSERT_NE(pool, nullptr);
        pool->clear();
    }
    const auto keptNow = [&] {
        auto lock = service->lock();
        return pool->keptCount();
    };
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held picture" : "picture converted at once");
        {
            const auto source = picture();
            auto image = held ? std::make_unique<Media::ResourceBuffer>(source, Media::YuvColorSetting{1, 0})
                              : std::make_unique<Media::ResourceBuffer>(*source, Media::YuvColorSetting{1, 0});
            EXPECT_TRUE(image->hasTexture());
            EXPECT_TRUE(image->heldOnProcessor());
            const auto pixels = image->readPixels("test");
            ASSERT_EQ(pixels->pitch, expected->pitch);
            EXPECT_EQ(std::memcmp(pixels->data.data(), expected->data.data(), std::size_t{expected->pitch} * height),
                      0);
        }
        EXPECT_EQ(keptNow(), 0u) << "a texture was made";
        {
            Media::ResourceBuffer image(picture(), {1, 0});
            const auto back = image.readBack("test");
            EXPECT_EQ(std::memcmp(back->data.data(), expected->data.data(), std::size_t{expected->pitch} * height), 0);
        }
        EXPECT_EQ(keptNow(), 1u) << "the read on the GPU made the texture";
        auto lock = service->lock();
        pool->clear();
    }
}

TEST_F(ResourceConvertTest, FullRangeFlagTakesTheFullRangeBlock) {
    auto image = Media::ImageBuffer::create(DxgiFormat::Yuy2, 2, 1);
    const std::uint8_t pair[4] = {255, 128, 0, 128}; // white, then black, no chroma
    std::memcpy(image->row(0), pair, 4);
    Media::ResourceBuffer work(0, 0);
    Media::ResourceConvert().convert(*image, work, {1, 1});
    FloatImage result = readImage(work);
    EXPECT_TRUE(matches(
        result,
        [](int x, int) {
            return x == 0 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
        },
        2e-3f));
}

TEST_F(ResourceConvertTest, OddWidthYuy2NeverReadsPastTheLastPixel) {
    // Width 5: the last pair holds one pixel; its second Y is padding.
    auto image = Media::ImageBuffer::create(DxgiFormat::Yuy2, 5, 1);
    const std::uint8_t row[12] = {235, 128, 235, 128, 16, 128, 16, 128, 235, 128, 99, 128};
    std::memcpy(image->row(0), row, sizeof(row));
    Media::ResourceBuffer work(0, 0);
    Media::ResourceConvert().convert(*image, work, {1, 0});
    EXPECT_TRUE(matches(
        readImage(work),
        [](int x, int) {
            float v = x == 2 || x == 3 ? 0.0f : 1.0f;
            return Rgba{v, v, v, 1};
        },
        2e-3f));

    // Rows packed without room for the last pair are read from whole pairs all the same.
    auto tight = Media::ImageBuffer::create(DxgiFormat::Yuy2, 5, 2);
    tight->getDefaultPitchSize(5, 2, 10);
    std::memcpy(tight->row(0), row, 10);
    std::memcpy(tight->row(1), row, 10);
    Media::ResourceConvert().convert(*tight, work, {1, 0});
    EXPECT_TRUE(matches(
        readImage(work),
        [](int x, int) {
            float v = x == 2 || x == 3 ? 0.0f : 1.0f;
            return Rgba{v, v, v, 1};
        },
        2e-3f));

    // Packing a frame of odd width repeats the last luma sample instead of reading the padding.
    auto frame = frameOf(work, shaders());
    auto packed = Media::ResourceConvert().convert(*frame, DxgiFormat::Yuy2);
    EXPECT_NEAR(packed->row(1)[8], 235, 1);
    EXPECT_EQ(packed->row(1)[10], packed->row(1)[8]);
}

TEST_F(ResourceConvertTest, RgbImagesArePremultipliedOrMadeOpaque) {
    struct Case {
        DxgiFormat format;
        std::uint8_t bytes[4];
        Rgba expected;
    };
    const float a = 128.0f / 255.0f;
    const Case cases[] = {
        // BGRA: B, G, R, A
        {DxgiFormat::B8G8R8A8Unorm, {64, 128, 255, 128}, {a, a * a, 64.0f / 255.0f * a, a}},
        {DxgiFormat::B8G8R8X8Unorm, {64, 128, 255, 7}, {1.0f, a, 64.0f / 255.0f, 1.0f}},
        {DxgiFormat::R8G8B8A8Unorm, {255, 128, 64, 128}, {a, a * a, 64.0f / 255.0f * a, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(Media::toNumber(c.format)));
        auto image = Media::ImageBuffer::create(c.format, 3, 2);
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 3; ++x) {
                std::memcpy(image->row(y) + x * 4, c.bytes, 4);
            }
        }
        Media::ResourceBuffer work(0, 0);
        Media::ResourceConvert().convert(*image, work, {});
        EXPECT_TRUE(matches(
            readImage(work), [&](int, int) { return c.expected; }, 2e-3f));
    }
}

TEST_F(ResourceConvertTest, SixteenBitFormatsAreCopiedOrConvertedFromYc48) {
    auto unorm = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Unorm, 2, 1);
    const std::uint16_t rgba[4] = {65535, 32768, 0, 65535};
    std::memcpy(unorm->row(0), rgba, 8);
    Media::ResourceBuffer work(0, 0);
    Media::ResourceConvert().convert(*unorm, work, {});
    EXPECT_TRUE(matches(
        readImage(work),
        [](int x, int) {
            return x == 0 ? Rgba{1.0f, 32768.0f / 65535.0f, 0, 1} : Rgba{0, 0, 0, 0};
        },
        1e-3f));

    // YC48 keeps Y from 0 to 4096 and signed chroma: Y 4096 is white, Y 2048 mid grey.
    auto yc = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Snorm, 2, 1);
    const std::int16_t ycc[8] = {4096, 0, 0, 0, 2048, 0, 0, 0};
    std::memcpy(yc->row(0), ycc, sizeof(ycc));
    Media::ResourceConvert().convert(*yc, work, {});
    EXPECT_TRUE(matches(
        readImage(work),
        [](int x, int) {
            return x == 0 ? Rgba{1, 1, 1, 1} : Rgba{0.5f, 0.5f, 0.5f, 1};
        },
        2e-3f));

    // And back: the frame as YC48.
    auto frame = frameOf(work, shaders());
    auto back = Media::ResourceConvert().convert(*frame, DxgiFormat::R16G16B16A16Snorm);
    ASSERT_EQ(back->format, DxgiFormat::R16G16B16A16Snorm);
    const auto* values = reinterpret_cast<const std::int16_t*>(back->row(0));
    EXPECT_NEAR(values[0], 4096, 2);
    EXPECT_NEAR(values[1], 0, 2);
    EXPECT_NEAR(values[4], 2048, 2);
}

TEST_F(ResourceConvertTest, UnsupportedPairsFailBeforeDrawing) {
    Media::ResourceBuffer work(4, 4);
    auto frame = frameOf(work, shaders());
    std::string text = thrownText([&] { (void)Media::ResourceConvert().convert(*frame, DxgiFormat::R8G8B8A8Unorm); });
    EXPECT_NE(text.find("unsupported convert format."), std::string::npos) << text;
    EXPECT_NE(text.find("DXGI format 10 -> 28"), std::string::npos) << text;
    EXPECT_NE(text.find("Media::ResourceConvert::convert"), std::string::npos) << text;
    auto image = Media::ImageBuffer::create(DxgiFormat::B8G8R8A8Unorm, 2, 2);
    Media::ResourceBuffer rgba8(2, 2, DxgiFormat::R8G8B8A8Unorm);
    text = thrownText([&] { Media::ResourceConvert().convert(*image, rgba8, {}); });
    EXPECT_NE(text.find("DXGI format 87 -> 28"), std::string::npos) << text;
    auto mask = Media::ImageBuffer::create(DxgiFormat::A8Unorm, 2, 2);
    Media::ResourceBuffer untouched(3, 3);
    EXPECT_THROW(Media::ResourceConvert().convert(*mask, untouched, {}), System::Exception);
    EXPECT_EQ(untouched.width, 3u); // not resized
}

} // namespace
} // namespace MediaTest
