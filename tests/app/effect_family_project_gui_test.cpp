// One project per family of built-in effects, built in the running editor: it opens in the real
// editor without an error, is written back unchanged and, for the families that draw, renders
// through bench_render without an error. A new family is one row of the table below.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/movie_sources.h"
#include "effects/wave_image_input.h"
#include "media/png_codec.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// ---- what the rows share

// Sets a number item (every point), a check or a select of that name in any of the object's effects.
void setItem(Edit::Object& object, const std::string& item, double value) {
    for (const auto& effect : object.effects)
        for (auto* candidate : effect->items) {
            if (candidate->name != item) continue;
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate))
                for (int i = 0; i < static_cast<int>(number->values.size()); ++i) number->setPointValue(value, i);
            if (auto* check = dynamic_cast<Effect::EffectItemCheck*>(candidate)) check->value = value != 0;
            if (auto* select = dynamic_cast<Effect::EffectItemSelect*>(candidate))
                select->value = static_cast<int>(value);
        }
}

// The item of that name and type in the object's source.
template <typename Item>
Item& itemOf(Edit::Object& object, const std::string& name) {
    for (auto* item : object.effects.front()->items)
        if (item->name == name)
            if (auto* typed = dynamic_cast<Item*>(item)) return *typed;
    throw std::runtime_error("no item " + name);
}

// One object a layer, a figure under each filter.
void figuresUnder(Edit::EffectRegistry& registry, Edit::Scene& scene, const std::vector<const char*>& filters,
                  int lastFrame, std::vector<std::shared_ptr<Edit::Object>>* made = nullptr) {
    int layer = 0;
    for (const char* name : filters) {
        auto object = scene.addObject(layer++, 0, lastFrame);
        object->setEffectByDefine(registry.findEffect("図形"));
        object->addEffectByName(name);
        ASSERT_EQ(object->effects.back()->name, std::string(name));
        if (made) made->push_back(object);
    }
}

// ---- the families

void deformations(Edit::EffectRegistry& registry, Edit::Project& project) {
    std::vector<std::shared_ptr<Edit::Object>> objects;
    figuresUnder(registry, *project.getScene(0),
                 {"波紋", "ラスター", "極座標変換", "ディスプレイスメントマップ", "リサイズ", "シャープ", "ノイズ除去",
                  "インターレース解除", "ノイズ", "モザイク"},
                 9, &objects);
    if (objects.size() < 5) return;
    // Off their defaults where the default leaves the image as it is.
    setItem(*objects[4], "拡大率", 50);
    setItem(*objects[3], "変形X", 20);
}

void lights(Edit::EffectRegistry& registry, Edit::Project& project) {
    struct Filter {
        const char* name;
        std::vector<std::pair<const char*, double>> items;
    };
    const Filter filters[] = {
        {"グロー", {{"形状", 0}, {"拡散", 12}}},
        {"グロー", {{"形状", 2}, {"比率", 50}, {"光成分のみ", 1}}},
        {"発光", {{"拡散", 40}, {"拡散速度", 20}}},
        {"閃光", {{"X", 30}, {"合成モード", 1}, {"強さ", 60}}},
        {"拡散光", {{"拡散", 8}}},
        {"ライト", {{"比率", 30}, {"逆光", 1}}},
        {"色ずれ", {{"色ずれの種類", 4}, {"ずれ幅", 7.5}}},
        {"縁取り", {{"サイズ", 45}}},
        {"ドロップシャドウ", {}},
        {"ドロップシャドウ", {{"影を別オブジェクトで描画", 1}, {"Y", -10}}},
        {"凸エッジ", {{"幅", 12}, {"角度", 200}}},
    };
    auto scene = project.getScene(0);
    scene->width = 320;
    scene->height = 180;
    int layer = 0;
    for (const Filter& filter : filters) {
        auto object = scene->addObject(layer++, 0, 3);
        object->setEffectByDefine(registry.findEffect("図形"));
        object->addEffectByName(filter.name);
        for (const auto& [item, value] : filter.items) setItem(*object, item, value);
    }
}

void mediaSources(Edit::EffectRegistry& registry, Edit::Project& project) {
    const std::string movie =
        TestSupport::makeMedia("sources_movie.mp4", {"-f", "lavfi", "-i", "testsrc=s=160x90:r=30:d=2", "-f", "lavfi",
                                                     "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v",
                                                     "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"})
            .string();
    const std::string sound =
        TestSupport::makeMedia("sources_ramp.wav", {"-f", "lavfi", "-i", "aevalsrc=t/4|t/4:s=48000:d=2"}).string();
    // Scene 1 is built and settled first: the scene object of scene 0 shows it.
    auto shown = project.getScene(1);
    shown->width = 160;
    shown->height = 90;
    shown->addObject(0, 0, 59)->setEffectByDefine(registry.findEffect("図形"));
    shown->flushLayers();

    auto scene = project.getScene(0);
    scene->width = 160;
    scene->height = 90;
    int layer = 0;
    const auto add = [&](const char* effect) {
        auto object = scene->addObject(layer++, 0, 59);
        object->setEffectByDefine(registry.findEffect(effect));
        return object;
    };
    itemOf<Effect::EffectItemFile>(*add("動画ファイル"), "ファイル").setFilePath(movie);
    itemOf<Effect::EffectItemFile>(*add("音声ファイル"), "ファイル").setFilePath(sound);
    itemOf<Effect::EffectItemInteger>(*add("シーン"), "シーン").value = 1;
    add("フレームバッファ");
    add("直前オブジェクト");
}

constexpr int sceneChangeKinds = 13 + 7; // the transitions, then the built-in wipes

