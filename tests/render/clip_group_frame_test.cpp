// Whole frames rendered by the video worker on the GPU with painting effects, read back pixel by
// pixel: clip groups, and the clipping objects' tint in the preview.
#include "render/render_video_worker.h"
#include "tests/render/paint_effects.h"
#include "tests/render/render_doubles.h"

#include "foundation/ini_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace RenderTest;
using PaintTest::block;
using PaintTest::expectPixels;
using PaintTest::Probe;
using PaintTest::Rgba;
using Render::RenderTaskType;

constexpr Rgba blue{0, 0, 1, 1};
constexpr Rgba white{1, 1, 1, 1};
constexpr Rgba red{1, 0, 0, 1};
constexpr Rgba green{0, 1, 0, 1};

class ClipFrame : public RenderTestBase, public WorkerDocuments {
protected:
    void SetUp() override {
        RenderTestBase::SetUp();
        useDrawResources();
    }
    // A scene of 64 by 48 pixels with the sections the worker renders from. The sections refer to
    // the built scene, so they are declared after it, and the whole must outlive any worker made
    // from it.
    struct Scene {
        SceneBuilder built;
        TestSections sections{built.scene};
        Scene() {
            built.scene.width = 64;
            built.scene.height = 48;
        }
        void add(int layer, std::vector<std::shared_ptr<Effect::EffectBase>> chain) {
            built.add(layer, std::move(chain));
        }
        // The block is white, so a clipping object that was drawn by mistake would show against
        // the blue, red and green of the others.
        void clipping(int layer, int x, int y, std::uint32_t width, std::uint32_t height) {
            built.add(layer, block(x, y, width, height, white))->clipping = true;
        }
    };
    std::unique_ptr<Render::RenderVideoWorker> makeWorker(Scene& scene, int visibleClippingObject) {
        // Set before the worker is constructed, and each case makes its own worker, so the setting
        // holds from its first frame. The empty handler drops the exceptions handed to it, which
        // lets a test render a failing frame.
        mainIni.getOrCreateValue("Render.video", "VisibleClippingObject").text = std::to_string(visibleClippingObject);
        return std::make_unique<Render::RenderVideoWorker>(
            scene.sections, mainIni, systemDocument, style,
            Render::RenderWorkerBase::Seams{{}, [](std::exception_ptr) {}});
    }

    System::IniFile mainIni;
};

// Blue backdrop, a white clipping rectangle, red clipped to it, then green drawn whole.
TEST_F(ClipFrame, TheClipGroupKeepsItsObjectsInsideTheClippingShapeAndThePreviewTintsIt) {
    Scene scene;
    scene.add(0, block(0, 0, 64, 48, blue));
    scene.clipping(1, 16, 12, 32, 24);
    scene.add(2, block(0, 0, 64, 48, red));
    scene.add(3, block(0, 0, 8, 8, green));
    // With alpha a = 128/255 the tint adds (a, 0, a) to red scaled by 1 - a: red comes to a + (1 -
    // a) = 1 and blue to a.
    const Rgba tinted{1, 0, 128.0f / 255.0f, 1}; // red under (1, 0, 1) at alpha 0x80, premultiplied over
    struct Case {
        const char* name;
        RenderTaskType type;
        int visible;
        Rgba inside;
    };
    // The setting is on for output and playback as well, to show that the tint belongs to the
    // preview alone.
    const Case cases[] = {
        {"output", RenderTaskType::Output, 1, red},
        {"preview, clipping objects shown", RenderTaskType::Preview, 1, tinted},
        {"preview, clipping objects hidden", RenderTaskType::Preview, 0, red},
        {"playback", RenderTaskType::Playback, 1, red},
    };
    for (const auto& c : cases) {
        auto worker = makeWorker(scene, c.visible);
        // The rectangle covers x 16 to 47 and y 12 to 35. The probes take its first and last pixel
        // and the ones just outside, so a shape off by one pixel fails. Green at (2, 2) lies
        // outside the shape and shows that the group ended before layer 3.
        expectPixels(PaintTest::renderFrame(*worker, c.type),
                     {{32, 24, c.inside},
                      {16, 12, c.inside},
                      {47, 35, c.inside},
                      {15, 12, blue},
                      {48, 36, blue},
                      {60, 44, blue},
                      {2, 2, green}},
                     c.name);
    }
}

