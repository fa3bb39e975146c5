// The copies between the image types that go through the built-in shaders: frames into work
// images and CPU images of other formats, CPU images into work images, and the played frame's copy.
#include "media/image_store.h"
#include "media/resource_convert.h"
#include "media/texture_pool.h"
#include "tests/media/draw_fixture.h"

#include <cstring>
#include <functional>
#include <future>

namespace MediaTest {
namespace {

using Media::DxgiFormat;

// Premultiplied: a half-covered colour, a transparent pixel, an over-bright one and an opaque one.
const std::vector<Rgba> framePixels = {
    {0.25f, 0.125f, 0.5f, 0.5f}, {0, 0, 0, 0}, {0.75f, 0.5f, 0.25f, 0.5f}, {0.5f, 0.25f, 1.0f, 1.0f}};

std::unique_ptr<Media::RenderBuffer> makeFrame(Shader::BuiltinShaderSet& shaders) {
    Media::ResourceBuffer image(*halfImage(2, 2, framePixels));
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->createTexture2D(2, 2);
    shaders.image(Shader::Copy).drawRenderBufferSource(*frame, image);
    return frame;
}

std::array<int, 4> bytesAt(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

class ImageCopies : public DrawTest {};

TEST_F(ImageCopies, FrameToWorkImageWithoutCopyingDirectlyIsOpaque) {
    auto frame = makeFrame(shaders());
    auto image = frame->createResourceBuffer(false);
    EXPECT_TRUE(matches(readImage(*image), [](int x, int y) {
        Rgba c = framePixels[y * 2 + x];
        return Rgba{c[0], c[1], c[2], 1.0f};
    }));
}

TEST_F(ImageCopies, EightBitImagesAreStraightOrValidPremultiplied) {
    auto frame = makeFrame(shaders());
    struct Case {
        DxgiFormat format;
        bool straight;
        std::array<std::array<int, 4>, 4> bytes; // per pixel, in the format's byte order
    };
    const Case cases[] = {
        // Straight: colour divided by alpha; the transparent pixel stays 0 instead of a division by 0.
        {DxgiFormat::R8G8B8A8Unorm,
         true,
         {{{128, 64, 255, 128}, {0, 0, 0, 0}, {255, 255, 128, 128}, {128, 64, 255, 255}}}},
        // Premultiplied: each channel held within alpha.
        {DxgiFormat::R8G8B8A8Unorm,
         false,
         {{{64, 32, 128, 128}, {0, 0, 0, 0}, {128, 128, 64, 128}, {128, 64, 255, 255}}}},
        {DxgiFormat::B8G8R8A8Unorm,
         true,
         {{{255, 64, 128, 128}, {0, 0, 0, 0}, {128, 255, 255, 128}, {255, 64, 128, 255}}}},
        {DxgiFormat::B8G8R8X8Unorm,
         false,
         {{{128, 32, 64, 255}, {0, 0, 0, 255}, {64, 128, 191, 255}, {255, 64, 128, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << Media::toNumber(c.format) << (c.straight ? " straight" : ""));
        auto image = frame->createImageBuffer(c.format, c.straight);
        ASSERT_EQ(image->format, c.format);
        for (std::uint32_t i = 0; i < 4; ++i) {
            auto got = bytesAt(*image, i % 2, i / 2);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(got[k], c.bytes[i][k], 1) << "pixel " << i << " byte " << k;
            }
        }
    }
    // Other formats are copied as they are.
    auto copy = frame->createImageBuffer(DxgiFormat::R16G16B16A16Float, false);
    EXPECT_EQ(pixel(*copy, 0, 1), framePixels[2]);
}

TEST_F(ImageCopies, YuvFormatsGoThroughTheColourSettings) {
    useStandardYuvTables();
    auto frame = makeFrame(shaders());
    EXPECT_EQ(frame->createImageBuffer(DxgiFormat::Yuy2, false)->format, DxgiFormat::Yuy2);
    EXPECT_EQ(frame->createImageBuffer(DxgiFormat::R16G16B16A16Snorm, false)->format, DxgiFormat::R16G16B16A16Snorm);
}

TEST_F(ImageCopies, CpuImagesOfOtherFormatsAreConvertedIntoWorkImages) {
    auto bgra = Media::ImageBuffer::create(DxgiFormat::B8G8R8A8Unorm, 3, 1);
    const std::uint8_t pixels[12] = {0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 51};
    std::memcpy(bgra->row(0), pixels, sizeof(pixels));
    Media::ResourceBuffer image(*bgra);
    ASSERT_EQ(image.format, DxgiFormat::R16G16B16A16Float);
    EXPECT_TRUE(matches(
        readImage(image),
        [](int x, int) {
            return x == 0 ? Rgba{1, 0, 0, 1} : x == 1 ? Rgba{0, 0, 0, 0} : Rgba{0, 0.2f, 0, 0.2f};
        },
        2e-3f));
}

// Each 8-bit frame read for a writer holds its own pixels while it is held; once let go, its
// memory takes the next frame's read, which writes every byte of it. The frame's rows fill whole
// blocks, as a real frame's do, and blocks of its size that earlier tests let go are taken out of
// the store first, so that the memory let go here is the one the store has for the next read.
TEST_F(ImageCopies, EightBitFramesKeepTheirPixelsAndTheirMemoryIsUsedAgain) {
    constexpr std::uint32_t width = 64, height = 32;
    const auto store = Media::ImageStore::get();
    std::vector<std::shared_ptr<Media::ImageBuffer>> earlier;
    for (std::size_t kept = store->keptBytes();; kept = store->keptBytes()) {
        earlier.push_back(store->take(DxgiFormat::B8G8R8X8Unorm, width, height));
        if (store->keptBytes() == kept) break;
    }
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->createTexture2D(width, height);
    const auto frameOf = [&](float grey) {
        const float colour[4] = {grey, grey, grey, 1};
        frame->clear(colour);
        return frame->createImageBuffer(DxgiFormat::B8G8R8X8Unorm, true);
    };
    const auto allBytes = [](const Media::ImageBuffer& image, int value) {
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x)
                if (bytesAt(image, x, y) != std::array<int, 4>{value, value, value, 255}) return false;
        return true;
    };
    auto first = frameOf(1.0f);
    auto second = frameOf(0.0f);
    ASSERT_NE(first->data.data(), second->data.data());
    EXPECT_TRUE(allBytes(*first, 255));
    EXPECT_TRUE(allBytes(*second, 0));
    EXPECT_EQ(second->format, DxgiFormat::B8G8R8X8Unorm);
    EXPECT_EQ(second->pitch, Media::ImageBuffer::defaultPitch(DxgiFormat::B8G8R8X8Unorm, width, "test"));
    const std::uint8_t* released = first->data.data();
    first.reset();
    auto third = frameOf(0.5f);
    EXPECT_EQ(third->data.data(), released);
    EXPECT_TRUE(allBytes(*third, 128));
    EXPECT_TRUE(allBytes(*second, 0));
}

// The opaque blue-first read of a 16-bit float frame, converted on the CPU, gives the bytes that
// the opaque shader's 8-bit copy gives, for every 16-bit value in every channel (the negative,
// over-bright, infinite and not-a-number ones among them), at an odd width, at a width too narrow
// for a whole group of pixels, and in a frame tall enough to be read in several bands. So does the
// same read in two steps, converted after the frame is gone.
TEST_F(ImageCopies, OpaqueBlueFirstReadGivesTheShaderCopysBytes) {
    const std::array<std::array<std::uint32_t, 2>, 5> sizes{{{257, 256}, {3, 5}, {67, 4000}, {1, 1}, {12, 3}}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        auto values = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, width, height);
        for (std::uint32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(values->row(y));
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t i = y * width + x;
                row[x * 4 + 0] = static_cast<std::uint16_t>(i);
                row[x * 4 + 1] = static_cast<std::uint16_t>(65535 - i);
                row[x * 4 + 2] = static_cast<std::uint16_t>(i * 7919);
                row[x * 4 + 3] = static_cast<std::uint16_t>(i * 31);
            }
        }
        Media::ResourceBuffer image(*values);
        Media::RenderBuffer frame;
        frame.createTexture2D(width, height);
        ASSERT_EQ(frame.format, DxgiFormat::R16G16B16A16Float);
        shaders().image(Shader::Copy).drawRenderBufferSource(frame, image);
        // The shader's copy in red-first order, whose channels the blue-first bytes hold in turn.
        auto copy = frame.drawnCopy(DxgiFormat::R8G8B8A8Unorm, shaders().image(Shader::Opaque));
        auto drawn = Media::ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, width, height);
        copy->readEightBitInto(*drawn);
        auto read = frame.createImageBuffer(DxgiFormat::B8G8R8X8Unorm, true);
        ASSERT_EQ(read->format, DxgiFormat::B8G8R8X8Unorm);
        int differing = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const auto rgba = bytesAt(*drawn, x, y);
                if (bytesAt(*read, x, y) != std::array<int, 4>{rgba[2], rgba[1], rgba[0], rgba[3]} && differing++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(bytesAt(*read, 0, 0)[3], 255);

        auto twoSteps = frame.readForImageBuffer(DxgiFormat::B8G8R8X8Unorm, true);
        frame.createTexture2D(width + 1, height); // the frame's texture goes before the conversion
        const auto converted = twoSteps.image();
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->format, DxgiFormat::B8G8R8X8Unorm);
        EXPECT_EQ(converted->pitch, read->pitch);
        for (std::uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(converted->row(y), read->row(y), std::size_t{width} * 4), 0) << "row " << y;
        EXPECT_EQ(twoSteps.image(), converted); // converted once
    }
}

// The opaque blue-first read shared out between several threads, each reading its rows in a
// context of its own, gives the one-thread read's bytes: with the frame's draws still pending
// when it starts, at sizes whose rows do not share out evenly, with fewer rows than threads, and
// tall enough for several bands a thread; in one step, in two, and with the frame's texture
// handed over to be read after the frame has gone on.
TEST_F(ImageCopies, ReadOnSeveralThreadsGivesTheOneThreadReadsBytes) {
    const unsigned count = service->frameReaderCount();
    const std::array<std::array<std::uint32_t, 2>, 5> sizes{{{1920, 1080}, {67, 1001}, {5, 3}, {3, 1}, {257, 2}}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        auto values = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, width, height);
        for (std::uint32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(values->row(y));
            for (std::uint32_t x = 0; x < width * 4; ++x)
                row[x] = static_cast<std::uint16_t>((y * width * 4 + x) * 40503u);
        }
        Media::ResourceBuffer image(*values);
        Media::RenderBuffer frame;
        frame.createTexture2D(width, height);
        service->setFrameReaderCount(0);
        shaders().image(Shader::Copy).drawRenderBufferSource(frame, image);
        const auto alone = frame.createImageBuffer(DxgiFormat::B8G8R8X8Unorm, true);

        service->setFrameReaderCount(3);
        ASSERT_NE(service->frameReaders(), nullptr);
        // Each read follows a clear and a draw that are still to run: reads that did not wait
        // for them would see white.
        const float white[4] = {1, 1, 1, 1};
        auto drawn = [&] {
            frame.clear(white);
            shaders().image(Shader::Copy).drawRenderBufferSource(frame, image);
            return DxgiFormat::B8G8R8X8Unorm;
        };
        const auto shared = frame.createImageBuffer(drawn(), true);
        const auto sharedTwoSteps = frame.readForImageBuffer(drawn(), true).image();
        auto handedOver = frame.handOverForImageBuffer(drawn(), true);
        EXPECT_FALSE(frame.hasTexture());
        // The next frame takes another texture and draws into it while the first is read.
        auto reading = std::async(std::launch::async, [&] { return handedOver.image(); });
        frame.createTexture2D(width, height);
        frame.clear(white);
        const auto read = reading.get();
        service->flush(); // the handed-over texture goes back
        for (const auto& each : {shared, sharedTwoSteps, read}) {
            ASSERT_TRUE(each);
            ASSERT_EQ(each->format, DxgiFormat::B8G8R8X8Unorm);
            for (std::uint32_t y = 0; y < height; ++y)
                ASSERT_EQ(std::memcmp(each->row(y), alone->row(y), std::size_t{width} * 4), 0) << "row " << y;
        }
    }
    service->setFrameReaderCount(count);
}

