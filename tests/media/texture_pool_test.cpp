// Kept textures: which one a new image gets, the byte budget, idle age and frames after which
// unwanted ones go, that an image made on a kept texture starts as a new one would (all zero) and
// frees its count, and that a frame takes one only for the GPU.
#include "media/builtin_shader_set.h"
#include "media/internal/gl_access.h"
#include "media/render_buffer.h"
#include "media/shader_compile.h"
#include "media/shader_variants.h"
#include "media/texture_pool.h"
#include "tests/media/draw_fixture.h"
#include "tests/media/gpu_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace MediaTest {
namespace {

using Media::DxgiFormat;
using Media::TexturePool;
using namespace std::chrono_literals;

class TexturePoolTest : public GpuTest {
protected:
    // A real texture name, so that the pool frees something the context knows.
    TexturePool::Kept texture() {
        GLuint id = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &id);
        TexturePool::Kept kept;
        kept.texture.reset(id);
        return kept;
    }
    std::uint32_t given(TexturePool& pool, const TexturePool::Shape& shape, std::size_t bytes,
                        TexturePool::Clock::time_point when) {
        auto kept = texture();
        const std::uint32_t id = kept.texture.get();
        pool.give(shape, bytes, std::move(kept), when);
        return id;
    }

    static constexpr std::size_t unit = TexturePool::minimumBytes;
    Media::Direct3DService::GpuLock lock_{gpu()};
    const TexturePool::Clock::time_point start = TexturePool::Clock::now();
};

TEST_F(TexturePoolTest, TakesTheLatestOfTheSameShapeOnly) {
    TexturePool pool(10 * unit, 10s);
    const TexturePool::Shape frame{DxgiFormat::R16G16B16A16Float, 8, 4};
    const std::uint32_t older = given(pool, frame, unit, start);
    const std::uint32_t newer = given(pool, frame, unit, start + 1s);
    given(pool, {DxgiFormat::R16G16B16A16Float, 4, 8}, unit, start); // transposed
    given(pool, {DxgiFormat::A8Unorm, 8, 4}, unit, start); // other format
    EXPECT_EQ(pool.take(frame, start + 2s).texture.get(), newer);
    EXPECT_EQ(pool.take(frame, start + 2s).texture.get(), older);
    EXPECT_FALSE(pool.take(frame, start + 2s).texture);
    EXPECT_EQ(pool.reuseCount(), 2u);
    EXPECT_EQ(pool.keptCount(), 2u);
    EXPECT_EQ(pool.keptBytes(), 2 * unit);
}

TEST_F(TexturePoolTest, BudgetFreesTheOldestAndRefusesWhatCannotFitOrIsSmall) {
    TexturePool pool(5 * unit / 2, 10s);
    const TexturePool::Shape a{DxgiFormat::R16G16B16A16Float, 1, 1}, b{DxgiFormat::R16G16B16A16Float, 2, 2},
        c{DxgiFormat::R16G16B16A16Float, 3, 3};
    given(pool, a, unit, start);
    given(pool, b, unit, start + 1s);
    given(pool, c, unit, start + 2s); // 3 > 2.5 units: a goes
    EXPECT_EQ(pool.keptBytes(), 2 * unit);
    EXPECT_FALSE(pool.take(a, start + 3s).texture);
    given(pool, a, 3 * unit, start + 3s); // larger than the whole budget
    EXPECT_EQ(pool.keptBytes(), 2 * unit);
    EXPECT_FALSE(pool.take(a, start + 3s).texture);
    EXPECT_TRUE(pool.take(b, start + 3s).texture);
    EXPECT_TRUE(pool.take(c, start + 3s).texture);
    given(pool, a, unit - 1, start + 3s);
    EXPECT_EQ(pool.keptCount(), 0u);
}

TEST_F(TexturePoolTest, WhatLiesUnusedPastTheIdleAgeIsFreed) {
    TexturePool pool(10 * unit, 5s);
    const TexturePool::Shape early{DxgiFormat::R16G16B16A16Float, 1, 1}, late{DxgiFormat::R16G16B16A16Float, 2, 2};
    given(pool, early, unit, start);
    given(pool, late, unit, start + 3s);
    pool.trim(start + 5s); // exactly the age: kept
    EXPECT_EQ(pool.keptCount(), 2u);
    pool.trim(start + 6s);
    EXPECT_EQ(pool.keptCount(), 1u);
    EXPECT_FALSE(pool.take(early, start + 6s).texture);
    EXPECT_TRUE(pool.take(late, start + 6s).texture);
}

