// A project of thousands of objects with mixed sources, outputs and filters, read on several
// threads by the editor, is kept unchanged through the editor's resume file.
#include "effect/effect_base.h"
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

class LargeProject : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

// The named item of the effect set from text, where the item reads it.
void setItem(Effect::EffectBase& effect, const char* name, const std::string& text) {
    for (auto* item : effect.items)
        if (item->name == name) item->fromString(text);
}

TEST_F(LargeProject, OpensUnchanged) {
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "large.lmp2";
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
        const char* sources[] = {"図形", "テキスト", "画像ファイル"};
        const char* filters[] = {"ぼかし", "縁取り", "色調補正", "グロー"};
        for (int n = 0; n < 3000; ++n) {
            auto object = scene->addObject(n % 30, (n / 30) * 10, (n / 30) * 10 + 7);
            object->setEffectByDefine(registry->findEffect(sources[n % 3]));
            for (int f = 0; f < n % 3; ++f) object->addEffectByName(filters[(n + f) % 4]);
            if (n % 4 == 0) object->insertMidpoint(object->start + 3);
            setItem(*object->effects[1], "X", std::to_string(n % 500) + ".00");
            setItem(*object->effects[1], "Y", std::to_string(-(n % 300)) + ".00");
        }
        scene->flushLayers();
        project.saveProjectFile(file.string());
        written = TestSupport::readFile(file);
    }
    TestSupport::expectEditorKeepsProject(data, file, written);
}

} // namespace