// A frame read on other threads gives its texture back at the service's next flush; a frame drawn
// before that flush takes it all the same (at its first draw), so that a render goes on with two
// frame textures and makes no third beside them.
TEST_F(ImageCopies, TheNextFrameTakesTheTextureOfAFrameReadMeanwhile) {
    const unsigned count = service->frameReaderCount();
    service->setFrameReaderCount(2);
    ASSERT_NE(service->frameReaders(), nullptr);
    Media::TexturePool* pool = nullptr;
    {
        auto lock = service->lock();
        pool = service->texturePool();
        ASSERT_NE(pool, nullptr);
        pool->clear();
    }
    auto values = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, 256, 256);
    std::memset(values->data.data(), 0x3c, values->data.size());
    Media::ResourceBuffer image(*values);
    Media::RenderBuffer frame;
    frame.createTexture2D(256, 256); // large enough for the pool to keep
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::size_t reused = pool->reuseCount();
        // Drawn on the GPU: a frame whose texels are known on the processor is read there.
        shaders().image(Shader::Copy).drawRenderBufferSource(frame, image);
        if (i > 0) EXPECT_EQ(pool->reuseCount(), reused + 1) << "a texture was made";
        auto handedOver = frame.handOverForImageBuffer(DxgiFormat::B8G8R8X8Unorm, true);
        ASSERT_FALSE(frame.hasTexture());
        ASSERT_TRUE(std::async(std::launch::async, [&] { return handedOver.image(); }).get());
        frame.createTexture2D(256, 256);
    }
    auto lock = service->lock();
    pool->clear();
    service->setFrameReaderCount(count);
}

