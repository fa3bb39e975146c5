// The scene change's transitions drawn on the GPU from a previous and a current picture of flat
// colours, read back and compared with the blend sums and the band and shift geometry worked out
// by hand; the warnings of the missing inputs; the items each transition shows.
#include "effects/scene_change.h"
#include "media/render_buffer.h"
#include "media/resource/resource_service.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"
#include "render/render_video_worker.h"
#include "tests/captured_log.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/movement_test_support.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace Effect;
using PaintTest::Rgba;

constexpr Rgba red{1, 0, 0, 1};
constexpr Rgba blue{0, 0, 1, 1};
constexpr Rgba none{0, 0, 0, 0};

// The render engine's matrices, which the turning kinds draw through.
const Effect::PlacementServices& enginePlacements() {
    static const Effect::PlacementServices services = [] {
        Effect::PlacementServices made;
        made.getObjectLocalMatrix = Render::getObjectLocalMatrix;
        made.getScreenMatrix = Render::getScreenMatrix;
        return made;
    }();
    return services;
}

class SceneChangeDraw : public FilterTest::GpuFilter {
protected:
    void SetUp() override { GpuFilter::SetUp(); }
    void TearDown() override { GpuFilter::TearDown(); }

    std::shared_ptr<SceneChange> change(int kind, const std::map<std::string, double>& values = {}) {
        auto effect = create<SceneChange>("シーンチェンジ");
        effect->transition.value = kind;
        for (const auto& [name, value] : values) set(*effect, name, value);
        return effect;
    }

