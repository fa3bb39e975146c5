// Frames rendered by the render object that the editor's own start-up builds, of the edit service's
// current scene, as the preview and file output ask for them.
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/render/paint_effects.h"
#include "tests/ui/window/in_process_program.h"
#include "tests/ui/window/x_display.h"

#include <gtest/gtest.h>

namespace {

namespace X = TestSupport::X;
using PaintTest::block;
using Render::RenderTaskType;

class RenderFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { displayOpen = X::open(); }
    void SetUp() override {
        if (!displayOpen) GTEST_SKIP() << "no display";
    }

    static inline bool displayOpen = false;
};

TEST_F(RenderFrame, TheRunningProgramRendersItsCurrentSceneWithClipGroups) {
    TestSupport::InProcessProgram program;
    ASSERT_TRUE(Render::RenderService::exists());
    auto& edit = System::Service<Edit::EditService>::get();
    {
        // The scene is made as an edit would make it, while the render object runs.
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        scene->addObject(0, 0, 59)->effects = block(0, 0, 64, 48, {0, 0, 1, 1});
        auto clipping = scene->addObject(1, 0, 59);
        clipping->effects = block(16, 12, 32, 24, {1, 1, 1, 1});
        clipping->clipping = true;
        scene->addObject(2, 0, 59)->effects = block(0, 0, 64, 48, {1, 0, 0, 1});
        scene->flushLayers();
        edit.endUpdateSection(section);
    }

    Render::RenderInstance render;
    auto& worker = render.renderService.video;
    const auto output = PaintTest::renderFrame(worker, RenderTaskType::Output);
    PaintTest::expectPixels(output, {{32, 24, {1, 0, 0, 1}}, {2, 2, {0, 0, 1, 1}}}, "output");
    EXPECT_EQ(output.anchors, 0u);

    // The preview tints the clipping object with the default style's "ClippingObjectMask"
    // (ff00ff80) and gathers the anchors of the two drawn objects and the clipping object.
    const auto preview = PaintTest::renderFrame(worker, RenderTaskType::Preview);
    PaintTest::expectPixels(preview, {{32, 24, {1, 0, 128.0f / 255.0f, 1}}, {2, 2, {0, 0, 1, 1}}}, "preview");
    EXPECT_EQ(preview.anchors, 3u);

    // The read sections are closed: an edit opens.
    Edit::UpdateSection after;
    edit.beginUpdateSection(after);
    edit.endUpdateSection(after);
}

} // namespace
