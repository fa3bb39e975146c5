// A frame starts transparent: its image, new or kept from an earlier frame, shows nothing of what
// was drawn on it before, wherever the frame's own objects leave it alone.
#include "effects/image_sources.h"
#include "effects/standard_outputs.h"
#include "media/image_buffer.h"
#include "media/resource/figure_list.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/render_stage.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Effect;
using PaintTest::Rgba;

class FrameFill : public FilterTest::GpuFilter {
protected:
    void SetUp() override {
        GpuFilter::SetUp();
        Resource::setSceneSizeSource([] { return std::optional<Resource::SceneSize>({320, 240}); });
    }
    void TearDown() override {
        Resource::setSceneSizeSource({});
        GpuFilter::TearDown();
    }
};

// Frames 0 and 2 are covered by a background, frames 1 and 3 hold a small square alone; one worker
// renders them in turn, so each frame may take the image the frame before it was drawn on (the
// frames are large enough for released images to be kept for the next).
TEST_F(FrameFill, AFrameShowsNothingOfTheFrameDrawnBeforeIt) {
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