    // The frame after the effect drew, at frame `frame` of an object of `length` frames starting
    // at 0 (t = (frame + 1) / length): the previous picture `previous`, the current `current`.
    std::shared_ptr<Media::ImageBuffer> draw(SceneChange& effect, int width, int height, int frame, int length,
                                             Rgba previous = red, Rgba current = blue) {
        auto before = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>();
        Media::RenderBuffer target;
        {
            auto gpu = Media::Direct3DService::get().lock();
            before->createTexture2D(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
            before->clear(previous.data());
            target.createTexture2D(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
            target.clear(current.data());
        }
        auto object = std::make_shared<Edit::Object>();
        object->start = 0;
        object->end = length - 1;
        EffectContext run;
        run.facts = MovementTest::model().facts(&enginePlacements());
        run.scene = &scene;
        run.frame = frame;
        run.time = frame;
        run.setObject(object);
        run.transform.target = &target;
        run.sceneChangeSource = before;
        {
            auto gpu = Media::Direct3DService::get().lock();
            effect.controlVideo(run);
        }
        return PaintTest::readFrame(target);
    }

    static Rgba at(const std::shared_ptr<Media::ImageBuffer>& image, int x, int y) {
        return PaintTest::pixelAt(*image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }
    static ::testing::AssertionResult near(const Rgba& seen, const Rgba& expected, float tolerance = 2e-3f) {
        for (int c = 0; c < 4; ++c)
            if (std::abs(seen[c] - expected[c]) > tolerance)
                return ::testing::AssertionFailure()
                       << "(" << seen[0] << ", " << seen[1] << ", " << seen[2] << ", " << seen[3] << ") instead of ("
                       << expected[0] << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
        return ::testing::AssertionSuccess();
    }
    // Every pixel is the previous picture where `previousAt` says so and the current one elsewhere.
    static void expectRegions(const std::shared_ptr<Media::ImageBuffer>& image,
                              const std::function<bool(int, int)>& previousAt, const std::string& name) {
        int wrong = 0;
        for (int y = 0; y < static_cast<int>(image->height); ++y)
            for (int x = 0; x < static_cast<int>(image->width); ++x)
                if (!near(at(image, x, y), previousAt(x, y) ? red : blue) && wrong++ < 3)
                    ADD_FAILURE() << name << " at (" << x << ", " << y << "): " << near(at(image, x, y), red).message();
        EXPECT_EQ(wrong, 0) << name;
    }

    Edit::Scene scene{0, 0};
};

TEST_F(SceneChangeDraw, TheSimpleBlendsMixThePicturesByTheProgress) {
    struct Case {
        const char* name;
        int kind;
        int frame, length;
        Rgba expected;
    };
    const Case cases[] = {
        {"crossfade at 1/4", 0, 0, 4, {0.75f, 0, 0.25f, 1}}, {"crossfade at 1/2", 0, 1, 4, {0.5f, 0, 0.5f, 1}},
        {"through black at 1/4", 1, 0, 4, {0.5f, 0, 0, 1}},  {"through black at 1/2", 1, 1, 4, {0, 0, 0, 1}},
        {"through black at 3/4", 1, 2, 4, {0, 0, 0.5f, 1}},  {"through white at 1/4", 2, 0, 4, {1, 0.5f, 0.5f, 1}},
        {"through white at 1/2", 2, 1, 4, {1, 1, 1, 1}},     {"through white at 3/4", 2, 2, 4, {0.5f, 0.5f, 1, 1}},
    };
    for (const auto& c : cases) {
        auto effect = change(c.kind);
        auto frame = draw(*effect, 8, 6, c.frame, c.length);
        EXPECT_TRUE(near(at(frame, 3, 2), c.expected)) << c.name;
    }
    // At t = 0.25 through black, transparent pictures show the black's alpha alone.
    auto black = change(1);
    EXPECT_TRUE(near(at(draw(*black, 8, 6, 0, 4, none, none), 1, 1), {0, 0, 0, 0.5f}));
}

TEST_F(SceneChangeDraw, AOneFrameObjectShowsTheCurrentPicture) {
    for (int kind : {0, 1, 2, 3, 5, 6}) {
        auto effect = change(kind);
        expectRegions(
            draw(*effect, 16, 12, 0, 1), [](int, int) { return false; }, "kind " + std::to_string(kind));
    }
}

TEST_F(SceneChangeDraw, SlicesMoveAlternateBandsByTheWidthTimesTheProgress) {
    // 64 x 48 at t = 0.5: four bands of 12 rows, moved by 32.
    auto horizontal = change(3, {{"分割数", 4}});
    expectRegions(
        draw(*horizontal, 64, 48, 0, 2), [](int x, int y) { return (y / 12) % 2 == 0 ? x >= 32 : x < 32; },
        "horizontal");
    // Vertical: bands of 16 columns moved by trunc(64 x 0.5) rows, even ones down.
    auto vertical = change(3, {{"分割数", 4}, {"縦方向", 1}});
    expectRegions(
        draw(*vertical, 64, 48, 0, 2), [](int x, int y) { return (x / 16) % 2 == 0 ? y >= 32 : y < 16; }, "vertical");
    // Reversed, the current picture slides over the previous one: at t = 1/4 it has moved by 48.
    auto reversed = change(3, {{"分割数", 4}, {"反転", 1}});
    expectRegions(
        draw(*reversed, 64, 48, 0, 4), [](int x, int y) { return (y / 12) % 2 == 0 ? x < 48 : x >= 16; }, "reversed");
    // More divisions than half the rows: one band per two rows.
    auto fine = change(3, {{"分割数", 1000}});
    expectRegions(
        draw(*fine, 64, 48, 0, 2), [](int x, int y) { return (y / 2) % 2 == 0 ? x >= 32 : x < 32; }, "fine");
}

TEST_F(SceneChangeDraw, TheSlideLeavesThroughTheSideItReachesFirst) {
    auto left = change(5);
    expectRegions(
        draw(*left, 64, 48, 0, 2), [](int x, int) { return x < 32; }, "0 degrees");
    auto up = change(5, {{"角度", 90}});
    expectRegions(
        draw(*up, 64, 48, 0, 2), [](int, int y) { return y < 24; }, "90 degrees");
    // 45 degrees on 1920 x 1080: the offset is (1080, 1080) x t', here (540, 540).
    auto diagonal = change(5, {{"角度", 45}});
    const auto frame = draw(*diagonal, 1920, 1080, 0, 2);
    EXPECT_TRUE(near(at(frame, 0, 0), red));
    EXPECT_TRUE(near(at(frame, 1379, 539), red));
    EXPECT_TRUE(near(at(frame, 1380, 539), blue));
    EXPECT_TRUE(near(at(frame, 1379, 540), blue));
    // Reversed the current picture moves in along the way the previous one would leave.
    auto reversed = change(5, {{"反転", 1}});
    expectRegions(
        draw(*reversed, 64, 48, 0, 4), [](int x, int) { return x >= 16; }, "reversed");
}

TEST_F(SceneChangeDraw, PushMovesBothPicturesWithNoGapBetweenThem) {
    // Left half: the right half of the previous picture; right half: the current one.
    auto sideways = change(6);
    expectRegions(
        draw(*sideways, 64, 48, 0, 2), [](int x, int) { return x < 32; }, "horizontal");
    auto reversed = change(6, {{"反転", 1}});
    expectRegions(
        draw(*reversed, 64, 48, 0, 4), [](int x, int) { return x >= 16; }, "reversed");
    // Vertically the previous picture moves down and the current one comes in from the top.
    auto down = change(6, {{"縦方向", 1}});
    expectRegions(
        draw(*down, 64, 48, 0, 4), [](int, int y) { return y >= 12; }, "vertical");
}

TEST_F(SceneChangeDraw, RandomLinesEachSwitchOnceAtTheirOwnRampValue) {
    // 24 lines of two rows on a 16 x 48 frame; line i leaves when t passes ramp value i.
    const auto texture = Resource::ResourceService::get().randomRampTexture.createResource()->readImageBuffer();
    const auto* firstRow = reinterpret_cast<const float*>(texture->row(0));
    const std::vector<float> ramp(firstRow, firstRow + 24);
    std::vector<float> switches = ramp;
    std::sort(switches.begin(), switches.end());
    EXPECT_EQ(std::adjacent_find(switches.begin(), switches.end()), switches.end()) << "two lines switch together";
    for (int horizontal : {0, 1}) {
        const int length = 20;
        for (int frame = 0; frame < length; ++frame) {
            const float t = static_cast<float>(frame + 1) / length;
            auto effect = change(4, {{"分割数", 1000}, {"縦方向", horizontal ? 0.0 : 1.0}});
            const int width = horizontal ? 16 : 48, height = horizontal ? 48 : 16;
            expectRegions(
                draw(*effect, width, height, frame, length),
                [&](int x, int y) {
                    // Vertical lines: bands of the n = 8 columns; horizontal: n = 24 rows.
                    const int line = horizontal ? y / 2 : x / 6;
                    return ramp[static_cast<std::size_t>(line)] >= t;
                },
                "progress " + std::to_string(t));
        }
    }
}

TEST_F(SceneChangeDraw, TheTurningKindsEndOnTheCurrentPicture) {
    for (int kind : {7, 8, 10}) {
        for (bool vertical : {false, true}) {
            auto effect = change(kind, {{"縦方向", vertical ? 1.0 : 0.0}});
            expectRegions(
                draw(*effect, 64, 48, 3, 4), [](int, int) { return false; },
                "kind " + std::to_string(kind) + (vertical ? " vertical" : ""));
        }
    }
}

TEST_F(SceneChangeDraw, TheFlipShowsTheTurnedPreviousPictureNarrowerThanTheFrame) {
    for (bool vertical : {false, true}) {
        auto effect = change(9, {{"縦方向", vertical ? 1.0 : 0.0}});
        const auto frame = draw(*effect, 64, 48, 0, 4);
        // Count the previous picture's pixels along the middle row and column.
        int columns = 0, rows = 0;
        for (int x = 0; x < 64; ++x) columns += at(frame, x, 24)[0] > 0.5f;
        for (int y = 0; y < 48; ++y) rows += at(frame, 32, y)[0] > 0.5f;
        if (vertical) {
            EXPECT_EQ(columns, 64);
            EXPECT_GT(rows, 0);
            EXPECT_LT(rows, 48);
        } else {
            EXPECT_GT(columns, 0);
            EXPECT_LT(columns, 64);
            EXPECT_EQ(rows, 48);
        }
        // The frame was cleared around the turned picture: nothing of the current one shows.
        for (int i = 0; i < (vertical ? 48 : 64); ++i) {
            const Rgba seen = vertical ? at(frame, 32, i) : at(frame, i, 24);
            EXPECT_NEAR(seen[2], 0, 2e-3) << i;
        }
    }
}

TEST_F(SceneChangeDraw, TheBlursReplaceTheWholeFrame) {
    // Flat pictures stay flat: before the middle the previous one, after it the current one.
    for (int kind : {11, 12}) {
        auto effect = change(kind);
        expectRegions(
            draw(*effect, 32, 24, 0, 4), [](int, int) { return true; }, "kind " + std::to_string(kind));
        expectRegions(
            draw(*effect, 32, 24, 2, 4), [](int, int) { return false; }, "kind " + std::to_string(kind));
    }
}

TEST_F(SceneChangeDraw, TheCircleWipeGrowsTheCurrentPictureFromTheMiddle) {
    auto wipe = change(13, {{"ぼかし", 0}});
    const auto half = draw(*wipe, 64, 48, 0, 2);
    EXPECT_TRUE(near(at(half, 32, 24), blue));
    EXPECT_TRUE(near(at(half, 0, 0), red));
    // Reversed the previous picture stays inside a shrinking circle.
    auto reversed = change(13, {{"ぼかし", 0}, {"反転", 1}});
    const auto quarter = draw(*reversed, 64, 48, 0, 4);
    EXPECT_TRUE(near(at(quarter, 32, 24), red));
    EXPECT_TRUE(near(at(quarter, 0, 0), blue));
}

TEST_F(SceneChangeDraw, MissingInputsWarnAndLeaveTheCurrentPicture) {
    TestSupport::CapturedLog log;
    auto effect = change(0);
    Media::RenderBuffer target;
    {
        auto gpu = Media::Direct3DService::get().lock();
        target.createTexture2D(4, 4);
        target.clear(blue.data());
    }
    auto object = std::make_shared<Edit::Object>();
    EffectContext run;
    run.facts = MovementTest::model().facts(&enginePlacements());
    run.setObject(object);
    run.transform.target = &target;
    {
        auto gpu = Media::Direct3DService::get().lock();
        effect->controlVideo(run);
        // Some other kept result in place of a frame.
        struct Other : Render::PreInputBuffer {};
        run.sceneChangeSource = std::make_shared<Other>();
        effect->controlVideo(run);
    }
    // A wipe past the end of the list.
    auto far = change(13 + 1000);
    expectRegions(
        draw(*far, 8, 6, 0, 2), [](int, int) { return false; }, "no mask");
    const auto warnings = log.find("WARN");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].text, "no before frame buffer");
    EXPECT_EQ(warnings[0].source, "Effect::SceneChange::controlVideo");
    EXPECT_EQ(warnings[1].text, "invalid before frame buffer");
    EXPECT_EQ(warnings[1].source, "Effect::SceneChange::controlVideo");
    EXPECT_EQ(warnings[2].text, "no scene change mask");
    EXPECT_EQ(warnings[2].source, "Effect::SceneChange::wipe");
    EXPECT_TRUE(near(PaintTest::pixelAt(*PaintTest::readFrame(target), 1, 1), blue));
}

TEST(SceneChangeItems, EachTransitionShowsItsItems) {
    BuiltinTest::installTestLists();
    SceneChange effect;
    struct Case {
        int kind;
        std::vector<const char*> shown;
    };
    const Case cases[] = {
        {0, {}},  {3, {"分割数", "縦方向", "反転"}}, {4, {"分割数", "縦方向"}},    {5, {"角度", "反転"}}, {8, {"反転"}},
        {12, {}}, {13, {"反転", "縦横比固定"}},      {-1, {"反転", "縦横比固定"}}, // compared without sign: a wipe
    };
    for (const auto& c : cases) {
        effect.transition.value = c.kind;
        effect.updateItemState();
        std::vector<std::string> shown;
        for (const auto& [item, visible] :
             std::initializer_list<std::pair<EffectItem*, bool>>{{&effect.angle, effect.angle.visible},
                                                                 {&effect.divisions, effect.divisions.visible},
                                                                 {&effect.blur, effect.blur.visible},
                                                                 {&effect.vertical, effect.vertical.visible},
                                                                 {&effect.reverse, effect.reverse.visible},
                                                                 {&effect.keepAspect, effect.keepAspect.visible}})
            if (visible) shown.push_back(item->name);
        EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end())) << c.kind;
    }
}

