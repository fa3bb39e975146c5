// Filters whose work images are large enough to come from kept textures: a second run, on the
// textures the first one left with its own pixels in them, gives the same image, and every image
// is handed on or freed.
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/texture_pool.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using FilterTest::FloatImage;
using FilterTest::pattern;

class KeptTextureRender : public FilterTest::GpuFilter {};

struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> items;
};

TEST_F(KeptTextureRender, ASecondRunOnKeptTexturesGivesTheSameImage) {
    // 256 x 256 half-float pixels: every frame-sized work image is kept.
    const FloatImage source(256, 256, [](int x, int y) { return pattern(x, y); });
    const Case cases[] = {
        {"波紋", {}},   {"モザイク", {{"サイズ", 12}}}, {"ぼかし", {{"範囲", 6}}},
        {"発光", {}},   {"ドロップシャドウ", {}},       {"縁取り", {{"サイズ", 5}}},
        {"ライト", {}},
    };
    auto& pool = *Media::Direct3DService::get().texturePool();
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto effect = create<Effect::EffectBase>(entry.name);
        ASSERT_TRUE(effect);
        for (const auto& [item, value] : entry.items) set(*effect, item, value);
        const std::size_t live = Media::ResourceBuffer::liveCount();
        const auto run = [&] {
            Effect::EffectContext copy = context;
            auto result = effect->filterVideo(copy, upload(source));
            return result ? read(*result) : FloatImage(0, 0, pattern);
        };
        const FloatImage first = run();
        const std::size_t reuses = pool.reuseCount();
        const FloatImage second = run();
        EXPECT_GT(pool.reuseCount(), reuses);
        EXPECT_EQ(Media::ResourceBuffer::liveCount(), live);
        ASSERT_EQ(second.width, first.width);
        ASSERT_EQ(second.height, first.height);
        EXPECT_TRUE(MediaTest::matches(
            second, [&](int x, int y) { return first.at(x, y); }, 0));
    }
}

} // namespace
