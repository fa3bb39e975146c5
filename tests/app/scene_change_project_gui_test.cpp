// A project with a scene change of every kind (the thirteen transitions and the wipes) opens in the
// editor and is written back unchanged, and renders every frame without an error through
// bench_render, the editor's services without a window.
#include "effect/effect_base.h"
#include "effect/effect_item_select.h"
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

constexpr int kinds = 13 + 7; // the transitions, then the built-in wipes

class SceneChangeProject : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

// Two figures under scene changes of every kind, four frames each one after another.
std::string writeProject(const fs::path& file) {
    auto* registry = Edit::EffectRegistry::current();
    if (!registry) return {};
    Edit::Project project;
    project.path = file.string();
    auto scene = project.getScene(0);
    scene->width = 160;
    scene->height = 90;
    scene->addObject(0, 0, 99)->setEffectByDefine(registry->findEffect("図形"));
    scene->addObject(1, 40, 99)->setEffectByDefine(registry->findEffect("図形"));
    for (int kind = 0; kind < kinds; ++kind) {
        auto change = scene->addObject(2, 4 * kind + 1, 4 * kind + 4);
        change->setEffectByDefine(registry->findEffect("シーンチェンジ"));
        for (auto* item : change->effects.front()->items)
            if (auto* select = dynamic_cast<Effect::EffectItemSelect*>(item); select && item->name == "種類")
                select->value = kind;
    }
    scene->flushLayers();
    project.saveProjectFile(file.string());
    return TestSupport::readFile(file);
}

TEST_F(SceneChangeProject, EveryKindLoadsSavesAndRendersWithoutAnError) {
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "changes.lmp2";
    fs::create_directories(file.parent_path());
    std::string written;
    {
        TestSupport::InProcessProgram program;
        written = writeProject(file);
    }
    ASSERT_FALSE(written.empty());
    ASSERT_NE(written.find("種類=ワイプ(ハート)\r\n"), std::string::npos) << written;
    fs::create_directories(data);
    TestSupport::expectEditorKeepsProject(data, file, written);
    if (HasFatalFailure()) return;
    const std::string log = TestSupport::expectBenchRenders(data, file, 4 * kinds + 4);
    EXPECT_EQ(log.find("no before frame buffer"), std::string::npos) << log;
}

} // namespace
