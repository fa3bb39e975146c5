// The basic transform filters and the group control through the editor's own start-up: the
// objects after a group are drawn through its placement, and the filters of an object move and
// invert it in the frames the program's render object makes.
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
#include "effects/object_controls.h"
#include "effects/standard_outputs.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace X = TestSupport::X;
using Render::RenderTaskType;

class ProgramTransforms : public X::DisplayTest {};

// Fills the current scene of 64 x 48 pixels inside one edit section.
void buildScene(const std::function<void(Edit::Scene&)>& fill) {
    auto& edit = System::Service<Edit::EditService>::get();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    auto scene = edit.getCurrentScene();
    scene->width = 64;
    scene->height = 48;
    fill(*scene);
    scene->flushLayers();
    edit.endUpdateSection(section);
}

// A filter of the registry the start-up built, with its items set by name.
std::shared_ptr<Effect::EffectBase> filter(const char* name,
                                           std::initializer_list<std::pair<const char*, double>> values) {
    auto effect = Effect::EffectService::get().createEffect(name);
    for (const auto& [item, value] : values) {
        for (auto* candidate : effect->items) {
            if (candidate->name != item) continue;
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate)) number->setPointValue(value, 0);
            if (auto* check = dynamic_cast<Effect::EffectItemCheck*>(candidate)) check->value = value != 0;
        }
    }
    return effect;
}

// An 8 x 8 block of the colour with the filters between its source and its standard output.
std::vector<std::shared_ptr<Effect::EffectBase>> block(PaintTest::Rgba colour,
                                                       std::vector<std::shared_ptr<Effect::EffectBase>> filters) {
    std::vector<std::shared_ptr<Effect::EffectBase>> chain{std::make_shared<PaintTest::ColourSource>(8, 8, colour)};
    chain.insert(chain.end(), filters.begin(), filters.end());
    chain.push_back(std::make_shared<Effect::VideoOutput>());
    return chain;
}

TEST_F(ProgramTransforms, FiltersMoveAndInvertTheObjectInTheProgramsFrames) {
    TestSupport::InProcessProgram program;
    buildScene([&](Edit::Scene& sceneRef) {
        auto* scene = &sceneRef;
        // Black moved 10 right and 4 down, its luminance inverted: a white block at (38, 24).
        scene->addObject(0, 0, 59)->effects =
            block({0, 0, 0, 1}, {filter("座標", {{"X", 6}, {"Y", 4}}), filter("座標", {{"X", 4}}),
                                 filter("反転", {{"輝度反転", 1}})});
        // Grown by 2 on the left and the top, border repeated, then half transparent: a 10 x 10
        // block whose centre moves by half the growth.
        scene->addObject(1, 0, 59)->effects =
            block({0, 0, 1, 1}, {filter("領域拡張", {{"上", 2}, {"左", 2}, {"塗りつぶし", 1}}),
                                 filter("座標", {{"X", -16}, {"Y", -12}}), filter("透明度", {{"透明度", 50}})});
    });

    Render::RenderInstance render;
    const auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    PaintTest::expectPixels(frame,
                            {{38, 24, {1, 1, 1, 1}},
                             {45, 31, {1, 1, 1, 1}},
                             {37, 24, {0, 0, 0, 0}},
                             {46, 31, {0, 0, 0, 0}},
                             {38, 23, {0, 0, 0, 0}},
                             // 10 x 10 centred at (32 - 16, 24 - 12): x 11 .. 20, y 7 .. 16.
                             {11, 7, {0, 0, 0.5f, 0.5f}},
                             {20, 16, {0, 0, 0.5f, 0.5f}},
                             {10, 7, {0, 0, 0, 0}},
                             {21, 16, {0, 0, 0, 0}}},
                            "output");
}