// A render that needs one texture of a shape, and two now and then, while four are kept: the two
// it never needs go after a few of its takes, not at the idle age; another shape's takes are no
// passes.
TEST_F(TexturePoolTest, TexturesOfAShapeThatTakesKeepPassingOverAreFreed) {
    TexturePool pool(10 * unit, 10s);
    const TexturePool::Shape frame{DxgiFormat::R16G16B16A16Float, 8, 4}, other{DxgiFormat::R16G16B16A16Float, 4, 8};
    std::vector<std::uint32_t> oldest;
    oldest.push_back(given(pool, frame, unit, start));
    oldest.push_back(given(pool, frame, unit, start));
    given(pool, frame, unit, start);
    given(pool, frame, unit, start);
    const std::uint32_t lone = given(pool, other, unit, start);
    for (std::size_t i = 0; i < 2 * TexturePool::passesBeforeFree; ++i) {
        TexturePool::Kept one = pool.take(frame, start), two;
        if (i % 4 == 0) two = pool.take(frame, start);
        ASSERT_TRUE(one.texture && (i % 4 != 0 || two.texture));
        pool.give(frame, unit, std::move(one), start);
        if (two.texture) pool.give(frame, unit, std::move(two), start);
    }
    EXPECT_EQ(pool.keptCount(), 3u);
    std::vector<TexturePool::Kept> left;
    for (int i = 0; i < 2; ++i) {
        left.push_back(pool.take(frame, start));
        EXPECT_TRUE(left.back().texture);
        EXPECT_EQ(std::count(oldest.begin(), oldest.end(), left.back().texture.get()), 0);
    }
    EXPECT_FALSE(pool.take(frame, start).texture);
    EXPECT_EQ(pool.take(other, start).texture.get(), lone);
}

// A render whose frames stop taking a shape (frames composed on the processor take no texture)
// makes no takes to pass its kept textures over: each goes once a few frames have ended since it
// was given back, while one that the render takes back every few frames stays; the service's
// flush, once a rendered frame, ends one.
TEST_F(TexturePoolTest, TexturesNoFrameTakesGoAfterAFewFrames) {
    TexturePool pool(10 * unit, 10s);
    const TexturePool::Shape frame{DxgiFormat::R16G16B16A16Float, 8, 4}, work{DxgiFormat::R16G16B16A16Float, 4, 8};
    given(pool, frame, unit, start);
    const std::uint32_t used = given(pool, work, unit, start);
    const std::size_t period = TexturePool::framesBeforeFree - 1; // taken back just in time
    for (std::size_t ended = 1; ended <= 3 * TexturePool::framesBeforeFree; ++ended) {
        pool.endFrame(start);
        SCOPED_TRACE(ended);
        EXPECT_EQ(pool.keptCount(), ended < TexturePool::framesBeforeFree ? 2u : 1u);
        if (ended % period != 0) continue;
        TexturePool::Kept kept = pool.take(work, start);
        ASSERT_EQ(kept.texture.get(), used);
        pool.give(work, unit, std::move(kept), start);
    }

    TexturePool& shared = *service->texturePool();
    const TexturePool::Shape unique{DxgiFormat::R16G16B16A16Float, 517, 259};
    for (std::size_t flushes : {TexturePool::framesBeforeFree - 1, TexturePool::framesBeforeFree}) {
        SCOPED_TRACE(flushes);
        given(shared, unique, unit, TexturePool::Clock::now());
        for (std::size_t i = 0; i < flushes; ++i) service->flush();
        EXPECT_EQ(static_cast<bool>(shared.take(unique).texture), flushes < TexturePool::framesBeforeFree);
    }
}

// Textures handed in from other threads join the kept ones at the pool's next call under the
// lock, as if given then: within the budget, the smallest size and in the order of arrival.
TEST_F(TexturePoolTest, TexturesArrivingFromOtherThreadsAreKeptFromTheNextCallOn) {
    TexturePool pool(2 * unit, 10s);
    const TexturePool::Shape frame{DxgiFormat::R16G16B16A16Float, 8, 4};
    std::vector<TexturePool::Kept> made;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        made.push_back(texture());
        ids.push_back(made.back().texture.get());
    }
    // One after another, so that the order of arrival is known.
    for (auto& kept : made) std::thread([&] { pool.arrive(frame, unit, std::move(kept)); }).join();
    std::thread([&] { pool.arrive(frame, unit - 1, texture()); }).join(); // too small to keep
    EXPECT_EQ(pool.keptCount(), 0u); // not yet admitted
    // Three of a unit in a budget of two: the first to arrive goes.
    EXPECT_EQ(pool.take(frame, start).texture.get(), ids[2]);
    EXPECT_EQ(pool.keptCount(), 1u);
    EXPECT_EQ(pool.take(frame, start).texture.get(), ids[1]);
    EXPECT_FALSE(pool.take(frame, start).texture);
    std::thread([&] { pool.arrive(frame, unit, texture()); }).join();
    pool.clear();
    EXPECT_FALSE(pool.take(frame, start).texture);
    EXPECT_EQ(pool.keptBytes(), 0u);
}

