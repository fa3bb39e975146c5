// The object setting panel's colour and list rows in the whole editor, used with the mouse and
// keyboard from outside as a user would: a hex colour typed into a filter's colour row and a blend
// mode chosen with the wheel over the open list are saved with Ctrl+S, and Ctrl+Z takes each back
// in one step.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// Named, so that its file-local names never meet a neighbour's in a unity batch.
namespace SettingListRowsTest {
namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr int rowPitch = 22; // "SettingItemHeight" + 2
// The gradation's blend row lies two rows above its start colour row (the shape row between).
constexpr int blendAboveColourRows = 2;

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The value of "key=" on its own line of the saved gradation filter, or "" without one.
std::string savedValue(const std::string& text, const std::string& key) {
    const auto filter = text.find("effect.name=グラデーション\r\n");
    if (filter == std::string::npos) return {};
    const std::string start = "\r\n" + key + "=";
    const auto found = text.find(start, filter);
    if (found == std::string::npos) return {};
    const auto from = found + start.size();
    return text.substr(from, text.find("\r\n", from) - from);
}

class SettingListRowsProgram : public TestSupport::EditorProgramTest {
protected:
    SettingListRowsProgram() : EditorProgramTest("rows.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        // The panel as wide as half the window, so the colour row's input fits.
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n[Window.edit]\r\nhide=1\r\n"
                               "[Window.setting]\r\nleft=0.5\r\n[Window.object.list]\r\nleft=0.5\r\n");
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n"
                                          "display.hide=1\r\n[0.1]\r\neffect.name=標準描画\r\n[0.2]\r\n"
                                          "effect.name=グラデーション\r\n");
    }
};

TEST_F(SettingListRowsProgram, AHexColourAndAWheelChosenBlendModeAreSavedAndUndoneOneStepEach) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);
    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    const int listColumn = objectListColumn(*place);
    const std::optional<int> row = firstObjectRow(shot, *place);
    ASSERT_TRUE(row) << "no object row";
    const std::string away = at(place->x + place->width / 2, place->y + place->height - 40);
    xdotool("mousemove " + at(place->x + listColumn, place->y + *row) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
            away + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "focused.png");

    // The white swatch of the gradation's start colour row, right of the panel's middle (the figure's
    // own block is folded).
    const auto solid = [&](int x, int y) {
        for (int dy = 0; dy < 10; ++dy)
            for (int dx = 0; dx < 10; ++dx)
                if (X::pixel(shot, x + dx, y + dy) != 0xffffff) return false;
        return true;
    };
    std::optional<std::pair<int, int>> swatch;
    for (int y = place->height * 3 / 10; y < place->height - 20 && !swatch; ++y)
        for (int x = place->width / 2; x < place->width - 20 && !swatch; ++x)
            if (solid(x, y)) swatch = std::pair{x + 5, y + 5};
    ASSERT_TRUE(swatch) << "no colour row; screenshot in " << temp.path();
    const int blendY = swatch->second - blendAboveColourRows * rowPitch;

    xdotool("mousemove " + at(place->x + swatch->first - 70, place->y + swatch->second) +
            " sleep 0.3 click 1 sleep 0.5 type ff8000");
    xdotool("sleep 0.2 key Return sleep 0.5 mousemove " + away + " sleep 0.5");

    // A click opens the list under the value; one notch down chooses the next mode.
    const std::string blendButton = at(place->x + swatch->first, place->y + blendY);
    xdotool("mousemove " + blendButton + " sleep 0.3 click 1 sleep 0.5 click 5 sleep 0.5");
    shot = X::screenshot(window);
    if (shot) keep(shot, "list.png");
    xdotool("key Escape sleep 0.3 mousemove " + away + " sleep 0.5");

    std::string saved;
    const auto saveUntil = [&](const std::string& colour, const std::string& blend) {
        xdotool("key ctrl+s");
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            saved = TestSupport::readFile(project());
            if (savedValue(saved, "開始色") == colour && savedValue(saved, "合成モード") == blend) return true;
        }
        return false;
    };
    EXPECT_TRUE(saveUntil("ff8000", "加算")) << saved << "\nscreenshots in " << temp.path();
    xdotool("key ctrl+z sleep 0.5");
    EXPECT_TRUE(saveUntil("ff8000", "通常")) << "the blend mode undone alone\n" << saved;
    xdotool("key ctrl+z sleep 0.5");
    EXPECT_TRUE(saveUntil("ffffff", "通常")) << "then the colour\n" << saved;

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace
} // namespace SettingListRowsTest
