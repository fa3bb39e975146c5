// What the group, audio group and time controls compute for the objects they govern.
#include "effects/object_controls.h"
#include "media/render_buffer.h"
#include "render/placement.h"
#include "tests/effects/movement_test_support.h"
#include "tests/media/gpu_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace Effect;

constexpr double degree = 0.017453292;

// The row-vector product p x M of a point in double.
std::array<double, 4> apply(const Render::Matrix& m, std::array<double, 4> p) {
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c] += p[r] * m[static_cast<std::size_t>(r * 4 + c)];
    return out;
}

void expectMatrixNear(const Render::Matrix& actual, const std::array<double, 16>& expected, double tolerance) {
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// The frame buffer needs the GPU service; it is never given a texture.
class GroupControlTest : public MediaTest::GpuTest {
protected:
    // Runs the control on a frame of width x height; `parent` is an enclosing group's object.
    void run(GroupControl& group, int width = 1920, int height = 1080, std::shared_ptr<Edit::Object> parent = nullptr) {
        Media::RenderBuffer frame;
        frame.width = width;
        frame.height = height;
        EffectContext context;
        context.transform.target = &frame;
        context.transform.groupControl = std::move(parent);
        group.controlVideo(context);
    }
    static void set(EffectItemNumber& item, double value) { item.setPointValue(value, 0); }
};

TEST_F(GroupControlTest, DefaultsAreTheIdentityAndOnlyAShift) {
    GroupControl group;
    run(group);
    expectMatrixNear(group.world, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
    EXPECT_TRUE(group.translationOnly);
    // At depth 0 a pixel offset (100, 0) lands at x = 2 x 100 / 1920 in clip space.
    const auto clip = apply(group.view, {100, 0, 0, 1});
    EXPECT_NEAR(clip[0] / clip[3], 0.104167, 1e-6);
    EXPECT_NEAR(clip[1] / clip[3], 0, 1e-9);

    set(group.x, 30);
    set(group.y, -20);
    run(group);
    EXPECT_TRUE(group.translationOnly);
    struct Case {
        EffectItemNumber GroupControl::*item;
        double value;
    };
    for (const Case c :
         {Case{&GroupControl::rotationX, 1}, Case{&GroupControl::rotationY, -1}, Case{&GroupControl::rotationZ, 0.5},
          Case{&GroupControl::zoom, 99}, Case{&GroupControl::z, 3}}) {
        GroupControl changed;
        set(changed.*c.item, c.value);
        run(changed);
        EXPECT_FALSE(changed.translationOnly) << (changed.*c.item).name;
    }
}

// G = Rz x Ry x Rx x S x T in double, row vectors.
std::array<double, 16> ownMatrix(double ax, double ay, double az, double s, double x, double y, double z) {
    using M = std::array<double, 16>;
    const auto mul = [](const M& a, const M& b) {
        M out{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k) out[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
        return out;
    };
    const double cz = std::cos(az * degree), sz = std::sin(az * degree);
    const double cy = std::cos(ay * degree), sy = std::sin(ay * degree);
    const double cx = std::cos(ax * degree), sx = std::sin(ax * degree);
    const M rz{cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const M ry{cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    const M rx{1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
    const M scale{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    const M move{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    return mul(mul(mul(mul(rz, ry), rx), scale), move);
}

TEST_F(GroupControlTest, TheWorldAndViewFollowTheirFormulas) {
    GroupControl group;
    set(group.x, 40);
    set(group.y, -30);
    set(group.z, 12);
    set(group.rotationX, 20);
    set(group.rotationY, -35);
    set(group.rotationZ, 70);
    set(group.zoom, 150);
    run(group, 641, 359);
    expectMatrixNear(group.world, ownMatrix(20, -35, 70, 1.5, 40, -30, 12), 1e-4);
    // The view puts the group's position at the frame centre's vanishing point: a pixel offset
    // (dx, dy) from the group at depth 0 maps to (2 dx / W, -2 dy / H) plus the group's shift.
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, std::pair{100.0, 50.0}, std::pair{-320.0, 179.0}}) {
        const auto clip = apply(group.view, {px, py, 0, 1});
        EXPECT_NEAR(clip[0] / clip[3], 2 * px / 641, 1e-5);
        EXPECT_NEAR(clip[1] / clip[3], -2 * py / 359, 1e-5);
    }
    // The vanishing point is the group's position: depth moves points towards it.
    const auto far = apply(group.view, {40 + 100, -30, 1024, 1});
    EXPECT_NEAR(far[0] / far[3], (2 * 40 + 100) / 641.0, 1e-5);
}

TEST_F(GroupControlTest, ANestedGroupWorksInsideTheEnclosingOne) {
    auto outerObject = std::make_shared<Edit::Object>();
    auto outer = std::make_shared<GroupControl>();
    outerObject->effects.push_back(outer);
    set(outer->x, 100);
    set(outer->rotationZ, 90);
    run(*outer);
    ASSERT_FALSE(outer->translationOnly);

    GroupControl inner;
    set(inner.x, 10);
    run(inner, 1920, 1080, outerObject);
    const auto point = apply(inner.world, {1, 0, 0, 1});
    // Own shift by 10 first, then the outer turn by 90 degrees and shift by 100.
    EXPECT_NEAR(point[0], 100, 1e-4);
    EXPECT_NEAR(point[1], 11, 1e-4);
    EXPECT_EQ(inner.view.get(), outer->view.get());
    EXPECT_FALSE(inner.translationOnly); // a shift only, but inside a turned group

    GroupControl plain;
    set(outer->rotationZ, 0);
    run(*outer);
    run(plain, 1920, 1080, outerObject);
    EXPECT_TRUE(plain.translationOnly);
    set(plain.zoom, 50);
    run(plain, 1920, 1080, outerObject);
    EXPECT_FALSE(plain.translationOnly);
}

TEST(GroupControlAnchors, ThePointOperationsOfTheFiltersAreNotTheGroups) {
    // The group publishes the anchors of a whole object; a caller reaching the point operations
    // is told so rather than given a point.
    GroupControl group;
    EffectContext context;
    const auto expectRefused = [](const std::function<void()>& call, const char* text) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), text);
        }
    };
    expectRefused([&] { group.setCurrentAnchor(context, nullptr, Anchor::wholeObjectIndex, 0); },
                  "not implement.\n\n[Place]\nEffect::AnchorEffectBase::setCurrentAnchor()");
    expectRefused([&] { group.setSectionAnchor(context, nullptr, 0, 0x80000); },
                  "not implement.\n\n[Place]\nEffect::AnchorEffectBase::setSectionAnchor()");
}

TEST(GroupAudioControlTest, VolumeAndPanGiveTheGainsTimesTheEnclosingGroup) {
    struct Case {
        double volume, pan;
        float left, right;
    };
    for (const Case c : {Case{50, 20, 0.4f, 0.5f}, Case{50, -20, 0.5f, 0.4f}, Case{100, 0, 1, 1}, Case{200, 100, 0, 2},
                         Case{0, -50, 0, 0}}) {
        GroupAudioControl group;
        group.volume.setPointValue(c.volume, 0);
        group.pan.setPointValue(c.pan, 0);
        AudioEffectContext context;
        group.controlAudio(context);
        EXPECT_FLOAT_EQ(group.leftGain, c.left) << c.volume << " " << c.pan;
        EXPECT_FLOAT_EQ(group.rightGain, c.right) << c.volume << " " << c.pan;

        auto outerObject = std::make_shared<Edit::Object>();
        auto outer = std::make_shared<GroupAudioControl>();
        outer->volume.setPointValue(50, 0);
        outerObject->effects.push_back(outer);
        AudioEffectContext outerContext;
        outer->controlAudio(outerContext);
        context.groupAudioControl = outerObject;
        group.controlAudio(context);
        EXPECT_FLOAT_EQ(group.leftGain, c.left * 0.5f);
        EXPECT_FLOAT_EQ(group.rightGain, c.right * 0.5f);
    }
}

class TimeControlTest : public MovementTest::Registry {
protected:
    // The source frame of `frame` under a control on frames 100 to 199.
    std::shared_ptr<TimeControl> control() {
        auto made = std::make_shared<TimeControl>();
        made->initDefault();
        return made;
    }
    EffectContext at(int frame) { return contextAt(object_, frame); }
    int sourceFrame(TimeControl& time, int frame) {
        auto context = at(frame);
        time.prefetchVideo(context);
        EXPECT_EQ(context.frame, static_cast<int>(context.time));
        return context.frame;
    }
    std::shared_ptr<Edit::Object> object_ = makeObject(100, 199);
};

TEST_F(TimeControlTest, TheDefaultsMapEveryFrameToItself) {
    auto time = control();
    for (int frame = 100; frame <= 199; ++frame) EXPECT_EQ(sourceFrame(*time, frame), frame);
}

TEST_F(TimeControlTest, RepeatPlaysTheSpanTwiceEverySecondFrame) {
    auto time = control();
    time->repeat.value = 2;
    struct Case {
        int frame, source;
    };
    for (const Case c : {Case{100, 100}, Case{101, 102}, Case{149, 198}, Case{150, 100}, Case{199, 198}})
        EXPECT_EQ(sourceFrame(*time, c.frame), c.source) << c.frame;
}

TEST_F(TimeControlTest, FrameSkipHoldsEachSourceFrame) {
    auto time = control();
    time->frameSkip.value = 3;
    for (int frame = 100; frame < 130; ++frame) EXPECT_EQ(sourceFrame(*time, frame), 100 + (frame - 100) / 3 * 3);
    // A stored step or repeat under 1 is taken as 1 instead of dividing by zero.
    time->frameSkip.value = 0;
    time->repeat.value = 0;
    EXPECT_EQ(sourceFrame(*time, 123), 123);
}

TEST_F(TimeControlTest, AudioMovesTheSamplePositionToTheSourceTime) {
    Edit::Scene scene(0, 0);
    scene.audioRate = 44100;
    scene.setFrameRate(30000, 1001);
    auto time = control();
    time->repeat.value = 2;
    time->frameSkip.value = 5; // video only
    for (const auto& [frame, source] : {std::pair{100, 100}, std::pair{149, 198}, std::pair{150, 100}}) {
        AudioEffectContext context;
        static_cast<EffectContextCommon&>(context) = at(frame);
        context.scene = &scene;
        time->prefetchAudio(context);
        EXPECT_EQ(context.frame, source);
        EXPECT_EQ(context.sceneSample, std::llround(44100.0 * source * 1001 / 30000)) << frame;
    }
}

} // namespace