// Through the images (256 x 128 half-float pixels: just the smallest size kept): a kept texture
// comes back cleared whatever its last image held and whatever scissor the last draw left, still
// renders, and the images' count falls when they go.
constexpr std::uint32_t keptWidth = 256, keptHeight = 128;

void expectEvery(const Media::ImageBuffer& image, const std::array<float, 4>& value) {
    int wrong = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) wrong += pixel(image, x, y) != value;
    EXPECT_EQ(wrong, 0);
}

TEST_F(TexturePoolTest, AnImageOnAKeptTextureStartsTransparent) {
    TexturePool& pool = *service->texturePool();
    const std::size_t live = Media::ResourceBuffer::liveCount();
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 0.5f};
    GLuint first = 0;
    {
        Media::ResourceBuffer image(keptWidth, keptHeight);
        image.clear(red);
        first = Media::GlAccess::texture(image);
    }
    EXPECT_EQ(Media::ResourceBuffer::liveCount(), live);
    const std::size_t reuses = pool.reuseCount();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    Media::ResourceBuffer again(keptWidth, keptHeight);
    EXPECT_EQ(Media::GlAccess::texture(again), first);
    EXPECT_EQ(pool.reuseCount(), reuses + 1);
    auto cleared = again.readImageBuffer();
    again.clear(blue);
    auto filled = again.readImageBuffer();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    expectEvery(*cleared, {0, 0, 0, 0});
    expectEvery(*filled, {0, 0, 1, 0.5f});
}

TEST_F(TexturePoolTest, AnUploadedImageOnAKeptTextureHoldsItsPixels) {
    const float red[4] = {1, 0, 0, 1};
    { Media::ResourceBuffer(keptWidth, keptHeight).clear(red); }
    std::vector<std::array<float, 4>> pixels(std::size_t{keptWidth} * keptHeight, {0.25f, 0.5f, 0.75f, 1});
    const std::size_t reuses = service->texturePool()->reuseCount();
    Media::ResourceBuffer image(*halfImage(keptWidth, keptHeight, pixels));
    EXPECT_EQ(service->texturePool()->reuseCount(), reuses + 1);
    expectEvery(*image.readImageBuffer(), {0.25f, 0.5f, 0.75f, 1});
}

// A frame takes its texture at its first use on the GPU, a kept one here, transparent then; a frame
// composed and read on the processor takes none, and gives none back when it goes.
TEST_F(TexturePoolTest, AFrameTakesAKeptTextureOnItsFirstUseOnTheGpuOnlyAndStartsTransparent) {
    drawResources();
    { // The processor's read draws its conversion table the first time, on images of its own.
        Media::RenderBuffer small;
        small.createTexture2D(4, 4);
        small.readOpaqueInto(*Media::ImageBuffer::create(DxgiFormat::B8G8R8X8Unorm, 4, 4));
    }
    TexturePool& pool = *service->texturePool();
    const float red[4] = {1, 0, 0, 1};
    { Media::ResourceBuffer(keptWidth, keptHeight).clear(red); }
    const std::size_t reuses = pool.reuseCount(), kept = pool.keptCount();
    {
        Media::RenderBuffer frame;
        ASSERT_EQ(frame.format, DxgiFormat::R16G16B16A16Float);
        frame.createTexture2D(keptWidth, keptHeight);
        const float blue[4] = {0, 0, 1, 1};
        frame.clear(blue);
        auto opaque = Media::ImageBuffer::create(DxgiFormat::B8G8R8X8Unorm, keptWidth, keptHeight);
        frame.readOpaqueInto(*opaque);
        const auto read = frame.readForImageBuffer(DxgiFormat::B8G8R8X8Unorm, true).image();
        ASSERT_TRUE(read);
        for (const Media::ImageBuffer* image : {opaque.get(), read.get()}) {
            EXPECT_EQ(image->row(0)[0], 255);
            EXPECT_EQ(image->row(keptHeight - 1)[4 * (keptWidth - 1) + 2], 0);
        }
        EXPECT_EQ(pool.reuseCount(), reuses);
    }
    EXPECT_EQ(pool.keptCount(), kept);

    Media::RenderBuffer frame;
    frame.createTexture2D(keptWidth, keptHeight);
    EXPECT_EQ(pool.reuseCount(), reuses);
    expectEvery(*frame.readImageBuffer(), {0, 0, 0, 0});
    EXPECT_EQ(pool.reuseCount(), reuses + 1);
}

