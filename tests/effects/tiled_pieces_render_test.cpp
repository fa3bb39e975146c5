// The division's pieces and the image loop's cells that no later filter changes are drawn straight
// from the cut (or the one tile) without a copy each: whole frames rendered that way match, byte
// for byte, those in which a filter that changes nothing stands after the arrangement filter and
// so sends every piece through the one-by-one path, under any placement, opacity or blend.
#include "effects/arrangement_filters.h"
#include "effects/standard_outputs.h"
#include "media/image_buffer.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/render_stage.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the test programs compile their files in unity batches.
namespace PieceDrawTest {

using namespace Effect;

// A picture whose every texel differs from its neighbours, partly transparent, so that a piece read
// past its edge or filtered differently shows.
class PatternSource : public EffectBase {
public:
    PatternSource(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
        name = "図形";
        role = EffectRole::Input;
        media = EffectMedia::Video;
    }
    ImageHandle inputVideo(EffectContext&) override {
        const MediaTest::FloatImage image(static_cast<int>(width_), static_cast<int>(height_), [](int x, int y) {
            const float a = ((x + 2 * y) % 5) / 4.0f;
            return FilterTest::Rgba{a * ((x * 7) % 11) / 10.0f, a * ((y * 5) % 7) / 6.0f, a * 0.5f, a};
        });
        return image.upload();
    }

private:
    std::uint32_t width_, height_;
};

// A later filter that changes nothing: its presence alone sends every piece through the filters.
class PassFilter : public EffectBase {
public:
    PassFilter() {
        name = "pass";
        role = EffectRole::Filter;
        media = EffectMedia::Video;
    }
    ImageHandle filterVideo(EffectContext&, ImageHandle image) override { return image; }
};

// A fresh worker for every frame, so that no frame leans on an earlier one.
struct Stage : RenderStageTest::Stage {
    Stage() : RenderStageTest::Stage(96, 64) {}
    std::shared_ptr<Media::ImageBuffer> frame() {
        newWorker();
        return render(0).image;
    }
};

using RenderStageTest::sameBytes;

// Whether any pixel differs from the backdrop: the pieces were drawn at all.
bool showsPieces(const Media::ImageBuffer& frame) {
    for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const auto pixel = PaintTest::pixelAt(frame, x, y);
            if (std::abs(pixel[0] - 0.2f) > 0.01f || std::abs(pixel[1] - 0.6f) > 0.01f) return true;
        }
    return false;
}

class PieceDraw : public FilterTest::GpuFilter {
protected:
    struct Setting {
        const char* item;
        double value;
    };
    // A checked backdrop on layer 0, and on layer 1 the pattern through the arrangement filter
    // (and the pass filter when asked) to the standard output with the settings.
    std::shared_ptr<Media::ImageBuffer> render(const std::shared_ptr<EffectBase>& arrangement,
                                               std::pair<std::uint32_t, std::uint32_t> size,
                                               const std::vector<Setting>& settings, bool passFilter) {
        Stage stage;
        stage.add(0, PaintTest::block(0, 0, 96, 64, {0.2f, 0.6f, 0.1f, 1}));
        std::vector<std::shared_ptr<EffectBase>> chain{std::make_shared<PatternSource>(size.first, size.second),
                                                       arrangement};
        if (passFilter) chain.push_back(std::make_shared<PassFilter>());
        auto output = create<VideoOutput>("標準描画");
        for (const auto& setting : settings) set(*output, setting.item, setting.value);
        chain.push_back(output);
        stage.add(1, std::move(chain));
        return stage.frame();
    }
};

TEST_F(PieceDraw, UnfilteredPiecesAndCellsDrawTheFramesOfTheOneByOnePath) {
    struct Arrangement {
        const char* name;
        std::function<std::shared_ptr<EffectBase>()> make;
        std::pair<std::uint32_t, std::uint32_t> size;
    };
    const Arrangement arrangements[] = {
        // Uneven cuts: pieces of 11 and 12 columns, 5 and 6 rows.
        {"division",
         [this] {
             auto divide = create<ObjectDivide>("オブジェクト分割");
             set(*divide, "横分割数", 7);
             set(*divide, "縦分割数", 5);
             return std::static_pointer_cast<EffectBase>(divide);
         },
         {80, 27}},
        {"cells",
         [this] {
             auto loop = create<ImageLoop>("画像ループ");
             set(*loop, "横回数", 5);
             set(*loop, "縦回数", 3);
             set(*loop, "オフセットX", 0.3);
             set(*loop, "個別オブジェクト", 1);
             return std::static_pointer_cast<EffectBase>(loop);
         },
         {13, 9}},
    };
    const std::vector<std::pair<const char*, std::vector<Setting>>> placements = {
        {"plain", {}},
        {"half opacity", {{"透明度", 50}}},
        {"add blend", {{"合成モード", 1}}},
        {"multiply blend at 30 % transparency", {{"合成モード", 3}, {"透明度", 30}}},
        {"moved by fractions", {{"X", 3.5}, {"Y", -2.25}}},
        {"turned", {{"Z軸回転", 33}}},
        {"turned about X", {{"X軸回転", 40}}},
        {"shrunk and narrowed", {{"拡大率", 60}, {"縦横比", 20}}},
    };
    for (const auto& arrangement : arrangements)
        for (const auto& [name, settings] : placements) {
            SCOPED_TRACE(std::string(arrangement.name) + ", " + name);
            const auto straight = render(arrangement.make(), arrangement.size, settings, false);
            const auto oneByOne = render(arrangement.make(), arrangement.size, settings, true);
            ASSERT_TRUE(straight);
            ASSERT_TRUE(oneByOne);
            EXPECT_TRUE(showsPieces(*straight));
            EXPECT_TRUE(sameBytes(*straight, *oneByOne));
        }
}

// Thousands of pieces of one size: more than an array holds layers and a block holds transforms,
// so the straight draw spans several of each, and every piece must still read its own texels
// under its own transform.
TEST_F(PieceDraw, ThousandsOfPiecesDrawTheFramesOfTheOneByOnePath) {
    const auto make = [this] {
        auto divide = create<ObjectDivide>("オブジェクト分割");
        set(*divide, "横分割数", 100);
        set(*divide, "縦分割数", 60);
        return std::static_pointer_cast<EffectBase>(divide);
    };
    const std::vector<std::pair<const char*, std::vector<Setting>>> placements = {
        {"plain", {}},
        {"shrunk and turned", {{"拡大率", 70}, {"Z軸回転", 20}}},
    };
    for (const auto& [name, settings] : placements) {
        SCOPED_TRACE(name);
        const auto straight = render(make(), {200, 120}, settings, false);
        const auto oneByOne = render(make(), {200, 120}, settings, true);
        ASSERT_TRUE(straight);
        ASSERT_TRUE(oneByOne);
        EXPECT_TRUE(showsPieces(*straight));
        EXPECT_TRUE(sameBytes(*straight, *oneByOne));
    }
}

} // namespace PieceDrawTest