// A played frame's copy: the colour bytes of the built-in plain copy drawn on the GPU, alpha
// dropped, in blue-first order, for a frame drawn on the GPU and one held on the processor; the
// next frame goes into the same image.
TEST_F(ImageCopies, PlayedFrameCopyIsOpaqueBlueFirstInTheHoldersImage) {
    auto drawn = makeFrame(shaders());
    auto held = std::make_unique<Media::RenderBuffer>();
    held->createTexture2D(2, 2);
    held->uploadOnFirstUse(halfImage(2, 2, framePixels), "test");
    for (auto* frame : {drawn.get(), held.get()}) {
        Media::CpuImageHolder holder;
        Media::copyRenderBufferToImage(holder, *frame);
        ASSERT_TRUE(holder.image);
        const Media::ImageBuffer* first = holder.image.get();
        EXPECT_EQ(holder.image->format, DxgiFormat::B8G8R8X8Unorm);
        EXPECT_EQ(holder.image->width, 2u);
        auto copy = Media::ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, 2, 2);
        frame->drawnCopy(DxgiFormat::R8G8B8A8Unorm, shaders().image(Shader::Copy))->readEightBitInto(*copy);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x) {
                const auto rgba = bytesAt(*copy, x, y);
                EXPECT_EQ(bytesAt(*holder.image, x, y), (std::array<int, 4>{rgba[2], rgba[1], rgba[0], 255}))
                    << x << ", " << y;
            }
        Media::copyRenderBufferToImage(holder, *frame);
        EXPECT_EQ(holder.image.get(), first);
    }
}

