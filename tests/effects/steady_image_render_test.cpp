// An object whose source and filters give the same image on every frame is drawn from the image
// kept from an earlier frame: whole frames drawn that way match, byte for byte, frames whose chain
// ran again, under any placement, opacity or blend; a chain that may change (a moving item, a
// filter that does not declare itself steady) runs on every frame, and an edit runs it again.
#include "effects/image_sources.h"
#include "effects/standard_outputs.h"
#include "foundation/ini_file.h"
#include "media/image_buffer.h"
#include "media/resource/figure_list.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "render/steady_images.h"
#include "tests/effects/filter_fixture.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Effect;

class Sections : public Edit::SectionOwner {
public:
    explicit Sections(Edit::Scene& scene) : SectionOwner(nullptr, nullptr), scene_(scene) {}
    std::shared_ptr<Edit::Scene> getCurrentScene() const override {
        return std::shared_ptr<Edit::Scene>(std::shared_ptr<void>(), &scene_);
    }

private:
    Edit::Scene& scene_;
};

// The circle figure, counting how often its image is made.
class CountedFigure : public FigureLoad {
public:
    ImageHandle inputVideo(EffectContext& context) override {
        ++inputs;
        return FigureLoad::inputVideo(context);
    }
    int inputs = 0;
};

struct Stage {
    Stage() {
        systemDocument.getOrCreateValue("Config", "TemporaryImageCacheSize").text = "67108864";
        style.getOrCreateValue("Color", "ClippingObjectMask").text = "ff00ff80";
        scene.width = 64;
        scene.height = 48;
        worker = std::make_unique<Render::RenderVideoWorker>(
            sections, mainIni, systemDocument, style, Render::RenderWorkerBase::Hooks{{}, [](std::exception_ptr) {}});
    }
    void add(int layer, std::vector<std::shared_ptr<EffectBase>> chain) {
        auto object = scene.addObject(layer, 0, 99);
        object->effects = std::move(chain);
        scene.flushLayers();
    }
    std::shared_ptr<Media::ImageBuffer> frame(int number) {
        return PaintTest::renderFrame(*worker, Render::RenderTaskType::Output, number).image;
    }

    Edit::Scene scene{0, 0};
    Sections sections{scene};
    System::IniFile mainIni, systemDocument, style;
    std::unique_ptr<Render::RenderVideoWorker> worker; // first to go
};

bool sameBytes(const Media::ImageBuffer& a, const Media::ImageBuffer& b) {
    if (a.width != b.width || a.height != b.height || a.format != b.format) return false;
    const std::size_t rowBytes = std::min(a.pitch, b.pitch);
    for (std::uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    return true;
}

struct Setting {
    const char* item;
    double value;
};

class SteadyImageRender : public FilterTest::GpuFilter {
protected:
    void SetUp() override {
        GpuFilter::SetUp();
        Resource::setSceneSizeSource([] { return std::optional<Resource::SceneSize>({64, 48}); });
    }
    void TearDown() override {
        Resource::setSceneSizeSource({});
        GpuFilter::TearDown();
    }

    // Red over the whole frame on layer 0; on layer 1 a circle with the filter (when named) and
    // the output settings.
    std::shared_ptr<CountedFigure> build(Stage& stage, const char* filter, const std::vector<Setting>& filterSettings,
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
        for (const auto& setting : outputSettings) {
            if (std::string(setting.item) == "合成モード")
                output->blendMode.value = static_cast<int>(setting.value);
            else
                set(*output, setting.item, setting.value);
        }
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
        Stage kept;
        auto figure = build(kept, c.filter, c.filterSettings, c.outputSettings);
        const auto first = kept.frame(0);
        const auto later = kept.frame(5);
        EXPECT_EQ(figure->inputs, 1); // the later frame drew the kept image
        EXPECT_EQ(kept.worker->steadyImages().keptCount(), 1u);

        Stage again;
        auto fresh = build(again, c.filter, c.filterSettings, c.outputSettings);
        const auto ran = again.frame(5);
        EXPECT_EQ(fresh->inputs, 1);
        ASSERT_TRUE(first && later && ran);
        EXPECT_TRUE(sameBytes(*later, *ran));
        EXPECT_TRUE(sameBytes(*first, *later));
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
        Stage stage;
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
    Stage stage;
    auto figure = build(stage, "ぼかし", {{"範囲", 2}}, {});
    stage.frame(0);
    auto& blur = *stage.scene.findLayerObject(1, 0, EffectMedia::Video)->effects[1];
    set(blur, "範囲", 9);
    figure->color.green = 0x10;
    const auto edited = stage.frame(1);
    EXPECT_EQ(figure->inputs, 2);

    Stage again;
    auto fresh = build(again, "ぼかし", {{"範囲", 9}}, {});
    fresh->color.green = 0x10;
    const auto ran = again.frame(1);
    ASSERT_TRUE(edited && ran);
    EXPECT_TRUE(sameBytes(*edited, *ran));
}

TEST_F(SteadyImageRender, AnImageFileIsSteadyWhileItStaysAsItWas) {
    const auto folder = std::filesystem::temp_directory_path() / "steady_image_render_test";
    std::filesystem::create_directories(folder);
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
    std::filesystem::remove_all(folder);
}

} // namespace
