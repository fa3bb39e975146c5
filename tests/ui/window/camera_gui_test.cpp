// The camera control through the editor's own start-up: the objects after it are drawn through its
// view, and a preview frame carries its view button and camera anchor.
#include "effect/anchor_list.h"
#include "effects/camera_control.h"
#include "effects/standard_outputs.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/render/paint_effects.h"
#include "tests/ui/window/in_process_program.h"
#include "tests/ui/window/x_display.h"

#include <gtest/gtest.h>

#include <future>

namespace {

namespace X = TestSupport::X;

// Needs an X display, which is opened once for the whole suite; its result is kept in a static so
// that each test can check it.
class ProgramCamera : public ::testing::Test {
protected:
    static void SetUpTestSuite() { displayOpen = X::open(); }
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so no program is started
        // without a display.
        if (!displayOpen) GTEST_SKIP() << "no display";
    }
    static inline bool displayOpen = false;
};

struct Preview {
    std::shared_ptr<Media::ImageBuffer> image;
    std::vector<std::pair<int, int>> anchors; // kind, index
    std::vector<std::uint32_t> cameraFlags;
};

// Renders frame 0 as a preview and hands back what the callback saw. The callback works on locals
// of this function by reference, so the function must not return before it has run: get() holds it
// until the promise is set.
Preview renderPreview(Render::RenderVideoWorker& worker) {
    std::promise<Preview> rendered;
    auto result = rendered.get_future();
    worker.requestRenderingFrame(Render::RenderTaskType::Preview, 0,
                                 [&](int, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors) {
                                     // The pixels are read inside the callback, while the buffer
                                     // it was handed is at hand.
                                     Preview preview{PaintTest::readFrame(buffer), {}, {}};
                                     for (const auto& item : anchors) {
                                         preview.anchors.emplace_back(item.kind, item.index);
                                         if (item.kind == Anchor::Kind::CameraView)
                                             preview.cameraFlags.push_back(item.flags);
                                     }
                                     rendered.set_value(std::move(preview));
                                 });
    worker.coordinatingThread().waitTasks();
    return result.get();
}

// Renders the same block twice and changes nothing but the camera's z in between, so any
// difference between the two pictures comes from the camera.
TEST_F(ProgramCamera, ObjectsUnderTheDefaultCameraKeepTheirPlaceAndAWiderViewShrinksThem) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    std::shared_ptr<Effect::CameraControl> camera;
    {
        Edit::UpdateSection section;
        // All changes to the scene and its objects are made between begin and end of an update
        // section, and the section is closed before a frame is asked for.
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        // A 64 x 48 scene has its centre at pixel 32, 24; the pixel positions expected below are
        // counted from there.
        scene->width = 64;
        scene->height = 48;
        // The control sits on layer 0 and the block on layer 1, both over frames 0 to 59, so the
        // camera comes before the object it is to act on and both are present at frame 0.
        auto control = scene->createObject("カメラ制御", 0, 0, 59);
        ASSERT_TRUE(control);
        camera = std::dynamic_pointer_cast<Effect::CameraControl>(control->effects.front());
        ASSERT_TRUE(camera);
        auto output = std::make_shared<Effect::VideoOutput>();
        auto object = scene->addObject(1, 0, 59);
        object->effects = {std::make_shared<PaintTest::ColourSource>(8, 8, PaintTest::Rgba{1, 0, 0, 1}), output};
        // With x at 10 the block's centre is 32 + 10 = 42, so its 8 pixels cover columns 38 to 45
        // and rows 20 to 27. The checks take two opposite corners and the pixels just outside
        // them.
        output->x.setPointValue(10, 0);
        scene->flushLayers();
        scene->focusObject = control;
        edit.endUpdateSection(section);
    }

    Render::RenderInstance render;
    auto preview = renderPreview(render.renderService.video);
    // Eye 1024 in front, viewing distance 1024: an 8 x 8 block 10 pixels right of the centre.
    PaintTest::expectPixels({preview.image, 0},
                            {{38, 20, {1, 0, 0, 1}},
                             {45, 27, {1, 0, 0, 1}},
                             {37, 20, {0, 0, 0, 0}},
                             {46, 27, {0, 0, 0, 0}},
                             {41, 19, {0, 0, 0, 0}}},
                            "default camera");
    // Looks for kind and index together; an anchor of the right kind with another index does not
    // count.
    const auto has = [&](int kind, int index) {
        return std::find(preview.anchors.begin(), preview.anchors.end(), std::make_pair(kind, index)) !=
               preview.anchors.end();
    };
    EXPECT_TRUE(has(Anchor::Kind::Handler, Anchor::cameraViewIndex));
    // The preview shows the object's first frame: the anchor stands for its first point.
    EXPECT_TRUE(has(Anchor::Kind::CameraView, 0));
    // Comparing the whole list also proves that the frame carries exactly one camera view anchor.
    EXPECT_EQ(preview.cameraFlags, (std::vector<std::uint32_t>{0x40000000u}));

    // Twice as far back: half the size, half as far from the centre.
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        // The scale becomes 1024 / 2048 = 1/2: the block is 4 pixels wide and its centre lies at
        // 32 + 5 = 37, which gives columns 35 to 38 and rows 22 to 25.
        camera->z.setPointValue(-2048, 0);
        edit.endUpdateSection(section);
    }
    preview = renderPreview(render.renderService.video);
    PaintTest::expectPixels({preview.image, 0},
                            {{35, 22, {1, 0, 0, 1}},
                             {38, 25, {1, 0, 0, 1}},
                             {34, 22, {0, 0, 0, 0}},
                             {39, 25, {0, 0, 0, 0}},
                             {36, 21, {0, 0, 0, 0}}},
                            "camera twice as far");
}

} // namespace