// A blue-first copy drawn straight from the frame holds blue in its first byte and red in its
// third, as its format names them, whichever built-in shader draws it and however the frame got
// its texels, with the GPU lock taken by the copy itself; so does the writers' read-back of the
// same frame, in one step or in two.
TEST_F(ImageCopies, ABlueFirstCopyPutsBlueInTheFirstByte) {
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const std::vector<Rgba> redPixels(2 * 8, Rgba{1.0f, 0.0f, 0.0f, 1.0f});
    struct Frame {
        const char* name;
        std::function<void(Media::RenderBuffer&)> make;
    };
    const Frame frames[] = {
        {"cleared", [&](Media::RenderBuffer& frame) { frame.clear(red); }},
        {"uploaded", [&](Media::RenderBuffer& frame) { frame.upload(*halfImage(2, 8, redPixels), "test"); }},
        {"held", [&](Media::RenderBuffer& frame) { frame.uploadOnFirstUse(halfImage(2, 8, redPixels), "test"); }},
        {"drawn",
         [&](Media::RenderBuffer& frame) {
             Media::ResourceBuffer image(*halfImage(2, 8, redPixels));
             shaders().image(Shader::Copy).drawRenderBufferSource(frame, image);
         }},
    };
    struct Case {
        DxgiFormat format;
        std::size_t shader;
    };
    const Case cases[] = {
        {DxgiFormat::B8G8R8X8Unorm, Shader::Opaque},
        {DxgiFormat::B8G8R8X8Unorm, Shader::Copy},
        {DxgiFormat::B8G8R8A8Unorm, Shader::Copy},
        {DxgiFormat::B8G8R8A8Unorm, Shader::StraightAlpha},
        {DxgiFormat::B8G8R8A8Unorm, Shader::ValidPremultiplied},
    };
    for (const Frame& made : frames) {
        SCOPED_TRACE(made.name);
        Media::RenderBuffer frame;
        frame.createTexture2D(2, 8);
        made.make(frame);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.shader);
            auto copy = frame.drawnCopy(c.format, shaders().image(c.shader));
            auto bytes = Media::ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, 2, 8);
            copy->readEightBitInto(*bytes);
            EXPECT_EQ(bytesAt(*bytes, 1, 7), (std::array<int, 4>{0, 0, 255, 255}));
        }
        for (const bool straight : {false, true})
            for (const auto format : {DxgiFormat::B8G8R8X8Unorm, DxgiFormat::B8G8R8A8Unorm}) {
                SCOPED_TRACE(static_cast<int>(Media::toNumber(format)));
                EXPECT_EQ(bytesAt(*frame.createImageBuffer(format, straight), 1, 0),
                          (std::array<int, 4>{0, 0, 255, 255}));
                EXPECT_EQ(bytesAt(*frame.readForImageBuffer(format, straight).image(), 1, 0),
                          (std::array<int, 4>{0, 0, 255, 255}));
            }
    }
}

} // namespace
} // namespace MediaTest
