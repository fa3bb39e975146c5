// The video render section, seen through the calls its object tasks make on test effects.
#include "render/video_render_section.h"
#include "tests/captured_log.h"
#include "tests/render/render_doubles.h"

#include "media/render_buffer.h"
#include "render/placement.h"
#include "render/render_worker_base.h"
#include "render/resource_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace RenderTest;
using Calls = std::vector<std::string>;

class VideoSection : public RenderTestBase {
protected:
    void SetUp() override {
        RenderTestBase::SetUp();
        useGpu();
        built.scene.width = 64;
        built.scene.height = 48;
    }

    // Renders the built scene at the frame and waits for the object thread.
    void render(int frame = 10, bool subRender = false) {
        Render::VideoSectionRequest request;
        request.scene = &built.scene;
        request.frame = frame;
        request.target = std::make_shared<Media::RenderBuffer>();
        request.cache = std::make_shared<Render::ResourceCache>(1000000);
        request.subRender = subRender;
        {
            Render::ObjectTasksDone done(worker.objectThread());
            Render::VideoRenderSection section(worker, state, request);
        }
        target = request.target;
    }
    // The object tasks' image requests, in the order they ran.
    Calls inputs() const {
        Calls found;
        for (const auto& call : log.calls)
            if (call.starts_with("input ") || call.starts_with("control ")) found.push_back(call);
        return found;
    }
    std::shared_ptr<Edit::Object> drawn(int layer, const std::string& tag) {
        return built.add(layer, {source(tag, &log), output(tag + ".out", &log)});
    }
    std::shared_ptr<Edit::Object> control(int layer, std::shared_ptr<TestEffect> effect, int range) {
        effect->layerRange.value = range;
        return built.add(layer, {std::move(effect)});
    }

    Render::RenderWorkerBase worker{"TestRenderVideo", "TestRenderObjectVideo", 8};
    Render::VideoWorkerState state;
    std::shared_ptr<Media::RenderBuffer> target;
};

TEST_F(VideoSection, ARecursiveSceneIsRefusedWithAWarningAndAClearFrame) {
    drawn(0, "a");
    TestSupport::CapturedLog captured;
    ASSERT_TRUE(worker.openScene(0)); // the scene is being rendered already
    render();
    EXPECT_TRUE(inputs().empty());
    EXPECT_EQ(captured.texts("WARN"), (std::vector<std::string>{"recursive scene. index=0 num=1"}));
    EXPECT_EQ(target->width, 64u);
    EXPECT_EQ(target->height, 48u);

    // A sub-render of the scene inside its normal render is allowed, one inside that is not.
    render(10, true);
    EXPECT_EQ(inputs(), (Calls{"input a#10 g- c-"}));
    ASSERT_TRUE(worker.openScene(Render::subRenderSceneKey));
    log.calls.clear();
    render(10, true);
    EXPECT_TRUE(inputs().empty());
    EXPECT_EQ(captured.texts("WARN").back(), "recursive scene. index=1000000000 num=2");
}

// Scenes that show scenes render inside one another: past the bound a scene draws nothing, with a
// warning, however deep the project's chain goes.
TEST_F(VideoSection, ScenesNestedBeyondTheBoundDrawNothingWithAWarning) {
    drawn(0, "a");
    TestSupport::CapturedLog captured;
    for (int k = 0; k < Render::RenderWorkerBase::maxSceneNesting - 1; ++k) ASSERT_TRUE(worker.openScene(100 + k));
    render();
    EXPECT_EQ(inputs(), (Calls{"input a#10 g- c-"})) << "the deepest level allowed draws";
    ASSERT_TRUE(worker.openScene(200));
    log.calls.clear();
    render();
    EXPECT_TRUE(inputs().empty());
    const int most = Render::RenderWorkerBase::maxSceneNesting;
    EXPECT_EQ(captured.texts("WARN"),
              (std::vector<std::string>{"scenes nested too deep: scene 0 is not drawn at depth " +
                                        std::to_string(most + 1) + " (at most " + std::to_string(most) + ")."}));
    EXPECT_EQ(target->width, 64u) << "the frame is made, clear";
}

TEST_F(VideoSection, ATimeControlRewritesTheFrameOfTheLayersItGoverns) {
    auto time = timeControl("time", &log);
    time->rewriteFrame = 40;
    control(3, time, 2);
    for (int layer : {2, 4, 5, 6}) built.add(layer, {source(std::to_string(layer), &log), output("o", &log)}, 0, 99);
    render(10);
    EXPECT_EQ(inputs(), (Calls{"input 2#10 g- c-", "input 4#40 g- c-", "input 5#40 g- c-", "input 6#10 g- c-"}));
}

