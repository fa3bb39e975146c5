// Scene changes inside whole frames rendered by the video worker: the previous picture is the
// frame before the object's start from the layers above it, the current one what those layers
// draw now; frames are read back and compared with the blend sums worked out by hand.
#include "effects/scene_change.h"
#include "foundation/ini_file.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "render/section_time.h"
#include "tests/captured_log.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/movement_test_support.h"
#include "tests/effects/render_stage.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace Effect;
using PaintTest::Probe;
using PaintTest::Rgba;

constexpr Rgba red{1, 0, 0, 1};
constexpr Rgba blue{0, 0, 1, 1};
constexpr Rgba black{0, 0, 0, 1};
constexpr Rgba white{1, 1, 1, 1};

// A 64 x 48 scene and a video worker rendering it.
struct ChangeStage : RenderStageTest::Stage {
    ChangeStage() : RenderStageTest::Stage(64, 48) {}
    PaintTest::Frame frame(int number) { return render(number); }
    void expectFlat(int number, Rgba expected, const std::string& name) {
        PaintTest::expectPixels(frame(number), {{0, 0, expected}, {32, 24, expected}, {63, 47, expected}}, name);
    }
};

class SceneChangeFrames : public FilterTest::GpuFilter {
protected:
    void SetUp() override { GpuFilter::SetUp(); }
    void TearDown() override { GpuFilter::TearDown(); }

    std::shared_ptr<SceneChange> change(int kind) {
        auto effect = create<SceneChange>("シーンチェンジ");
        effect->transition.value = kind;
        return effect;
    }
    // Red on layer 0 throughout, blue on layer 1 from frame 10, the scene change on layer 2.
    std::unique_ptr<ChangeStage> redThenBlue(int kind, int start, int end) {
        auto stage = std::make_unique<ChangeStage>();
        stage->add(0, PaintTest::block(0, 0, 64, 48, red), 0, 99);
        stage->add(1, PaintTest::block(0, 0, 64, 48, blue), 10, 99);
        stage->add(2, {change(kind)}, start, end);
        return stage;
    }
};

TEST_F(SceneChangeFrames, ACrossfadeBlendsTheFrameBeforeItsStartWithTheCurrentOne) {
    TestSupport::CapturedLog log;
    auto stage = redThenBlue(0, 10, 13);
    stage->expectFlat(10, {0.75f, 0, 0.25f, 1}, "frame 10");
    stage->expectFlat(11, {0.5f, 0, 0.5f, 1}, "frame 11");
    stage->expectFlat(13, blue, "frame 13");
    stage->expectFlat(14, blue, "after the object");
    EXPECT_TRUE(log.find("WARN").empty());
    EXPECT_TRUE(log.find("ERROR").empty());
}

TEST_F(SceneChangeFrames, ThroughBlackAndWhiteEveryFrame) {
    struct Case {
        int kind;
        std::array<Rgba, 4> frames;
    };
    const Case cases[] = {
        {1, {Rgba{0.5f, 0, 0, 1}, black, Rgba{0, 0, 0.5f, 1}, blue}},
        {2, {Rgba{1, 0.5f, 0.5f, 1}, white, Rgba{0.5f, 0.5f, 1, 1}, blue}},
    };
    for (const auto& c : cases) {
        auto stage = redThenBlue(c.kind, 10, 13);
        for (int i = 0; i < 4; ++i)
            stage->expectFlat(10 + i, c.frames[static_cast<std::size_t>(i)],
                              "kind " + std::to_string(c.kind) + " frame " + std::to_string(10 + i));
    }
}

TEST_F(SceneChangeFrames, AOneFrameObjectShowsTheCurrentPicture) {
    for (int kind : {0, 1, 2, 3, 5, 6}) {
        redThenBlue(kind, 10, 10)->expectFlat(10, blue, "kind " + std::to_string(kind));
    }
}

TEST_F(SceneChangeFrames, WithNothingAboveBeforeItsStartThePreviousPictureIsTransparent) {
    ChangeStage stage;
    stage.add(0, PaintTest::block(0, 0, 64, 48, red), 10, 99);
    stage.add(1, PaintTest::block(0, 0, 64, 48, blue), 10, 99);
    stage.add(2, {change(0)}, 10, 13);
    stage.expectFlat(10, {0, 0, 0.25f, 0.25f}, "frame 10");
}

// A filter that notes the frame, the frame offset and the opacity it is handed.
class OpacityProbe : public Effect::EffectBase {
public:
    struct Seen {
        int frame, frameOffset;
        float alpha;
    };
    OpacityProbe() {
        name = "opacity probe";
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Video;
    }
    Effect::ImageHandle filterVideo(Effect::EffectContext& context, Effect::ImageHandle image) override {
        std::lock_guard lock(mutex);
        seen.push_back({context.frame, context.frameOffset, context.transform.alpha});
        return image;
    }
    std::mutex mutex;
    std::vector<Seen> seen;
};

TEST_F(SceneChangeFrames, AFadeInThePreviousPictureKeepsItsOwnTime) {
    // Red fading in over half a second from frame 0; the scene change from frame 10 renders
    // frame 9 as its previous picture, with the frame offset of the current frame.
    ChangeStage stage;
    auto fade = registry->createEffect("フェード");
    ASSERT_TRUE(fade);
    set(*fade, "イン", 0.5);
    set(*fade, "アウト", 0);
    auto probe = std::make_shared<OpacityProbe>();
    auto chain = PaintTest::block(0, 0, 64, 48, red);
    chain.push_back(fade);
    chain.push_back(probe);
    stage.add(0, chain, 0, 99);
    stage.add(1, PaintTest::block(0, 0, 64, 48, blue), 10, 99);
    stage.add(2, {change(0)}, 10, 13);
    TestSupport::CapturedLog log;
    ASSERT_TRUE(stage.frame(12).image);
    EXPECT_TRUE(log.find("ERROR").empty());
    bool previous = false;
    for (const auto& seen : probe->seen) {
        if (seen.frame == 12) {
            EXPECT_NEAR(seen.alpha, 12 / 15.0f, 1e-6f) << "the current picture";
        }
        if (seen.frame != 9) continue;
        previous = true;
        EXPECT_EQ(seen.frameOffset, 3);
        EXPECT_NEAR(seen.alpha, 9 / 15.0f, 1e-6f) << "the frame offset must not hold the fade back";
    }
    EXPECT_TRUE(previous) << "no previous picture was rendered";
}

TEST_F(SceneChangeFrames, OnLayerZeroItDrawsBeforeEveryOtherLayer) {
    TestSupport::CapturedLog log;
    ChangeStage stage;
    stage.add(0, {change(0)}, 10, 13);
    stage.add(1, PaintTest::block(0, 0, 64, 48, red), 0, 99);
    stage.add(2, PaintTest::block(0, 0, 32, 48, blue), 0, 99);
    PaintTest::expectPixels(stage.frame(10), {{10, 10, blue}, {40, 10, red}}, "layer 0");
    EXPECT_TRUE(log.find("WARN").empty());
}

TEST_F(SceneChangeFrames, ThePushShowsHalvesOfBothPictures) {
    PaintTest::expectPixels(redThenBlue(6, 10, 11)->frame(10),
                            {{0, 0, red}, {31, 47, red}, {32, 0, blue}, {63, 47, blue}}, "push");
}

} // namespace
