// Frames rendered by the render object that the editor's own start-up builds, of the edit service's
// current scene, as the preview and file output ask for them; with the registry's own filters.
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

namespace {

namespace X = TestSupport::X;
using PaintTest::block;
using Render::RenderTaskType;

class RenderFrame : public X::DisplayTest {};

// A filter of the registry the start-up built, with one number item set.
std::shared_ptr<Effect::EffectBase> filter(const char* name, const std::string& item, double value) {
    auto effect = Effect::EffectService::get().createEffect(name);
    for (auto* candidate : effect->items)
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate); number && number->name == item)
            number->setPointValue(value, 0);
    return effect;
}

// Makes the current scene 64 x 48 holding one object with the effects, as an edit would.
void showOneObject(std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
    auto& edit = System::Service<Edit::EditService>::get();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    auto scene = edit.getCurrentScene();
    scene->width = 64;
    scene->height = 48;
    scene->addObject(0, 0, 59)->effects = std::move(effects);
    scene->flushLayers();
    edit.endUpdateSection(section);
}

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

TEST_F(RenderFrame, ACroppedAndBlurredBlockRendersThroughTheProgramsRenderObject) {
    TestSupport::InProcessProgram program;
    ASSERT_TRUE(Render::RenderService::exists());
    // A white 20 x 20 block, 5 columns cut from its left, then blurred by 2 (tent of two boxes of
    // radius 1), growing to 19 x 24 with its top-left corner drawn at (10, 10).
    auto effects = PaintTest::block(10, 10, 20, 20, {1, 1, 1, 1});
    effects.insert(effects.begin() + 1, filter("クリッピング", "左", 5));
    effects.insert(effects.begin() + 2, filter("ぼかし", "範囲", 2));
    showOneObject(std::move(effects));

    Render::RenderInstance render;
    const auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    const float edge = 6.0f / 9.0f, corner = 1.0f / 81.0f;
    PaintTest::expectPixels(frame,
                            {{20, 22, {1, 1, 1, 1}},
                             {12, 22, {edge, edge, edge, edge}},
                             {10, 10, {corner, corner, corner, corner}},
                             {28, 22, {corner * 9, corner * 9, corner * 9, corner * 9}},
                             {31, 22, {0, 0, 0, 0}},
                             {9, 22, {0, 0, 0, 0}}},
                            "output");
}

TEST_F(RenderFrame, AColourCorrectedBlockRendersThroughTheProgramsRenderObject) {
    TestSupport::InProcessProgram program;
    ASSERT_TRUE(Render::RenderService::exists());
    // A red block brightened by half: every channel plus 0.5, clipped.
    auto effects = PaintTest::block(10, 10, 20, 20, {1, 0, 0, 1});
    effects.insert(effects.begin() + 1, filter("色調補正", "明るさ", 150));
    showOneObject(std::move(effects));

    Render::RenderInstance render;
    const auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    PaintTest::expectPixels(frame, {{20, 20, {1, 0.5f, 0.5f, 1}}, {9, 20, {0, 0, 0, 0}}}, "output");
}

} // namespace
