// An object whose source and filters give the same image on every frame is drawn from the image
// kept from an earlier frame: whole frames drawn that way match, byte for byte, frames whose chain
// ran again, under any placement, opacity or blend; a chain that may change (a moving item, a
// filter that does not declare itself steady) runs on every frame, and an edit runs it again.
#include "effects/image_sources.h"
#include "effects/standard_outputs.h"
#include "effects/text_input.h"
#include "foundation/ini_file.h"
#include "media/image_buffer.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "render/steady_images.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/render_stage.h"
#include "tests/render/paint_effects.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Effect;

// The circle figure, counting how often its image is made.
class CountedFigure : public FigureLoad {
public:
    ImageHandle inputVideo(EffectContext& context) override {
        ++inputs;
        return FigureLoad::inputVideo(context);
    }
    int inputs = 0;
};

// The text source, counting how often its image is made.
class CountedText : public TextInput {
public:
    ImageHandle inputVideo(EffectContext& context) override {
        ++inputs;
        return TextInput::inputVideo(context);
    }
    int inputs = 0;
};

// One worker for all frames, so that later frames may draw what it kept.
struct KeptStage : RenderStageTest::Stage {
    KeptStage() : RenderStageTest::Stage(64, 48) { newWorker(); }
    std::shared_ptr<Media::ImageBuffer> frame(int number) { return render(number).image; }
};

using RenderStageTest::sameBytes;

struct Setting {
    const char* item;
    double value;
};

class SteadyImageRender : public FilterTest::SceneGpuFilter {
protected:
    // Red over the whole frame on layer 0; on layer 1 a circle with the filter (when named) and
    // the output settings.
    std::shared_ptr<CountedFigure> build(KeptStage& stage, const char* filter,
                                         const std::vector<Setting>& filterSettings,
                                         const std::vector<Setting>& outputSettings) {
        stage.add(0, PaintTest::block(0, 0, 64, 48, {1, 0, 0, 1}));
        auto figure = std::make_shared<CountedFigure>();
        figure->figure.fromString("円");
        set(*figure, "サイズ", 30);
        figure->color.red = 0x20;
        figure->color.green = 0xc0;
        figure->color.blue = 0x40;
        std::vector<std::shared_ptr<EffectBase>> chain{figure};
        if (filter) {
            auto effect = create<EffectBase>(filter);
            for (const auto& setting : filterSettings) set(*effect, setting.item, setting.value);
            chain.push_back(effect);
        }
        auto output = create<VideoOutput>("標準描画");
        for (const auto& setting : outputSettings) set(*output, setting.item, setting.value);
        chain.push_back(output);
        stage.add(1, std::move(chain));
        return figure;
    }
};

