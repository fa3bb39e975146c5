// A project with every deformation and processing filter on figure objects opens in the editor
// without an error, is written back unchanged, and renders through bench_render without an error.
#include "effect/effect_item_number.h"
#include "effects/builtin_effect.h"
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
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

class DeformProject : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

// Sets a number item of the object's last effect at every point.
void setNumber(Edit::Object& object, const char* name, double value) {
    for (auto* item : object.effects.back()->items)
        if (item->name == name)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                for (int i = 0; i < static_cast<int>(number->values.size()); ++i) number->setPointValue(value, i);
}

TEST_F(DeformProject, OpensUnchangedAndRenders) {
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "deform.lmp2";
    fs::create_directories(file.parent_path());
    fs::create_directories(data);
    std::string written;
    {
        TestSupport::InProcessProgram program;
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        int layer = 0;
        std::vector<std::shared_ptr<Edit::Object>> objects;
        for (const char* name : {"波紋", "ラスター", "極座標変換", "ディスプレイスメントマップ", "リサイズ", "シャープ",
                                 "ノイズ除去", "インターレース解除", "ノイズ", "モザイク"}) {
            auto object = scene->addObject(layer++, 0, 9);
            object->setEffectByDefine(registry->findEffect("図形"));
            object->addEffectByName(name);
            ASSERT_EQ(object->effects.back()->name, std::string(name));
            objects.push_back(object);
        }
        // Off their defaults where the default leaves the image as it is.
        setNumber(*objects[4], "拡大率", 50);
        setNumber(*objects[3], "変形X", 20);
        scene->flushLayers();
        project.saveProjectFile(file.string());
        written = TestSupport::readFile(file);
    }
    TestSupport::expectEditorKeepsProject(data, file, written);
    if (HasFatalFailure()) return;
    // Every frame of the objects rendered the way file output renders them.
    TestSupport::expectBenchRenders(data, file, 10);
}

} // namespace
