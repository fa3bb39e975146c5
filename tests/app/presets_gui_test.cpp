// The movement presets and the palettes as the editor's own start-up loads them: a first start
// writes the built-in palette, the registry offers the shipped and the user's presets, and their
// menu settings reach the main ini at exit.
#include "effect/effect_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

class ProgramPresets : public X::DisplayTest {};

TEST_F(ProgramPresets, AFirstStartWritesTheDefaultPaletteAndOffersThePresets) {
    TestSupport::InProcessProgram program(
        [](const TestSupport::DataFolder& data) { data.write("Default/Mine.params", "params=0.1,0,0.9,1\r\n"); });
    auto& registry = Effect::EffectService::get();

    std::vector<std::string> presets;
    for (const auto* define : registry.movementParamsManager.getList()) presets.push_back(define->name);
    ASSERT_GE(presets.size(), 2u);
    EXPECT_EQ(presets.front(), "直線"); // the shipped file comes first
    EXPECT_EQ(presets.back(), "Mine");
    EXPECT_EQ(registry.movementParamsManager.movementParamsMap.at("Mine").values,
              (std::vector<double>{0.1, 0, 0.9, 1}));

    const std::string written = program.data().read("Default/default.palette");
    EXPECT_EQ(TestSupport::countOccurrences(written, "\r\n"), 64) << written;
    EXPECT_EQ(written.rfind("0=ffffff|white\r\n1=dfdfdf\r\n", 0), 0u) << written;
    EXPECT_EQ(Effect::findPresetColor("magenta"), (System::ColorRGBA{1, 0, 1, 1}));

    // Naming an entry goes through the running edit service's section and saves the palette.
    auto& palettes = registry.paletteManager;
    palettes.setPresetColorName(*palettes.paletteMap.at("default").palette, 1, "light");
    EXPECT_NE(program.data().read("Default/default.palette").find("\r\n1=dfdfdf|light\r\n"), std::string::npos);
    EXPECT_EQ(Effect::findPresetColor("light"), (System::ColorRGBA{0.875f, 0.875f, 0.875f, 1}));
}

TEST_F(ProgramPresets, TheEditorKeepsThePresetsMenuSettings) {
    TestSupport::TempDir temp;
    const fs::path data = temp.path() / "data";
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Params.加速]\r\nlabel=Ease\r\n");
    TestSupport::ProgramProcess editor(data);
    ASSERT_NE(X::findMainWindow(editor.pid(), 20000), 0u) << editor.errorOutput();
    EXPECT_TRUE(editor.waitForOutput("register movement params [加減速]")) << editor.errorOutput();
    EXPECT_TRUE(editor.waitForOutput("register preset color [black]")) << editor.errorOutput();
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();

    EXPECT_TRUE(fs::exists(data / "Default" / "default.palette"));
    const std::string ini = TestSupport::readFile(data / "lumora2.ini");
    EXPECT_NE(ini.find("[Params.加速]\r\nlabel=Ease\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Params.加減速]\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Color.white]\r\n"), std::string::npos) << ini;
}

} // namespace