TEST_F(SteadyImageRender, AKeptImageDrawsTheSameFrameAsItsChainRunAgain) {
    struct Case {
        const char* name;
        const char* filter;
        std::vector<Setting> filterSettings;
        std::vector<Setting> outputSettings;
    };
    const Case cases[] = {
        {"plain", nullptr, {}, {}},
        {"blurred", "ぼかし", {{"範囲", 6}}, {}},
        {"blurred, fixed size, glowing", "ぼかし", {{"範囲", 3}, {"サイズ固定", 1}, {"光の強さ", 20}}, {}},
        {"directional blur", "方向ブラー", {{"範囲", 5}}, {}},
        {"border blur", "境界ぼかし", {{"範囲", 4}}, {}},
        {"half opacity", "ぼかし", {{"範囲", 6}}, {{"透明度", 40}}},
        {"add blend", "ぼかし", {{"範囲", 6}}, {{"合成モード", 1}}},
        {"moved and scaled", "ぼかし", {{"範囲", 6}}, {{"X", 7}, {"Y", -3}, {"拡大率", 130}}},
        {"turned", "ぼかし", {{"範囲", 6}}, {{"Z軸回転", 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptStage kept;
        auto figure = build(kept, c.filter, c.filterSettings, c.outputSettings);
        const auto first = kept.frame(0);
        const auto later = kept.frame(5);
        EXPECT_EQ(figure->inputs, 1); // the later frame drew the kept image
        EXPECT_EQ(kept.worker->steadyImages().keptCount(), 1u);

        KeptStage again;
        auto fresh = build(again, c.filter, c.filterSettings, c.outputSettings);
        const auto ran = again.frame(5);
        EXPECT_EQ(fresh->inputs, 1);
        ASSERT_TRUE(first && later && ran);
        EXPECT_TRUE(sameBytes(*later, *ran));
        EXPECT_TRUE(sameBytes(*first, *later));
    }
}

// A kept image drawn through a standard output whose placement stays is drawn from the colours
// its flat draw sampled on the first frame drawn from it: frames match those whose chain and draw
// ran again, byte for byte, whichever way the draw samples (a grid over a footprint, each pixel
// measuring its own); a draw of one sample a pixel (no dearer than reading kept colours), a blend
// mode, or a placement that moves, draws as usual.
TEST_F(SteadyImageRender, AStillPlacementDrawsFromTheColoursItsDrawSampled) {
    struct Case {
        const char* name;
        std::vector<Setting> outputSettings;
        bool sampled;
    };
    const Case cases[] = {
        {"unmoved, one sample", {}, false},
        {"enlarged, one sample", {{"拡大率", 130}, {"X", 3.5}}, false},
        {"reduced, a grid of samples", {{"拡大率", 62}, {"Y", -4.25}}, true},
        {"much reduced, a bigger grid", {{"拡大率", 23}, {"X", 10}}, true},
        {"turned, each pixel measures", {{"Z軸回転", 33}, {"拡大率", 80}}, true},
        {"turned about X", {{"X軸回転", 40}}, true},
        {"at 70 % opacity", {{"透明度", 30}, {"拡大率", 75}}, true},
        {"add blend", {{"合成モード", 1}, {"拡大率", 75}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptStage kept;
        auto figure = build(kept, "ぼかし", {{"範囲", 3}}, c.outputSettings);
        const auto first = kept.frame(0);
        const auto second = kept.frame(4);
        const auto third = kept.frame(8);
        EXPECT_EQ(figure->inputs, 1);
        EXPECT_EQ(kept.worker->steadyImages().keptColoursCount(), c.sampled ? 1u : 0u);

        KeptStage again;
        build(again, "ぼかし", {{"範囲", 3}}, c.outputSettings);
        const auto ran = again.frame(8);
        ASSERT_TRUE(first && second && third && ran);
        EXPECT_TRUE(sameBytes(*first, *ran));
        EXPECT_TRUE(sameBytes(*second, *ran));
        EXPECT_TRUE(sameBytes(*third, *ran));
    }
}

// The kept colours cover only the pixels the draw can reach within the frame, not a float image of
// the whole frame: frames drawn from them match those drawn again, byte for byte, wherever the
// object lies (across an edge, at fractions of a pixel, turned, wholly outside).
TEST_F(SteadyImageRender, KeptColoursCoverOnlyTheObjectsPixels) {
    struct Case {
        const char* name;
        std::vector<Setting> outputSettings;
    };
    const Case cases[] = {
        {"across the left and top edges", {{"拡大率", 62}, {"X", -29.5}, {"Y", -21.25}}},
        {"across the right and bottom edges", {{"拡大率", 62}, {"X", 27.7}, {"Y", 19.3}}},
        {"odd fractions of a pixel", {{"拡大率", 71}, {"X", 0.37}, {"Y", -0.61}}},
        {"more odd fractions", {{"拡大率", 43}, {"X", -13.13}, {"Y", 7.77}}},
        {"turned across an edge", {{"Z軸回転", 17}, {"拡大率", 80}, {"X", -31.4}}},
        {"turned about Y", {{"Y軸回転", 35}, {"X", 5.5}}},
        {"wholly outside", {{"拡大率", 62}, {"X", 120}}},
    };
    constexpr std::uint64_t wholeFrameOfFloats = 64 * 48 * 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptStage kept;
        build(kept, "ぼかし", {{"範囲", 3}}, c.outputSettings);
        const auto first = kept.frame(0);
        const auto second = kept.frame(4);
        EXPECT_EQ(kept.worker->steadyImages().keptColoursCount(), 1u);
        // With the blurred circle's own kept image.
        EXPECT_LT(kept.worker->steadyImages().keptBytes(), wholeFrameOfFloats);

        KeptStage again;
        build(again, "ぼかし", {{"範囲", 3}}, c.outputSettings);
        const auto ran = again.frame(4);
        ASSERT_TRUE(first && second && ran);
        EXPECT_TRUE(sameBytes(*first, *ran));
        EXPECT_TRUE(sameBytes(*second, *ran));
    }
}

// A moving placement of a shrunk, upright draw keeps the colours of the object's own pixel grid at
// its latest phase (one set, which a new phase replaces); its frames match those whose chain and
// draw ran again, byte for byte.
TEST_F(SteadyImageRender, AMovingPlacementKeepsTheColoursOfItsLatestPhase) {
    KeptStage kept;
    auto figure = build(kept, nullptr, {}, {{"拡大率", 70}});
    auto& output = *kept.scene.findLayerObject(1, 0, EffectMedia::Video)->effects[1];
    for (auto* item : output.items)
        if (item->name == std::string("X")) item->fromString("-6.00,9.00,直線移動,0");
    const auto early = kept.frame(10);
    const auto late = kept.frame(60);
    EXPECT_EQ(figure->inputs, 1); // the image stays; only its placement moves
    EXPECT_EQ(kept.worker->steadyImages().keptColoursCount(), 1u);

    KeptStage again;
    auto fresh = build(again, nullptr, {}, {{"拡大率", 70}});
    auto& freshOutput = *again.scene.findLayerObject(1, 0, EffectMedia::Video)->effects[1];
    for (auto* item : freshOutput.items)
        if (item->name == std::string("X")) item->fromString("-6.00,9.00,直線移動,0");
    const auto ran = again.frame(60);
    ASSERT_TRUE(early && late && ran);
    EXPECT_FALSE(sameBytes(*early, *late));
    EXPECT_TRUE(sameBytes(*late, *ran));

    // Past the object's end (frame 99) its colours stay for one frame, then go: a slideshow's
    // objects hold nothing once they have left.
    kept.frame(150);
    EXPECT_EQ(kept.worker->steadyImages().keptColoursCount(), 1u);
    kept.frame(151);
    EXPECT_EQ(kept.worker->steadyImages().keptColoursCount(), 0u);
    // Back in view, they are sampled again, the same bytes.
    const auto back = kept.frame(60);
    ASSERT_TRUE(back);
    EXPECT_TRUE(sameBytes(*back, *ran));
    EXPECT_EQ(kept.worker->steadyImages().keptColoursCount(), 1u);
}

// A still text is kept with the centre its alignment gives it, so that a turned and scaled text
// drawn from the kept image lands where the text made again does.
TEST_F(SteadyImageRender, AStillTextIsKeptWithTheCentreItsAlignmentGives) {
    struct Case {
        const char* name;
        const char* alignment;
        const char* text;
        std::vector<Setting> outputSettings;
    };
    const Case cases[] = {
        {"centred", "中央揃え[中]", "Ab", {}},
        {"top left, turned", "左寄せ[上]", "Ab", {{"Z軸回転", 30}}},
        {"bottom right, scaled", "右寄せ[下]", "Ab\ncd", {{"拡大率", 140}, {"X", -5}}},
        {"vertical, turned", "縦書 中央[右]", "Ab", {{"Z軸回転", -20}, {"Y", 4}}},
        {"size and position tags", "左寄せ[中]", "A<s12>b<p+2,+1>c", {{"Z軸回転", 15}}},
    };
    const auto build = [](KeptStage& stage, const Case& c) {
        stage.add(0, PaintTest::block(0, 0, 64, 48, {1, 0, 0, 1}));
        auto text = std::make_shared<CountedText>();
        text->text.text = c.text;
        text->size.fromString("18.00");
        text->alignment.fromString(c.alignment);
        auto output = std::make_shared<VideoOutput>();
        for (const auto& setting : c.outputSettings) set(*output, setting.item, setting.value);
        stage.add(1, {text, output});
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptStage kept;
        auto text = build(kept, c);
        const auto first = kept.frame(0);
        const auto later = kept.frame(5);
        EXPECT_EQ(text->inputs, 1); // the later frame drew the kept image
        EXPECT_EQ(kept.worker->steadyImages().keptCount(), 1u);

        KeptStage again;
        auto fresh = build(again, c);
        const auto ran = again.frame(5);
        EXPECT_EQ(fresh->inputs, 1);
        ASSERT_TRUE(first && later && ran);
        EXPECT_TRUE(sameBytes(*later, *ran));
        EXPECT_TRUE(sameBytes(*first, *later));
    }
}

// A text that shows its characters over time, runs script blocks, takes named colours or makes
// an object of each character is made on every frame.
TEST_F(SteadyImageRender, AChangingTextIsMadeOnEveryFrame) {
    struct Case {
        const char* name;
        const char* text;
        const char* speed;
        bool perCharacter;
    };
    const Case cases[] = {
        {"shown at a speed", "Abc", "5.00", false},   {"speed that moves", "Abc", "0.00,9.00,直線移動,0", false},
        {"wait tag", "A<w0.1>bc", "0.00", false},     {"speed tag", "A<r3>bc", "0.00", false},
        {"clear tag", "A<c0.1>bc", "0.00", false},    {"script block", "A<?mes('b')?>c", "0.00", false},
        {"named colour", "A<#red>bc", "0.00", false}, {"one object per character", "Abc", "0.00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptStage stage;
        stage.add(0, PaintTest::block(0, 0, 64, 48, {1, 0, 0, 1}));
        auto text = std::make_shared<CountedText>();
        text->text.text = c.text;
        text->size.fromString("18.00");
        text->displaySpeed.fromString(c.speed);
        text->perCharacter.value = c.perCharacter;
        stage.add(1, {text, std::make_shared<VideoOutput>()});
        ASSERT_TRUE(stage.frame(0));
        ASSERT_TRUE(stage.frame(30));
        EXPECT_EQ(text->inputs, 2);
        EXPECT_EQ(stage.worker->steadyImages().keptCount(), 0u);
    }
}

TEST_F(SteadyImageRender, AChainThatMayChangeRunsOnEveryFrame) {
    struct Case {
        const char* name;
        const char* filter;
        bool moving;
    };
    const Case cases[] = {
        {"a blur whose range moves", "ぼかし", true},
        {"a filter that does not declare itself steady", "放射ブラー", false},
        {"a colour filter that does not declare itself steady", "色調補正", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptStage stage;
        auto figure = build(stage, c.filter, {}, {});
        if (c.moving) {
            auto& filter = *stage.scene.findLayerObject(1, 0, EffectMedia::Video)->effects[1];
            for (auto* item : filter.items)
                if (item->name == std::string("範囲")) item->fromString("2.00,12.00,直線移動,0");
        }
        const auto first = stage.frame(0);
        const auto later = stage.frame(50);
        ASSERT_TRUE(first && later);
        EXPECT_EQ(figure->inputs, 2);
        EXPECT_EQ(stage.worker->steadyImages().keptCount(), 0u);
        if (c.moving) {
            EXPECT_FALSE(sameBytes(*first, *later)); // the blur did grow
        }
    }
}

TEST_F(SteadyImageRender, AnEditedItemRunsTheChainAgain) {
    KeptStage stage;
    auto figure = build(stage, "ぼかし", {{"範囲", 2}}, {});
    stage.frame(0);
    auto& blur = *stage.scene.findLayerObject(1, 0, EffectMedia::Video)->effects[1];
    set(blur, "範囲", 9);
    figure->color.green = 0x10;
    const auto edited = stage.frame(1);
    EXPECT_EQ(figure->inputs, 2);

    KeptStage again;
    auto fresh = build(again, "ぼかし", {{"範囲", 9}}, {});
    fresh->color.green = 0x10;
    const auto ran = again.frame(1);
    ASSERT_TRUE(edited && ran);
    EXPECT_TRUE(sameBytes(*edited, *ran));
}

TEST_F(SteadyImageRender, AnImageFileIsSteadyWhileItStaysAsItWas) {
    const TestSupport::TempDir temp;
    const auto folder = temp.path();
    const auto path = (folder / "still7.png").string();
    { std::ofstream(path, std::ios::binary) << "first"; }
    auto image = create<ImageLoad>("画像ファイル");
    ASSERT_TRUE(image);
    image->fileItem.setFilePath(path);
    const auto before = image->steadyImageKey(context);
    ASSERT_TRUE(before);
    EXPECT_EQ(image->steadyImageKey(context), before);
    { std::ofstream(path, std::ios::binary) << "written again, longer"; }
    const auto after = image->steadyImageKey(context);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    // A numbered series may show another file on each frame; a missing file is no still.
    image->numberedFiles.value = true;
    EXPECT_FALSE(image->steadyImageKey(context));
    image->numberedFiles.value = false;
    image->fileItem.setFilePath((folder / "missing.png").string());
    EXPECT_FALSE(image->steadyImageKey(context));
}

} // namespace