TEST_F(ClipFrame, AClipGroupEndsAtTheFirstObjectAfterItsClippingObjectsOrAtTheReachOfAControl) {
    // What a pixel holds when nothing was drawn there, as these scenes have no backdrop where it
    // is expected.
    constexpr Rgba none{0, 0, 0, 0};
    struct Case {
        const char* name;
        std::function<void(Scene&)> build;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"a clipping object with nothing after it leaves the frame as it was",
         [](Scene& s) {
             // The clipping object has nothing to clip and is not drawn itself, so the middle
             // stays blue instead of turning white.
             s.add(0, block(0, 0, 64, 48, blue));
             s.clipping(1, 16, 12, 32, 24);
         },
         {{32, 24, blue}, {2, 2, blue}}},
        {"two clipping objects clip together",
         [](Scene& s) {
             // The two squares lie in opposite corners and do not overlap. Red in both means that
             // the shapes are joined; an intersection would leave nothing.
             s.clipping(0, 0, 0, 8, 8);
             s.clipping(1, 56, 40, 8, 8);
             s.add(2, block(0, 0, 64, 48, red));
         },
         {{2, 2, red}, {60, 44, red}, {32, 24, none}}},
        {"a group control after the clipping object keeps its whole reach in the group",
         [](Scene& s) {
             s.clipping(0, 0, 0, 8, 8);
             auto group = groupControl("group", nullptr);
             // Counted from the control on layer 1, a range of 2 reaches layers 2 and 3. Layer 2
             // is empty, and the group still has to last until layer 3.
             group->layerRange.value = 2;
             s.add(1, {group});
             s.add(3, block(0, 0, 64, 48, red)); // within the group's reach: clipped
             s.add(4, block(32, 0, 32, 48, green)); // beyond it: drawn whole
         },
         {{2, 2, red}, {20, 20, none}, {40, 20, green}}},
        {"a clipping object after the group's end opens a new group",
         [](Scene& s) {
             // Red is kept to the first corner and green to the second. If the first group stayed
             // open, green would cover the red at (2, 2).
             s.clipping(0, 0, 0, 8, 8);
             s.add(1, block(0, 0, 64, 48, red));
             s.clipping(2, 56, 40, 8, 8);
             s.add(3, block(0, 0, 64, 48, green));
         },
         {{2, 2, red}, {60, 44, green}, {32, 24, none}}},
    };
    for (const auto& c : cases) {
        // A new scene for each case, since build adds to the layers it is given.
        Scene scene;
        c.build(scene);
        auto worker = makeWorker(scene, 1);
        expectPixels(PaintTest::renderFrame(*worker, RenderTaskType::Output), c.probes, c.name);
    }
}

TEST_F(ClipFrame, AFrameThatFailsInsideAClipGroupLeavesTheNextFrameWhole) {
    Scene scene;
    scene.add(0, block(0, 0, 64, 48, blue));
    scene.clipping(1, 16, 12, 32, 24);
    auto failing = source("fails", nullptr);
    // The failure comes after the clipping object has opened its group, so the frame ends with the
    // group still open.
    failing->throwsInPrefetch = true;
    scene.add(2, {failing, output("fails.out", nullptr)});
    auto worker = makeWorker(scene, 1);
    // The clip group's tasks are queued when the section ends early: they keep its images alive.
    EXPECT_FALSE(PaintTest::renderFrame(*worker, RenderTaskType::Output).image);
    failing->throwsInPrefetch = false;
    // The same worker renders again, now with a source that neither throws nor gives an image.
    // Only the backdrop is left to see, so anything kept from the failed group would show in the
    // middle.
    failing->givesImage = false;
    expectPixels(PaintTest::renderFrame(*worker, RenderTaskType::Output), {{32, 24, blue}, {2, 2, blue}},
                 "after the failure");
}

TEST_F(ClipFrame, OnlyPreviewsGatherAnchorsAndEachFrameStartsWithAnEmptyList) {
    Scene scene;
    scene.add(0, block(0, 0, 64, 48, blue));
    scene.add(1, block(0, 0, 8, 8, green));
    auto worker = makeWorker(scene, 1);
    // One anchor per drawn object, the same number again: the list was cleared in between.
    EXPECT_EQ(PaintTest::renderFrame(*worker, RenderTaskType::Preview).anchors, 2u);
    EXPECT_EQ(PaintTest::renderFrame(*worker, RenderTaskType::Preview).anchors, 2u);
    // Rendered after two previews by the same worker: zero means that the previews' anchors were
    // dropped and that no new ones were gathered.
    EXPECT_EQ(PaintTest::renderFrame(*worker, RenderTaskType::Output).anchors, 0u);
    EXPECT_EQ(PaintTest::renderFrame(*worker, RenderTaskType::Playback).anchors, 0u);
}

} // namespace
