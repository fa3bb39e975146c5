// The standard output through the editor's own start-up: a preview frame draws the object where
// its items place it and gathers its anchors, and a drag on its frame moves it.
#include "effect/anchor_list.h"
#include "effects/standard_outputs.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

namespace {

namespace X = TestSupport::X;

class OutputAnchors : public X::DisplayTest {};

struct Preview {
    std::shared_ptr<Media::ImageBuffer> image;
    std::vector<int> kinds;
    std::vector<Anchor::AnchorItem> frames; // the kind-9 anchors, moved out of the list
};

Preview renderPreview(Render::RenderVideoWorker& worker) {
    Preview preview;
    preview.image =
        PaintTest::renderFrame(worker, Render::RenderTaskType::Preview, 0, [&](Anchor::AnchorList& anchors) {
            for (auto& item : anchors) {
                preview.kinds.push_back(item.kind);
                if (item.kind == Anchor::Kind::Rect) preview.frames.push_back(std::move(item));
            }
        }).image;
    return preview;
}

TEST_F(OutputAnchors, TheOutputDrawsThePlacedObjectAndItsFrameAnchorMovesIt) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    auto output = std::make_shared<Effect::VideoOutput>();
    std::shared_ptr<Edit::Object> object;
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        object = scene->addObject(0, 0, 59);
        object->effects = {std::make_shared<PaintTest::ColourSource>(8, 8, PaintTest::Rgba{1, 0, 0, 1}), output};
        output->x.setPointValue(10, 0);
        scene->flushLayers();
        scene->focusObject = object;
        edit.endUpdateSection(section);
    }

    Render::RenderInstance render;
    const auto preview = renderPreview(render.renderService.video);
    // An 8 x 8 block centred 10 pixels right of the frame's centre: x 38 to 45, y 20 to 27.
    PaintTest::expectPixels({preview.image, 0},
                            {{38, 20, {1, 0, 0, 1}},
                             {45, 27, {1, 0, 0, 1}},
                             {37, 20, {0, 0, 0, 0}},
                             {46, 27, {0, 0, 0, 0}},
                             {41, 19, {0, 0, 0, 0}}},
                            "preview");
    // The object's frame, its centre mark and the four corners of the focused object.
    ASSERT_EQ(preview.frames.size(), 1u);
    const auto& frame = preview.frames[0];
    EXPECT_EQ(frame.object, object);
    EXPECT_EQ(frame.index, Anchor::wholeObjectIndex);
    EXPECT_EQ(frame.flags, 0x6018000u);
    EXPECT_EQ(std::count(preview.kinds.begin(), preview.kinds.end(), Anchor::Kind::Corner), 4);

    // The preview shows the 64 x 48 frame at its size: five pixels of the mouse move X by five.
    Anchor::AnchorViewState view;
    view.right = 64;
    view.bottom = 48;
    Anchor::AnchorEvent drag(frame, Anchor::EventType::Drag, &view);
    drag.facts = Render::effectFacts();
    drag.totalX = 5;
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        drag.section = &section;
        EXPECT_TRUE(output->anchorEvent(drag));
        edit.endUpdateSection(section);
    }
    EXPECT_NEAR(output->x.getPointValue(0), 15, 1e-3);
}

} // namespace
