// Kept textures: which one a new image gets, the byte budget and idle age, and that an image made on
// a kept texture starts as a new one would (all zero) and frees its count.
#include "media/internal/gl_access.h"
#include "media/render_buffer.h"
#include "media/texture_pool.h"
#include "tests/media/gpu_fixture.h"

#include <chrono>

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

    Media::Direct3DService::GpuLock lock_{gpu()};
    const TexturePool::Clock::time_point start = TexturePool::Clock::now();
};

TEST_F(TexturePoolTest, TakesTheLatestOfTheSameShapeOnly) {
    TexturePool pool(1000, 10s);
    const TexturePool::Shape frame{DxgiFormat::R16G16B16A16Float, 8, 4};
    const std::uint32_t older = given(pool, frame, 100, start);
    const std::uint32_t newer = given(pool, frame, 100, start + 1s);
    given(pool, {DxgiFormat::R16G16B16A16Float, 4, 8}, 100, start); // transposed
    given(pool, {DxgiFormat::A8Unorm, 8, 4}, 100, start); // other format
    EXPECT_EQ(pool.take(frame, start + 2s).texture.get(), newer);
    EXPECT_EQ(pool.take(frame, start + 2s).texture.get(), older);
    EXPECT_FALSE(pool.take(frame, start + 2s).texture);
    EXPECT_EQ(pool.reuseCount(), 2u);
    EXPECT_EQ(pool.keptCount(), 2u);
    EXPECT_EQ(pool.keptBytes(), 200u);
}

TEST_F(TexturePoolTest, BudgetFreesTheOldestAndRefusesWhatCannotFit) {
    TexturePool pool(250, 10s);
    const TexturePool::Shape a{DxgiFormat::R16G16B16A16Float, 1, 1}, b{DxgiFormat::R16G16B16A16Float, 2, 2},
        c{DxgiFormat::R16G16B16A16Float, 3, 3};
    given(pool, a, 100, start);
    given(pool, b, 100, start + 1s);
    given(pool, c, 100, start + 2s); // 300 > 250: a goes
    EXPECT_EQ(pool.keptBytes(), 200u);
    EXPECT_FALSE(pool.take(a, start + 3s).texture);
    given(pool, a, 251, start + 3s); // larger than the whole budget
    EXPECT_EQ(pool.keptBytes(), 200u);
    EXPECT_FALSE(pool.take(a, start + 3s).texture);
    EXPECT_TRUE(pool.take(b, start + 3s).texture);
    EXPECT_TRUE(pool.take(c, start + 3s).texture);
}

TEST_F(TexturePoolTest, WhatLiesUnusedPastTheIdleAgeIsFreed) {
    TexturePool pool(1000, 5s);
    const TexturePool::Shape early{DxgiFormat::R16G16B16A16Float, 1, 1}, late{DxgiFormat::R16G16B16A16Float, 2, 2};
    given(pool, early, 100, start);
    given(pool, late, 100, start + 3s);
    pool.trim(start + 5s); // exactly the age: kept
    EXPECT_EQ(pool.keptCount(), 2u);
    pool.trim(start + 6s);
    EXPECT_EQ(pool.keptCount(), 1u);
    EXPECT_FALSE(pool.take(early, start + 6s).texture);
    EXPECT_TRUE(pool.take(late, start + 6s).texture);
}

// Through the images: a kept texture comes back cleared whatever its last image held and whatever
// scissor the last draw left, still renders, and the images' count falls when they go.
TEST_F(TexturePoolTest, AnImageOnAKeptTextureStartsTransparent) {
    TexturePool& pool = *service->texturePool();
    const std::size_t live = Media::ResourceBuffer::liveCount();
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 0.5f};
    GLuint first = 0;
    {
        Media::ResourceBuffer image(7, 3);
        image.clear(red);
        first = Media::GlAccess::texture(image);
    }
    EXPECT_EQ(Media::ResourceBuffer::liveCount(), live);
    const std::size_t reuses = pool.reuseCount();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    Media::ResourceBuffer again(7, 3);
    EXPECT_EQ(Media::GlAccess::texture(again), first);
    EXPECT_EQ(pool.reuseCount(), reuses + 1);
    auto cleared = again.readImageBuffer();
    again.clear(blue);
    auto filled = again.readImageBuffer();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(pixel(*cleared, x, y), (std::array<float, 4>{0, 0, 0, 0})) << x << "," << y;
            EXPECT_EQ(pixel(*filled, x, y), (std::array<float, 4>{0, 0, 1, 0.5f})) << x << "," << y;
        }
    }
}

TEST_F(TexturePoolTest, AnUploadedImageOnAKeptTextureHoldsItsPixels) {
    const float red[4] = {1, 0, 0, 1};
    { Media::ResourceBuffer(2, 1).clear(red); }
    auto picture = halfImage(2, 1, {{0.25f, 0.5f, 0.75f, 1}, {0, 0, 0, 0.5f}});
    const std::size_t reuses = service->texturePool()->reuseCount();
    Media::ResourceBuffer image(*picture);
    EXPECT_EQ(service->texturePool()->reuseCount(), reuses + 1);
    auto back = image.readImageBuffer();
    EXPECT_EQ(pixel(*back, 0, 0), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(pixel(*back, 1, 0), (std::array<float, 4>{0, 0, 0, 0.5f}));
}

TEST_F(TexturePoolTest, AFrameOnAKeptTextureStartsTransparent) {
    const float red[4] = {1, 0, 0, 1};
    { Media::ResourceBuffer(5, 2).clear(red); }
    const std::size_t reuses = service->texturePool()->reuseCount();
    Media::RenderBuffer frame;
    frame.createTexture2D(5, 2);
    EXPECT_EQ(service->texturePool()->reuseCount(), reuses + 1);
    auto back = frame.readImageBuffer();
    EXPECT_EQ(pixel(*back, 4, 1), (std::array<float, 4>{0, 0, 0, 0}));
}

} // namespace
} // namespace MediaTest
