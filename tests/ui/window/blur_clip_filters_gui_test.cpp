// The blur and clipping filters of the registry that the editor's own start-up builds, rendered by
// its render object inside an object's chain.
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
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
using Render::RenderTaskType;

class BlurClipFilters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { displayOpen = X::open(); }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the program is not started without
        // a display.
        if (!displayOpen) GTEST_SKIP() << "no display";
    }

    // Makes an effect by its name and sets one number item, found by its type and name. An item
    // name that matches nothing raises no error here; only the pixel checks would show it.
    static std::shared_ptr<Effect::EffectBase> filter(const char* name, const std::string& item, double value) {
        auto effect = Effect::EffectService::get().createEffect(name);
        for (auto* candidate : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate); number && number->name == item)
                number->setPointValue(value, 0);
        return effect;
    }

    static inline bool displayOpen = false;
};

TEST_F(BlurClipFilters, ACroppedAndBlurredBlockRendersThroughTheProgramsRenderObject) {
    TestSupport::InProcessProgram program;
    ASSERT_TRUE(Render::RenderService::exists());
    auto& edit = System::Service<Edit::EditService>::get();
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        // A white 20 x 20 block, 5 columns cut from its left, then blurred by 2 (tent of two boxes
        // of radius 1), growing to 19 x 24 with its top-left corner drawn at (10, 10).
        auto effects = PaintTest::block(10, 10, 20, 20, {1, 1, 1, 1});
        // The crop goes in ahead of the blur so that the cut edge is softened too: 20 - 5 leaves
        // 15 columns, and 2 more on each side make 19.
        effects.insert(effects.begin() + 1, filter("クリッピング", "左", 5));
        effects.insert(effects.begin() + 2, filter("ぼかし", "範囲", 2));
        scene->addObject(0, 0, 59)->effects = effects;
        scene->flushLayers();
        edit.endUpdateSection(section);
    }

    Render::RenderInstance render;
    const auto frame = PaintTest::renderFrame(render.renderService.video, RenderTaskType::Output);
    // Two boxes 3 wide give the weights 1, 2, 3, 2, 1 over 9. Column 12 is the third of the result
    // and gathers 1 + 2 + 3 = 6, hence 6/9. A corner has 1/9 across times 1/9 down = 1/81, and
    // column 28, the last one, has 1/9 = 9/81. Colour equals alpha in each probe because a white
    // pixel is premultiplied.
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

} // namespace