// A kept texture is zeroed on its first use rather than when it is taken: whichever way that use
// comes, what was drawn in part shows zero around it, and nothing drawn is wiped afterwards.
TEST_F(TexturePoolTest, AKeptTextureIsZeroBeforeItsFirstUseWhateverItIs) {
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    struct Case {
        const char* name;
        // Draws blue into the top left texel (or nothing); returns what the image shows after.
        std::function<std::shared_ptr<Media::ImageBuffer>(Media::ResourceBuffer&)> use;
        bool drawsBlue;
    };
    const Case cases[] = {
        {"read back", [](Media::ResourceBuffer& image) { return image.readImageBuffer(); }, false},
        {"copied from",
         [&](Media::ResourceBuffer& image) {
             Media::ResourceBuffer target(keptWidth, keptHeight / 2); // small: a new texture
             target.clear(red);
             target.copyRegion(image, 0, 0, static_cast<int>(keptWidth), static_cast<int>(keptHeight / 2));
             return target.readImageBuffer();
         },
         false},
        {"copied into",
         [&](Media::ResourceBuffer& image) {
             Media::ResourceBuffer texel(1, 1);
             texel.clear(blue);
             image.copyRegion(texel, 0, 0, 1, 1);
             return image.readImageBuffer();
         },
         true},
        {"rendered into",
         [&](Media::ResourceBuffer& image) {
             const GLuint framebuffer = Media::GlAccess::name(image.renderTargetView("test"));
             glEnable(GL_SCISSOR_TEST);
             glScissor(0, 0, 1, 1);
             glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, blue);
             glDisable(GL_SCISSOR_TEST);
             return image.readImageBuffer();
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        { Media::ResourceBuffer(keptWidth, keptHeight).clear(red); }
        const std::size_t reuses = service->texturePool()->reuseCount();
        Media::ResourceBuffer image(keptWidth, keptHeight);
        ASSERT_EQ(service->texturePool()->reuseCount(), reuses + 1);
        auto shown = test.use(image);
        const std::array<float, 4> corner =
            test.drawsBlue ? std::array<float, 4>{0, 0, 1, 1} : std::array<float, 4>{0, 0, 0, 0};
        EXPECT_EQ(pixel(*shown, 0, 0), corner);
        EXPECT_EQ(pixel(*shown, 1, 0), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(pixel(*shown, shown->width - 1, shown->height - 1), (std::array<float, 4>{0, 0, 0, 0}));
    }
}

TEST_F(TexturePoolTest, SmallImagesGetNewTextures) {
    { Media::ResourceBuffer(keptWidth, keptHeight / 2); }
    const std::size_t reuses = service->texturePool()->reuseCount();
    Media::ResourceBuffer image(keptWidth, keptHeight / 2);
    EXPECT_EQ(service->texturePool()->reuseCount(), reuses);
}

// Made ahead of a job's frames on a reading thread: one texture of the frame's shape, whatever the
// number of reading threads, which a frame of that size then takes, cleared as a new one; none
// where frames are read on the rendering thread alone. The form that keeps a still's colours is
// compiled by then too. (259 x 131 half floats: past the smallest size kept.)
TEST_F(TexturePoolTest, FramesPreparedAheadTakeTheirTexturesFromThePool) {
    constexpr std::uint32_t width = 259, height = 131;
    TexturePool& pool = *service->texturePool();
    const TexturePool::Shape shape{service->pixelFormat, width, height};
    const unsigned count = service->frameReaderCount();
    while (pool.take(shape).texture) {}
    service->setFrameReaderCount(0);
    Media::prepareFrameRenders(width, height);
    EXPECT_FALSE(pool.take(shape).texture);

    service->setFrameReaderCount(2);
    if (!service->frameReaders()) GTEST_SKIP() << "frames are not read on reading threads here";
    Media::prepareFrameRenders(width, height);
    const int compiles = Media::ShaderCompile::builtinCompileCount();
    Media::ShaderCompile::compileVariant(Shader::objectPixelVariants[Shader::ObjectTexturedKnownGridKeep]);
    EXPECT_EQ(Media::ShaderCompile::builtinCompileCount(), compiles);
    const std::size_t reuses = pool.reuseCount();
    {
        Media::RenderBuffer frame;
        frame.createTexture2D(width, height);
        expectEvery(*frame.readImageBuffer(), {0, 0, 0, 0});
        EXPECT_EQ(pool.reuseCount(), reuses + 1);
        const float blue[4] = {0, 0, 1, 1};
        frame.clear(blue);
        expectEvery(*frame.readImageBuffer(), {0, 0, 1, 1});
    }
    EXPECT_TRUE(pool.take(shape).texture); // the frame's, given back
    EXPECT_FALSE(pool.take(shape).texture);
    service->setFrameReaderCount(count);
}

} // namespace

} // namespace MediaTest