TEST_F(VideoSection, NestedGroupControlsGovernTheirRanges) {
    control(1, groupControl("outer", &log), 10);
    auto inner = groupControl("inner", &log);
    control(3, inner, 2);
    for (int layer : {2, 4, 6, 12}) drawn(layer, std::to_string(layer));
    render();
    EXPECT_EQ(inputs(), (Calls{"control outer@1", "input 2#10 g1 c-", "control inner@3", "input 4#10 g3 c-",
                               "input 6#10 g1 c-", "input 12#10 g- c-"}));
    EXPECT_EQ(inner->enclosingLayer, 1);
}

// A group control that moves its objects right by its frame and is a shift only on even frames,
// kept in the control's own record as the real control keeps it.
class FrameGroupControl : public TestGroupControl {
public:
    FrameGroupControl() : TestGroupControl("group", nullptr) {}
    void controlVideo(Effect::EffectContext& context) override {
        world = Render::translationMatrix(static_cast<float>(context.frame), 0, 0);
        translationOnly = context.frame % 2 == 0;
        if (onControl) onControl(context.frame);
    }
    std::function<void(int)> onControl;
};

// A camera control whose view moves right by its frame, written by its first call of a frame.
class FrameCameraControl : public TestCameraControl {
public:
    FrameCameraControl() : TestCameraControl("camera", nullptr) {}
    void controlVideo(Effect::EffectContext& context) override {
        if (context.transform.cameraControl) return; // the second call, after the objects
        viewProjection = Render::translationMatrix(static_cast<float>(context.frame), 0, 0);
        if (onControl) onControl(context.frame);
    }
    std::function<void(int)> onControl;
};

// A source whose preparation on the coordinating thread can be held up.
class HeldSource : public TestEffect {
public:
    HeldSource() : TestEffect("図形", Effect::EffectRole::Input, Effect::EffectMedia::Video, "source", nullptr) {}
    void prefetchVideo(Effect::EffectContext& context) override {
        if (onPrefetch) onPrefetch(context.frame);
    }
    std::function<void(int)> onPrefetch;
};

// An output that notes, per frame, where its controls place it: the world's and the view's shift
// and whether its group makes a shift only.
class ControlPlacedOutput : public TestEffect {
public:
    struct Placed {
        float world = 0, view = 0;
        bool shiftOnly = false;
        bool operator==(const Placed&) const = default;
    };
    ControlPlacedOutput()
        : TestEffect("標準描画", Effect::EffectRole::Output, Effect::EffectMedia::Video, "o", nullptr) {}
    void outputVideo(Effect::EffectContext& context, Media::RenderBuffer&, Media::ResourceBuffer&) override {
        const auto* group = Render::findGroupControlState(context.transform.groupControl.get());
        const Placed seen{Render::getObjectWorldMatrix(context.transform)[12],
                          Render::getViewProjectionMatrix(context.transform)[12], group && group->translationOnly};
        std::lock_guard lock(mutex);
        placed[context.frame] = seen;
    }
    std::mutex mutex;
    std::map<int, Placed> placed;
};

class TwoWalks : public VideoSection {
protected:
    // Frame 0 on this fixture's worker and frame 1 on another at once: frame 0's control runs,
    // then frame 1's, and only then is frame 0's object placed, when the control's record holds
    // what frame 1 wrote. onControl is the control's hook; the object is on layer 2.
    std::map<int, ControlPlacedOutput::Placed> render(std::function<void(int)>& onControl) {
        auto held = std::make_shared<HeldSource>();
        auto placedOutput = std::make_shared<ControlPlacedOutput>();
        built.add(2, {held, placedOutput});
        std::latch firstControlRan(1), secondControlRan(1);
        onControl = [&](int frame) { (frame == 0 ? firstControlRan : secondControlRan).count_down(); };
        held->onPrefetch = [&](int frame) {
            if (frame == 0) secondControlRan.wait();
        };
        std::thread preview([&] { VideoSection::render(0); });
        firstControlRan.wait();
        Render::RenderWorkerBase other{"TestRenderVideo2", "TestRenderObjectVideo2", 8};
        Render::VideoWorkerState otherState;
        Render::VideoSectionRequest request;
        request.scene = &built.scene;
        request.frame = 1;
        request.target = std::make_shared<Media::RenderBuffer>();
        request.cache = std::make_shared<Render::ResourceCache>(1000000);
        {
            Render::ObjectTasksDone done(other.objectThread());
            Render::VideoRenderSection section(other, otherState, request);
        }
        preview.join();
        onControl = nullptr;
        return placedOutput->placed;
    }
};

TEST_F(TwoWalks, EachPlacesWithItsOwnGroupControl) {
    auto group = std::make_shared<FrameGroupControl>();
    control(1, group, 0);
    const auto placed = render(group->onControl);
    EXPECT_EQ(placed.at(0).world, 0.0f);
    EXPECT_TRUE(placed.at(0).shiftOnly);
    EXPECT_EQ(placed.at(1).world, 1.0f);
    EXPECT_FALSE(placed.at(1).shiftOnly);
}

