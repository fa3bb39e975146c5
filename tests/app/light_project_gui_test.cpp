// A project with every light and decoration filter opens in the editor without an error, is
// written back unchanged, and renders through bench_render without an error.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Builds a project in code with one filtered figure for each entry of a table, saves it, and uses
// the saved text as the baseline for the two checks that follow. The first hands the file to the
// editor and expects that text back; the second renders the same file through the bench. The
// fixture's temporary folder holds the project, the editor's data and the bench output side by
// side.
class LightProject : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

// Sets a number item (every point), a check or a select of the object's filter by name.
void setItem(Edit::Object& object, const std::string& item, double value) {
    // The search covers every effect of the object, not just the added filter, so a name that
    // several effects share, such as "X", is set in each of them. A name that matches no item
    // changes nothing and reports nothing.
    for (const auto& effect : object.effects)
        for (auto* candidate : effect->items) {
            if (candidate->name != item) continue;
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate))
                for (int i = 0; i < static_cast<int>(number->values.size()); ++i) number->setPointValue(value, i);
            // One double serves all three kinds of item: 1 ticks a check and 0 clears it, while a
            // select takes 4.0 as choice 4.
            if (auto* check = dynamic_cast<Effect::EffectItemCheck*>(candidate)) check->value = value != 0;
            if (auto* select = dynamic_cast<Effect::EffectItemSelect*>(candidate))
                select->value = static_cast<int>(value);
        }
}

struct Filter {
    const char* name;
    std::vector<std::pair<const char*, double>> items;
};

TEST_F(LightProject, EveryFilterLoadsSavesAndRenders) {
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "light.lmp2";
    fs::create_directories(file.parent_path());
    fs::create_directories(data);
    // A filter listed twice is tried with different settings; an empty list leaves its items at
    // their defaults.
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
    std::string written;
    {
        // The inner scope ends the in-process program, and the project with it, before the editor
        // is started on the file.
        TestSupport::InProcessProgram program;
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        scene->width = 320;
        scene->height = 180;
        int layer = 0;
        for (const Filter& filter : filters) {
            // Frames 0 to 3 inclusive, which makes the 4 frames the bench is asked for below.
            auto object = scene->addObject(layer++, 0, 3);
            object->setEffectByDefine(registry->findEffect("図形"));
            object->addEffectByName(filter.name);
            for (const auto& [item, value] : filter.items) setItem(*object, item, value);
        }
        scene->flushLayers();
        project.saveProjectFile(file.string());
        written = TestSupport::readFile(file);
    }
    TestSupport::expectEditorKeepsProject(data, file, written);
    // A fatal failure inside the helper returns only from the helper, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;

    // Every frame of the objects through the render engine, as the file output renders them.
    TestSupport::expectBenchRenders(temp.path() / "bench", file, 4);
}

} // namespace