TEST(SceneChangeItems, ChangingTheKindRebuildsThePanels) {
    BuiltinTest::installTestLists();
    SceneChange effect;
    Edit::UpdateSection section;
    EditEvent changed{EditEventKind::ItemChanged, {}, &section, nullptr, nullptr, &effect.transition};
    EXPECT_TRUE(effect.editEvent(changed));
    EXPECT_TRUE(section.rebuildSetting && section.updateTimeWindow && section.updateColorWindow &&
                section.updateTextWindow);
    Edit::UpdateSection untouched;
    EditEvent moved{EditEventKind::StartChanged, {}, &untouched, nullptr, nullptr, 3};
    EXPECT_FALSE(effect.editEvent(moved));
    EXPECT_FALSE(untouched.rebuildSetting);
}

TEST(SceneChangeProgress, CountsTheObjectsFramesFromItsOwnStart) {
    // An object of 30 frames at 10..39: its first frame is already 1/30 in, its last one complete.
    auto object = std::make_shared<Edit::Object>();
    object->start = 10;
    object->end = 39;
    EffectContext run;
    run.facts = MovementTest::model().facts();
    run.setObject(object);
    const std::pair<int, float> cases[] = {
        {10, 1.0f / 30}, {24, 0.5f}, {25, 16.0f / 30}, {38, 29.0f / 30}, {39, 1.0f}, {9, 0.0f}, {0, 0.0f}, {60, 1.0f},
    };
    for (const auto& [frame, expected] : cases) {
        run.frame = frame;
        EXPECT_FLOAT_EQ(sceneChangeProgress(run), expected) << "frame " << frame;
    }
}

} // namespace
