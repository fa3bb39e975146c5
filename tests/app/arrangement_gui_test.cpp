// The arrangement filters in the running program: an object drawn off screen, cut into pieces or
// repeated as separate objects renders the frame it renders whole.
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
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

namespace {

namespace X = TestSupport::X;

class ProgramArrangement : public X::DisplayTest {};

// A filter of the registry the start-up built, with its number and check items set.
std::shared_ptr<Effect::EffectBase> filter(const char* name,
                                           const std::vector<std::pair<std::string, double>>& values) {
    auto effect = Effect::EffectService::get().createEffect(name);
    for (const auto& [item, value] : values)
        for (auto* candidate : effect->items) {
            if (candidate->name != item) continue;
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate)) number->setPointValue(value, 0);
            if (auto* check = dynamic_cast<Effect::EffectItemCheck*>(candidate)) check->value = value != 0;
        }
    return effect;
}

// Frame 0 of a 64 x 48 scene with one object: a red 16 x 8 block, the filter when given, placed
// at (x, y) by the standard output.
std::shared_ptr<Media::ImageBuffer> renderObject(const std::shared_ptr<Effect::EffectBase>& extra, float x, float y) {
    auto& edit = System::Service<Edit::EditService>::get();
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        auto object = scene->findLayerObject(0, 0, Effect::EffectMedia::Video);
        if (!object) object = scene->addObject(0, 0, 59);
        auto output = std::make_shared<Effect::VideoOutput>();
        output->x.setPointValue(x, 0);
        output->y.setPointValue(y, 0);
        object->effects = {std::make_shared<PaintTest::ColourSource>(16, 8, PaintTest::Rgba{1, 0, 0, 1}), output};
        if (extra) object->effects.insert(object->effects.begin() + 1, extra);
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    Render::RenderInstance render;
    return PaintTest::renderFrame(render.renderService.video, Render::RenderTaskType::Output).image;
}

void expectSameFrame(const Media::ImageBuffer& seen, const Media::ImageBuffer& expected, const std::string& name) {
    int differing = 0;
    for (std::uint32_t y = 0; y < expected.height; ++y)
        for (std::uint32_t x = 0; x < expected.width; ++x) {
            const auto a = PaintTest::pixelAt(seen, x, y), b = PaintTest::pixelAt(expected, x, y);
            for (int c = 0; c < 4; ++c)
                if (std::abs(a[c] - b[c]) > 0.004f && differing++ < 5)
                    ADD_FAILURE() << name << " differs at (" << x << ", " << y << ") channel " << c;
        }
    EXPECT_EQ(differing, 0) << name;
}

TEST_F(ProgramArrangement, DividedRepeatedAndOffScreenObjectsRenderTheirWholeFrame) {
    TestSupport::InProcessProgram program;
    const auto whole = renderObject(nullptr, 5, -3);
    ASSERT_TRUE(whole);
    EXPECT_EQ(PaintTest::pixelAt(*whole, 32 + 5, 24 - 3)[0], 1.0f) << "the block is drawn";

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> values;
    };
    const Case cases[] = {
        {"オブジェクト分割", {{"横分割数", 3}, {"縦分割数", 2}}},
        {"画像ループ", {{"横回数", 1}, {"縦回数", 1}, {"個別オブジェクト", 1}}},
        {"オフスクリーン描画", {}},
    };
    for (const auto& c : cases) {
        const auto frame = renderObject(filter(c.name, c.values), 5, -3);
        ASSERT_TRUE(frame) << c.name;
        expectSameFrame(*frame, *whole, c.name);
    }

    // Three individual cells side by side: the block repeated left and right of its place.
    const auto cells = renderObject(filter("画像ループ", {{"横回数", 3}, {"個別オブジェクト", 1}}), 0, 0);
    ASSERT_TRUE(cells);
    for (int x : {9, 24, 39, 54}) EXPECT_EQ(PaintTest::pixelAt(*cells, x, 24)[0], 1.0f) << x;
    for (int x : {7, 56}) EXPECT_EQ(PaintTest::pixelAt(*cells, x, 24)[3], 0.0f) << x;
}

} // namespace
