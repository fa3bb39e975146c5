// A background figure over the whole frame is put there by clearing the frame to its colour when
// nothing else would change a pixel: whole frames rendered with it match, byte for byte, those of
// the same figure drawn and composited the long way, and any placement, opacity, blend or filter
// that does change pixels still composites. A frame whose image was drawn on before starts
// transparent all the same.
#include "effects/image_sources.h"
#include "effects/standard_outputs.h"
#include "foundation/ini_file.h"
#include "media/image_buffer.h"
#include "media/resource/figure_list.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/render_stage.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Effect;
using PaintTest::Rgba;

// The same figure source, never offering its colour: the frame always gets the drawn image.
class DrawnFigure : public FigureLoad {
public:
    bool solidFrameFill(EffectContext&, float[4]) override { return false; }
};

// A fresh worker for every frame, so that no frame leans on an earlier one.
struct FillStage : RenderStageTest::Stage {
    FillStage() : RenderStageTest::Stage(64, 48) {}
    std::shared_ptr<Media::ImageBuffer> frame() {
        newWorker();
        return render(0).image;
    }
};

using RenderStageTest::sameBytes;

class FrameFill : public FilterTest::SceneGpuFilter {
protected:
    struct Setting {
        const char* item;
        double value;
    };
    // Red over the whole frame on layer 0, the background figure with the output settings on
    // layer 1, and a filter between them when named.
    std::shared_ptr<Media::ImageBuffer> render(std::shared_ptr<FigureLoad> figure, const std::vector<Setting>& settings,
                                               const char* filter) {
        FillStage stage;
        stage.add(0, PaintTest::block(0, 0, 64, 48, {1, 0, 0, 1}));
        figure->figure.fromString("背景");
        figure->color.red = 0x20;
        figure->color.green = 0x30;
        figure->color.blue = 0x40;
        std::vector<std::shared_ptr<EffectBase>> chain{figure};
        if (filter) chain.push_back(create<EffectBase>(filter));
        auto output = create<VideoOutput>("標準描画");
        for (const auto& setting : settings) set(*output, setting.item, setting.value);
        chain.push_back(output);
        stage.add(1, std::move(chain));
        return stage.frame();
    }
};

TEST_F(FrameFill, TheClearedBackgroundMatchesTheDrawnOneAndOtherSettingsStillComposite) {
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        const char* filter = nullptr;
    };
    const Case cases[] = {
        {"plain", {}},
        {"half opacity", {{"透明度", 50}}},
        {"add blend", {{"合成モード", 1}}},
        {"moved", {{"X", 10}, {"Y", -3}}},
        {"half size", {{"拡大率", 50}}},
        {"turned", {{"Z軸回転", 30}}},
        {"filtered", {}, "色調補正"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fast = render(create<FigureLoad>("図形"), c.settings, c.filter);
        const auto drawn = render(std::make_shared<DrawnFigure>(), c.settings, c.filter);
        ASSERT_TRUE(fast);
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(sameBytes(*fast, *drawn));
        // The red beneath shows wherever the figure is not opaque over it.
        const Rgba corner = PaintTest::pixelAt(*fast, 0, 0);
        if (c.settings.empty() && !c.filter) {
            EXPECT_NEAR(corner[0], 0x20 / 255.0f, 1e-3f);
            EXPECT_NEAR(corner[2], 0x40 / 255.0f, 1e-3f);
            EXPECT_EQ(corner[3], 1.0f);
        }
    }
}

// Frames 0 and 2 are covered by a background, frames 1 and 3 hold a small square alone; one worker
// renders them in turn, so each frame may take the image the frame before it was drawn on (the
// frames are large enough for released images to be kept for the next).
TEST_F(FrameFill, AFrameShowsNothingOfTheFrameDrawnBeforeIt) {
    Resource::setSceneSizeSource([] { return std::optional<Resource::SceneSize>({320, 240}); });
    RenderStageTest::Stage stage(320, 240);
    for (const int number : {0, 2}) {
        auto figure = create<FigureLoad>("図形");
        figure->figure.fromString("背景");
        stage.add(0, {figure, create<VideoOutput>("標準描画")}, number, number);
    }
    // A square in the middle, drawn over what the frame holds.
    auto square = create<FigureLoad>("図形");
    square->figure.fromString("四角形");
    set(*square, "サイズ", 10);
    stage.add(1, {square, create<VideoOutput>("標準描画")}, 0, 3);
    for (const int number : {0, 1, 2, 3}) {
        SCOPED_TRACE(number);
        const auto frame = stage.render(number).image;
        ASSERT_TRUE(frame);
        EXPECT_EQ(PaintTest::pixelAt(*frame, 160, 120), (Rgba{1, 1, 1, 1}));
        const Rgba corner = PaintTest::pixelAt(*frame, 3, 2);
        if (number % 2 == 0)
            EXPECT_EQ(corner, (Rgba{1, 1, 1, 1}));
        else
            EXPECT_EQ(corner, (Rgba{0, 0, 0, 0}));
    }
}

} // namespace