TEST_F(ProgramTransforms, AGroupMovesAndScalesTheLayersBelowIt) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    std::shared_ptr<Effect::GroupControl> group;
    buildScene([&](Edit::Scene& sceneRef) {
        auto* scene = &sceneRef;
        auto control = scene->createObject("グループ制御", 0, 0, 59);
        ASSERT_TRUE(control);
        group = std::dynamic_pointer_cast<Effect::GroupControl>(control->effects.front());
        ASSERT_TRUE(group);
        group->x.setPointValue(10, 0);
        group->y.setPointValue(4, 0);
        scene->addObject(1, 0, 59)->effects = block({1, 0, 0, 1}, {});
    });

    Render::RenderInstance render;
    auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    // A shift only: the block 10 right and 4 down of the centre, whole pixels.
    PaintTest::expectPixels(frame,
                            {{38, 24, {1, 0, 0, 1}},
                             {45, 31, {1, 0, 0, 1}},
                             {37, 24, {0, 0, 0, 0}},
                             {46, 31, {0, 0, 0, 0}},
                             {38, 23, {0, 0, 0, 0}}},
                            "shifted");
    EXPECT_TRUE(group->translationOnly);

    // Twice the size around the group's position: 16 x 16 centred on (42, 28); the magnified
    // edge pixels are filtered, so the probes stay one pixel inside and outside.
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        group->zoom.setPointValue(200, 0);
        edit.endUpdateSection(section);
    }
    frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    PaintTest::expectPixels(frame,
                            {{35, 21, {1, 0, 0, 1}},
                             {48, 34, {1, 0, 0, 1}},
                             {32, 28, {0, 0, 0, 0}},
                             {51, 28, {0, 0, 0, 0}},
                             {42, 18, {0, 0, 0, 0}},
                             {42, 37, {0, 0, 0, 0}}},
                            "scaled");
    EXPECT_FALSE(group->translationOnly);
}

TEST_F(ProgramTransforms, APartialFilterFiltersTheFrameBeneathIt) {
    TestSupport::InProcessProgram program;
    buildScene([&](Edit::Scene& sceneRef) {
        auto* scene = &sceneRef;
        scene->addObject(0, 0, 59)->effects = block({1, 0, 0, 1}, {});
        // The default area is a circle of 100 pixels around the centre: the whole frame.
        auto control = scene->createObject("部分フィルタ", 1, 0, 59);
        ASSERT_TRUE(control);
        control->effects.push_back(filter("反転", {{"輝度反転", 1}}));
    });

    Render::RenderInstance render;
    const auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    // Red with its luminance inverted is (1.402, 0.402, 0.4015) unclamped; the frame holds it
    // within its range. What was transparent stays so.
    const auto seen = PaintTest::pixelAt(*frame.image, 32, 24);
    EXPECT_GT(seen[0], 0.99f);
    EXPECT_NEAR(seen[1], 0.402f, 0.004f);
    EXPECT_NEAR(seen[2], 0.4015f, 0.004f);
    PaintTest::expectPixels(frame, {{2, 2, {0, 0, 0, 0}}}, "outside the block");
}

TEST_F(ProgramTransforms, AMaskCutsTheObjectToItsFigure) {
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "kept inside");
        TestSupport::InProcessProgram program;
        buildScene([&](Edit::Scene& scene) {
            // A 40 x 40 red block at the centre (12..51, 4..43), masked by the default circle of
            // 20 pixels.
            scene.addObject(0, 0, 59)->effects = {
                std::make_shared<PaintTest::ColourSource>(40, 40, PaintTest::Rgba{1, 0, 0, 1}),
                filter("マスク", {{"サイズ", 20}, {"マスクの反転", inverted ? 1 : 0}}),
                std::make_shared<Effect::VideoOutput>(),
            };
        });
        Render::RenderInstance render;
        const auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
        const PaintTest::Rgba red{1, 0, 0, 1}, clear{0, 0, 0, 0};
        PaintTest::expectPixels(frame, {{32, 24, inverted ? clear : red}, {14, 6, inverted ? red : clear}}, "");
    }
}

TEST_F(ProgramTransforms, AParticleObjectDrawsItsFigureAtTheEmitter) {
    TestSupport::InProcessProgram program;
    std::shared_ptr<Edit::Object> particles;
    buildScene([&](Edit::Scene& sceneRef) {
        auto* scene = &sceneRef;
        particles = scene->createObject("パーティクル出力", 0, 0, 59);
        ASSERT_TRUE(particles);
        for (auto* item : particles->effects.front()->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item); number && item->name == "サイズ")
                number->setPointValue(10, 0);
    });
    ASSERT_EQ(particles->effects.size(), 2u);
    EXPECT_STREQ(particles->effects.front()->name, "図形");

    // At the object's first frame one particle, newly emitted at the emitter: the figure of 10
    // pixels at the frame centre.
    Render::RenderInstance render;
    const auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    EXPECT_GT(PaintTest::pixelAt(*frame.image, 32, 24)[3], 0.99f);
    PaintTest::expectPixels(frame, {{32, 16, {0, 0, 0, 0}}, {40, 24, {0, 0, 0, 0}}}, "beside the figure");
}

} // namespace