// Two figures under scene changes of every kind, four frames each one after another.
void sceneChanges(Edit::EffectRegistry& registry, Edit::Project& project) {
    auto scene = project.getScene(0);
    scene->width = 160;
    scene->height = 90;
    scene->addObject(0, 0, 99)->setEffectByDefine(registry.findEffect("図形"));
    scene->addObject(1, 40, 99)->setEffectByDefine(registry.findEffect("図形"));
    for (int kind = 0; kind < sceneChangeKinds; ++kind) {
        auto change = scene->addObject(2, 4 * kind + 1, 4 * kind + 4);
        change->setEffectByDefine(registry.findEffect("シーンチェンジ"));
        for (auto* item : change->effects.front()->items)
            if (auto* select = dynamic_cast<Effect::EffectItemSelect*>(item); select && item->name == "種類")
                select->value = kind;
    }
}

void waveforms(Edit::EffectRegistry& registry, Edit::Project& project) {
    const std::string tone = TestSupport::makeWave("waveform_tone.wav", "pcm_s16le", 48000, 2.0).string();
    auto scene = project.getScene(0);
    scene->width = 320;
    scene->height = 180;
    const auto display = [&](int layer) -> Effect::WaveImageInput& {
        auto object = scene->addObject(layer, 0, 5);
        object->setEffectByDefine(registry.findEffect("音声波形表示"));
        return dynamic_cast<Effect::WaveImageInput&>(*object->effects.front());
    };
    auto& ofFile = display(0);
    ofFile.fileItem.setFilePath(tone);
    ofFile.width.setPointValue(300, 0);
    ofFile.height.setPointValue(100, 0);
    display(1).applyPreset(Effect::WaveImageInput::presets()[4]); // the scene's sound
    auto sound = scene->addObject(2, 0, 5);
    sound->setEffectByDefine(registry.findEffect("音声ファイル"));
    dynamic_cast<Effect::AudioLoad&>(*sound->effects.front()).fileItem.setFilePath(tone);
}

// An 8 x 8 grey ramp, dark at the top, as a wipe picture of the data folder.
void writeWipePng(const fs::path& folder) {
    fs::create_directories(folder / "Transition");
    const std::string png = Media::encodePng(
        8, 8, false, [](std::uint32_t y, std::uint8_t* row) { std::fill(row, row + 24, y * 32); }, "test");
    TestSupport::writeFile(folder / "Transition" / "sunrise.png", png);
}

void wipes(Edit::EffectRegistry& registry, Edit::Project& project) {
    std::vector<std::shared_ptr<Edit::Object>> objects;
    figuresUnder(registry, *project.getScene(0),
                 {"ぼかし", "レンズブラー", "放射ブラー", "方向ブラー", "境界ぼかし", "クリッピング",
                  "斜めクリッピング", "扇クリッピング", "マスク", "ワイプ"},
                 99, &objects);
    ASSERT_FALSE(objects.empty());
    // The wipe of the last object names the PNG entry, which follows the seven built-ins.
    Effect::EffectItemSelect* kind = nullptr;
    for (const auto& effect : objects.back()->effects)
        for (auto* item : effect->items)
            if (item->name == "ワイプの種類") kind = dynamic_cast<Effect::EffectItemSelect*>(item);
    ASSERT_TRUE(kind);
    ASSERT_TRUE(kind->list->contains("sunrise"));
    kind->value = kind->list->at("sunrise");
    EXPECT_EQ(kind->value, 7);
}

struct Family {
    const char* name; // the test's name
    void (*build)(Edit::EffectRegistry&, Edit::Project&);
    std::vector<std::string> written; // texts the project file holds
    int frames; // rendered through bench_render; 0 renders nothing
    std::vector<std::string> notLogged; // texts the render's log must not hold
    void (*prepareData)(const fs::path&) = nullptr; // files the editor's data folder needs
};

const Family families[] = {
    {"Deformations", deformations, {}, 10, {}},
    {"Lights", lights, {}, 4, {}},
    {"MediaSources", mediaSources, {"sources_movie.mp4"}, 30, {}},
    {"SceneChanges", sceneChanges, {"種類=ワイプ(ハート)\r\n"}, 4 * sceneChangeKinds + 4, {"no before frame buffer"}},
    {"Waveforms", waveforms, {}, 4, {"WaveImageInput"}},
    {"WipeNamingAPng", wipes, {"=sunrise\r\n"}, 0, {}, writeWipePng},
};

class EffectFamilyProject : public X::DisplayTest, public ::testing::WithParamInterface<Family> {
protected:
    TestSupport::TempDir temp;
};

TEST_P(EffectFamilyProject, LoadsSavesUnchangedAndRendersWithoutAnError) {
    const Family& family = GetParam();
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / (std::string(family.name) + ".lmp2");
    fs::create_directories(file.parent_path());
    fs::create_directories(data);
    if (family.prepareData) family.prepareData(data);
    std::string written;
    {
        TestSupport::InProcessProgram program([&family](const TestSupport::DataFolder& folder) {
            if (family.prepareData) family.prepareData(folder.path());
        });
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        family.build(*registry, project);
        if (HasFatalFailure()) return;
        project.getScene(0)->flushLayers();
        project.saveProjectFile(file.string());
        written = TestSupport::readFile(file);
    }
    ASSERT_FALSE(written.empty());
    for (const auto& text : family.written) ASSERT_NE(written.find(text), std::string::npos) << text << "\n" << written;
    TestSupport::expectEditorKeepsProject(data, file, written);
    if (HasFatalFailure() || family.frames == 0) return;
    // Every frame of the objects through the render engine, as the file output renders them.
    const std::string log = TestSupport::expectBenchRenders(temp.path() / "bench", file, family.frames);
    for (const auto& text : family.notLogged) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, EffectFamilyProject, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

} // namespace
