// A project with every blur and clipping filter and a wipe that names a PNG of the transition
// folder opens in the editor without an error and is written back unchanged.
#include "effect/effect_item_select.h"
#include "effects/builtin_effect.h"
#include "media/png_codec.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

class WipeProject : public X::DisplayTest {
protected:
    // An 8 x 8 grey ramp, dark at the top.
    static void writePng(const fs::path& folder) {
        fs::create_directories(folder / "Transition");
        const std::string png = Media::encodePng(
            8, 8, false, [](std::uint32_t y, std::uint8_t* row) { std::fill(row, row + 24, y * 32); }, "test");
        TestSupport::writeFile(folder / "Transition" / "sunrise.png", png);
    }

    TestSupport::TempDir temp;
};

TEST_F(WipeProject, AWipeNamingAPngOpensAndIsWrittenBackByteForByte) {
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "wipe.lmp2";
    fs::create_directories(file.parent_path());
    writePng(data);
    std::string written;
    {
        TestSupport::InProcessProgram program([](const TestSupport::DataFolder& folder) { writePng(folder.path()); });
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        int layer = 0;
        std::shared_ptr<Edit::Object> last;
        for (const char* name : {"ぼかし", "レンズブラー", "放射ブラー", "方向ブラー", "境界ぼかし", "クリッピング",
                                 "斜めクリッピング", "扇クリッピング", "マスク", "ワイプ"}) {
            last = scene->addObject(layer++, 0, 99);
            last->setEffectByDefine(registry->findEffect("図形"));
            last->addEffectByName(name);
        }
        // The wipe of the last object names the PNG entry, which follows the seven built-ins.
        Effect::EffectItemSelect* kind = nullptr;
        for (const auto& effect : last->effects)
            for (auto* item : effect->items)
                if (item->name == "ワイプの種類") kind = dynamic_cast<Effect::EffectItemSelect*>(item);
        ASSERT_TRUE(kind);
        ASSERT_TRUE(kind->list->contains("sunrise"));
        kind->value = kind->list->at("sunrise");
        EXPECT_EQ(kind->value, 7);
        scene->flushLayers();
        project.saveProjectFile(file.string());
        written = TestSupport::readFile(file);
    }
    ASSERT_NE(written.find("=sunrise\r\n"), std::string::npos) << written;
    TestSupport::expectEditorKeepsProject(data, file, written);
}

} // namespace