// Many workers rendering frames of one scene at once, nothing ordering them: every frame's object
// is placed by what its own frame's group control and camera wrote. (Run under ThreadSanitizer,
// the records written by one worker and read by another show as races.)
TEST_F(VideoSection, ManyWorkersRenderingOneSceneAtOncePlaceByTheirOwnFrames) {
    auto camera = std::make_shared<FrameCameraControl>();
    control(1, camera, 0);
    auto group = std::make_shared<FrameGroupControl>();
    control(2, group, 0);
    auto placedOutput = std::make_shared<ControlPlacedOutput>();
    built.add(3, {std::make_shared<HeldSource>(), placedOutput});
    constexpr int workers = 4, framesEach = 12;
    std::vector<std::thread> renders;
    for (int w = 0; w < workers; ++w)
        renders.emplace_back([&, w] {
            Render::RenderWorkerBase worker{"TestRenderVideo" + std::to_string(w),
                                            "TestRenderObjectVideo" + std::to_string(w), 8};
            Render::VideoWorkerState state;
            for (int k = 0; k < framesEach; ++k) {
                Render::VideoSectionRequest request;
                request.scene = &built.scene;
                request.frame = k * workers + w;
                request.target = std::make_shared<Media::RenderBuffer>();
                request.cache = std::make_shared<Render::ResourceCache>(1000000);
                Render::ObjectTasksDone done(worker.objectThread());
                Render::VideoRenderSection section(worker, state, request);
            }
        });
    for (auto& render : renders) render.join();
    ASSERT_EQ(placedOutput->placed.size(), static_cast<std::size_t>(workers * framesEach));
    for (const auto& [frame, seen] : placedOutput->placed) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(seen.world, static_cast<float>(frame));
        EXPECT_EQ(seen.view, static_cast<float>(frame));
        EXPECT_EQ(seen.shiftOnly, frame % 2 == 0);
    }
}

TEST_F(TwoWalks, EachPlacesWithItsOwnCamera) {
    auto camera = std::make_shared<FrameCameraControl>();
    control(1, camera, 0);
    const auto placed = render(camera->onControl);
    EXPECT_EQ(placed.at(0).view, 0.0f);
    EXPECT_EQ(placed.at(1).view, 1.0f);
}

TEST_F(VideoSection, TheCameraBatchDrawsOpaqueObjectsByDepthThenTranslucentThenUncamera) {
    auto camera = std::make_shared<TestCameraControl>("camera", &log);
    auto cameraObject = control(1, camera, 0);
    const auto placed = [&](int layer, float z, float alpha, int blend) {
        auto out = output(std::to_string(layer) + ".out", &log);
        out->outputView.z = z;
        out->outputView.alpha = alpha;
        out->outputView.blendMode = blend;
        out->outputView.cameraControl = cameraObject;
        return built.add(layer, {source(std::to_string(layer), &log), out});
    };
    placed(2, 10, 1, 0);
    placed(3, 100, 0.5f, 0); // translucent: after every opaque object
    placed(4, 50, 1, 0);
    built.add(5, {source("5", &log), basicOutput("5.out", &log)});
    placed(6, 80, 1, 0)->camera = false;
    placed(7, 50, 1, 0); // the depth of layer 4: after it
    placed(8, 200, 1, 3); // blend mode other than normal
    render();
    EXPECT_EQ(inputs(),
              (Calls{"control camera@1", "input 4#10 g- c1", "input 7#10 g- c1", "input 2#10 g- c1", "input 8#10 g- c1",
                     "input 3#10 g- c1", "control camera@1", "input 5#10 g- c-", "input 6#10 g- c-"}));
}

TEST_F(VideoSection, ThePreviousObjectImageFollowsTheDrawnObjects) {
    std::vector<bool> seen;
    const auto peek = [&](Effect::EffectContext&) { seen.push_back(state.previousImage != nullptr); };
    auto a = source("a", &log);
    auto b = source("b", &log);
    auto c = source("c", &log);
    auto d = source("d", &log);
    auto e = source("e", &log);
    a->onInput = b->onInput = c->onInput = d->onInput = e->onInput = peek;
    built.add(0, {a, output("a.out", &log)});
    built.add(1, {b, output("b.out", &log)});
    control(2,
            std::make_shared<TestEffect>("部分フィルタ", Effect::EffectRole::Control, Effect::EffectMedia::Video,
                                         "part", &log),
            0);
    built.add(3, {c, output("c.out", &log)});
    d->givesImage = false;
    built.add(4, {d, output("d.out", &log)});
    built.add(5, {e, output("e.out", &log)});
    render();
    // b sees a's image; the control drops it before c; d sees c's, gives no image and leaves none.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_FALSE(state.previousImage); // the section end drops it
}

} // namespace
