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

#include <chrono>
#include <future>

namespace {

namespace X = TestSupport::X;
using PaintTest::block;
using PaintTest::Rgba;
using Render::RenderTaskType;

class RenderFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { displayOpen = X::open(); }
    void SetUp() override {
        if (!displayOpen) GTEST_SKIP() << "no display";
    }

    struct Frame {
        std::shared_ptr<Media::ImageBuffer> image;
        std::size_t anchors = 0;
    };
    // Asks the running render object for frame 0 and waits for its answer.
    static Frame request(RenderTaskType type) {
        Render::RenderInstance render;
        std::promise<Frame> rendered;
        auto result = rendered.get_future();
        render.renderService.video.requestRenderingFrame(
            type, 0, [&](int, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors) {
                rendered.set_value({PaintTest::readFrame(buffer), anchors.size()});
            });
        render.renderService.video.coordinatingThread().waitTasks();
        if (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {};
        return result.get();
    }
    static void expectPixel(const Frame& frame, int x, int y, Rgba expected) {
        ASSERT_TRUE(frame.image);
        const auto seen = PaintTest::pixelAt(*frame.image, x, y);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(seen[c], expected[c], 0.004f) << "(" << x << ", " << y << ") " << c;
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

    const Frame output = request(RenderTaskType::Output);
    expectPixel(output, 32, 24, {1, 0, 0, 1});
    expectPixel(output, 2, 2, {0, 0, 1, 1});
    EXPECT_EQ(output.anchors, 0u);

    // The preview tints the clipping object with the default style's "ClippingObjectMask"
    // (ff00ff80) and gathers the anchors of the two drawn objects and the clipping object.
    const Frame preview = request(RenderTaskType::Preview);
    expectPixel(preview, 32, 24, {1, 0, 128.0f / 255.0f, 1});
    expectPixel(preview, 2, 2, {0, 0, 1, 1});
    EXPECT_EQ(preview.anchors, 3u);

    // The read sections are closed: an edit opens.
    Edit::UpdateSection after;
    edit.beginUpdateSection(after);
    edit.endUpdateSection(after);
}

} // namespace
