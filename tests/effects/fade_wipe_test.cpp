// The timing that "フェード" and "ワイプ" share, the fade's opacity and the wipe's mask on the GPU.
#include "effects/fade_wipe_filters.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::Rgba;

class FadeTimingTest : public FilterTest::GpuFilter {
protected:
    void SetUp() override {
        GpuFilter::SetUp();
        object->start = 100;
        object->end = 199;
    }
    void TearDown() override { GpuFilter::TearDown(); }
    EffectContext at(double time, int startOffset = 0) {
        EffectContext run;
        run.facts = MovementTest::model().facts();
        run.scene = &scene;
        run.frame = static_cast<int>(time);
        run.time = time;
        run.setObject(object);
        run.startOffset = startOffset;
        return run;
    }

    Edit::Scene scene{0, 0}; // 30 fps
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
};

TEST_F(FadeTimingTest, TheProgressRisesOverTheInAndFallsOverTheOut) {
    struct Case {
        const char* name;
        int start, end;
        double time;
        double in, out;
        int startOffset;
        double progress;
        bool outward;
    };
    const Case cases[] = {
        {"first frame", 100, 199, 100, 0.5, 0.5, 0, 0, false},
        {"frame 106", 100, 199, 106, 0.5, 0.5, 0, 0.4, false},
        {"the in ends strictly", 100, 199, 115, 0.5, 0.5, 0, 1, false},
        {"middle", 100, 199, 150, 0.5, 0.5, 0, 1, false},
        {"frame 190", 100, 199, 190, 0.5, 0.5, 0, 0.6, true},
        {"last frame", 100, 199, 199, 0.5, 0.5, 0, 0, true},
        {"no in, no out", 100, 199, 100, 0, 0, 0, 1, false},
        {"start offset shifts the in", 100, 199, 106, 0.5, 0.5, 3, 0.2, false},
        {"but not the out", 100, 199, 190, 0.5, 0.5, 3, 0.6, true},
        {"ten frames, start", 100, 109, 100, 0.5, 0.5, 0, 0, true},
        {"ten frames, middle", 100, 109, 104, 0.5, 0.5, 0, 4 / 15.0, true},
        {"ten frames, end", 100, 109, 109, 0.5, 0.5, 0, 0, true},
    };
    for (const auto& c : cases) {
        object->start = c.start;
        object->end = c.end;
        const auto timing = computeFadeTiming(at(c.time, c.startOffset), c.in, c.out);
        EXPECT_NEAR(timing.progress, c.progress, 1e-9) << c.name;
        EXPECT_EQ(timing.outward, c.outward) << c.name;
    }
    // The frame offset moves where a source finds its media, not the object's own time.
    object->start = 100;
    object->end = 199;
    auto shifted = at(106);
    shifted.frameOffset = 3;
    EXPECT_NEAR(computeFadeTiming(shifted, 0.5, 0.5).progress, 0.4, 1e-9);
    // A ten-frame object never comes fully in.
    object->end = 109;
    for (int frame = 100; frame <= 109; ++frame) EXPECT_LT(computeFadeTiming(at(frame), 0.5, 0.5).progress, 1);
}

TEST_F(FadeTimingTest, TheFadeMultipliesTheOpacity) {
    auto fade = create<FadeFilter>("フェード");
    // "透明度" 50 before it, and p = 0.5 at frame 107.5.
    auto run = at(107.5);
    run.transform.alpha = 0.5f;
    auto image = upload(FloatImage(4, 4, [](int, int) { return Rgba{1, 0, 0, 1}; }));
    auto* given = image.get();
    EXPECT_EQ(fade->filterVideo(run, std::move(image)).get(), given);
    EXPECT_FLOAT_EQ(run.transform.alpha, 0.25f);
    set(*fade, "イン", 0);
    set(*fade, "アウト", 0);
    auto untouched = at(100);
    fade->filterVideo(untouched, upload(FloatImage(4, 4, [](int, int) { return Rgba{}; })));
    EXPECT_EQ(untouched.transform.alpha, 1.0f);
}

TEST_F(FadeTimingTest, TheWipeCutsTheObjectByTheGrowingShape) {
    const FloatImage red(64, 48, [](int, int) { return Rgba{1, 0, 0, 1}; });
    auto wipe = create<WipeFilter>("ワイプ");
    set(*wipe, "ぼかし", 0);
    // Fully in: the very image back, untouched.
    auto image = upload(red);
    auto* given = image.get();
    auto run = at(150);
    auto result = wipe->filterVideo(run, std::move(image));
    EXPECT_EQ(result.get(), given);
    EXPECT_TRUE(MediaTest::matches(read(*result), [&](int x, int y) { return red.at(x, y); }));
    // First frame: the circle has not begun, nothing shows.
    run = at(100);
    EXPECT_TRUE(MediaTest::matches(
        read(*wipe->filterVideo(run, upload(red))), [](int, int) { return Rgba{}; }, 2e-3f));
    // Reversed at p 0.4: the object shows outside a centred circle (progress 0.6).
    set(*wipe, "反転(イン)", 1);
    run = at(106);
    const FloatImage reversed = read(*wipe->filterVideo(run, upload(red)));
    EXPECT_NEAR(reversed.at(32, 24)[3], 0, 2e-3);
    EXPECT_NEAR(reversed.at(0, 0)[0], 1, 2e-3);
    EXPECT_NEAR(reversed.at(63, 47)[3], 1, 2e-3);
    // An entry the list does not hold leaves the object whole.
    wipe->wipeType.value = 1000;
    run = at(106);
    EXPECT_TRUE(
        MediaTest::matches(read(*wipe->filterVideo(run, upload(red))), [&](int x, int y) { return red.at(x, y); }));
}

TEST_F(FadeTimingTest, TheWipeTakesTheOutFlagWhereverTheOutApplies) {
    const FloatImage red(64, 48, [](int, int) { return Rgba{1, 0, 0, 1}; });
    object->end = 109;
    auto wipe = create<WipeFilter>("ワイプ");
    set(*wipe, "ぼかし", 0);
    set(*wipe, "反転(アウト)", 1);
    // Frame 104: the in gives the smaller p (4/15), yet the out's flag reverses the shape: the
    // middle is cleared and the corners kept.
    auto run = at(104);
    const FloatImage early = read(*wipe->filterVideo(run, upload(red)));
    EXPECT_NEAR(early.at(32, 24)[3], 0, 2e-3);
    EXPECT_NEAR(early.at(0, 0)[3], 1, 2e-3);
}

} // namespace
