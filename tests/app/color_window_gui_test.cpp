// The whole editor's colour window, used with the mouse and keyboard from outside as a user would:
// with a figure focused, a click on the hue ring and a saturation typed into the H/S/V input reach
// the figure's colour, which Ctrl+S saves. The window is found by its pixels: the ring's top is
// yellow at the default base angle of 60 degrees.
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

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned bodyColour = 0x363636; // "ButtonBody": an object list row, a slider
constexpr unsigned yellow = 0xffff00;
// "SettingItemHeight" 20 and "SettingItemMarginWidth" 8: the circle's top lies 116 pixels below the
// window's client top, the middle of the second input row 70.
constexpr int circleToSecondRow = 116 - 70;

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

class ColorWindowProgram : public TestSupport::EditorProgramTest {
protected:
    ColorWindowProgram() : EditorProgramTest("colour.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n"
                               "[Window.edit]\r\nhide=1\r\n"
                               "[Window.setting.color]\r\nleft=0\r\ntop=0\r\nright=0.35\r\nbottom=0.7\r\narea=0\r\n"
                               "hide=0\r\n");
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n"
                                          "[0.1]\r\neffect.name=標準描画\r\n");
    }
};

// The figure's saved colour, "rrggbb", or empty.
std::string savedColour(const std::string& text) {
    const std::string key = "\r\n色=";
    const auto at = text.find(key);
    return at == std::string::npos ? std::string{} : text.substr(at + key.size(), 6);
}

TEST_F(ColorWindowProgram, ARingClickAndATypedSaturationReachTheFocusObjectAndAreSaved) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);

    // The object list's row, top right, focuses the figure; the colour window binds its colour.
    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    const int listColumn = objectListColumn(*place);
    const std::optional<int> row = firstObjectRow(shot, *place);
    ASSERT_TRUE(row) << "no object row";
    xdotool("mousemove " + at(place->x + listColumn, place->y + *row) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
            at(place->x + place->width / 2, place->y + place->height / 2) + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "focused.png");

    // The ring's top: the highest yellow pixel in the left part of the window with a band of
    // yellow below it (the header's small pictures have none so tall).
    const int right = place->width * 2 / 5;
    const auto bandBelow = [&](int x, int y) {
        int band = 0;
        while (band < 80 && X::near(X::pixel(shot, x, y + band), yellow, 60)) ++band;
        return band;
    };
    std::optional<std::pair<int, int>> top;
    int band = 0;
    for (int y = 0; y < place->height && !top; ++y)
        for (int x = 0; x < right && !top; ++x)
            if (X::near(X::pixel(shot, x, y), yellow, 10) && (band = bandBelow(x, y)) >= 10) top = std::pair{x, y};
    ASSERT_TRUE(top) << "no hue ring; screenshot in " << temp.path();
    // A few pixels right of the top keep the hue near 60 degrees.
    xdotool("mousemove " + at(place->x + top->first + 2, place->y + top->second + band / 2) +
            " sleep 0.3 click 1 sleep 0.5");

    // The saturation slider: the rightmost slider body on the second input row.
    const int sliderRow = top->second - 1 - circleToSecondRow;
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    std::optional<int> sliderRight;
    for (int x = right; x > 0 && !sliderRight; --x)
        if (X::near(X::pixel(shot, x, sliderRow), bodyColour, 4)) sliderRight = x;
    ASSERT_TRUE(sliderRight) << "no saturation slider at row " << sliderRow << "; screenshot in " << temp.path();
    xdotool("mousemove " + at(place->x + *sliderRight - 60, place->y + sliderRow) +
            " sleep 0.3 click 1 sleep 0.5 type 100"); // the opened editor holds its text selected
    // Return ends the edit and gives the keyboard back to the window.
    xdotool("sleep 0.2 key Return sleep 0.5 mousemove " +
            at(place->x + place->width / 2, place->y + place->height / 2) + " sleep 0.5");

    // The preview shows the new colour left of the inputs.
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "typed.png");
    bool shown = false;
    for (int x = 0; x < *sliderRight && !shown; ++x) shown = X::near(X::pixel(shot, x, sliderRow), yellow, 24);
    EXPECT_TRUE(shown) << "the preview shows yellow; screenshot in " << temp.path();

    xdotool("key ctrl+s");
    std::string saved;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        saved = TestSupport::readFile(project());
        if (savedColour(saved) != "ffffff" && !savedColour(saved).empty()) break;
    }
    const std::string colour = savedColour(saved);
    ASSERT_EQ(colour.size(), 6u) << saved;
    const int red = std::stoi(colour.substr(0, 2), nullptr, 16);
    const int green = std::stoi(colour.substr(2, 2), nullptr, 16);
    const int blue = std::stoi(colour.substr(4, 2), nullptr, 16);
    EXPECT_GE(red, 235) << colour;
    EXPECT_GE(green, 235) << colour;
    EXPECT_LE(blue, 20) << colour;

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace

namespace {

// The colour row of the object setting panel (made wide enough for its input): a hex colour typed
// into it reaches the figure, Ctrl+S saves it and Ctrl+Z takes it back in one step.
class ColorRowProgram : public ColorWindowProgram {
protected:
    void SetUp() override {
        ColorWindowProgram::SetUp();
        if (IsSkipped()) return;
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n[Window.edit]\r\nhide=1\r\n"
                               "[Window.setting]\r\nleft=0.5\r\n[Window.object.list]\r\nleft=0.5\r\n");
    }
};

TEST_F(ColorRowProgram, AHexColourTypedIntoTheRowIsSavedAndUndoneInOneStep) {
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
    xdotool("mousemove " + at(place->x + listColumn, place->y + *row) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
            at(place->x + place->width / 2, place->y + place->height / 2) + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "row.png");

    // The swatch: the first solid white square right of the panel's middle, below the object list
    // (the figure in the preview lies left of the middle; text has no such block). The slider rows
    // above it may push it into the lower half.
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
    // The hex input lies left of the pick button, left of the swatch.
    const int inputX = swatch->first - 70;
    xdotool("mousemove " + at(place->x + inputX, place->y + swatch->second) +
            " sleep 0.3 click 1 sleep 0.5 type ff8000");
    xdotool("sleep 0.2 key Return sleep 0.5 mousemove " +
            at(place->x + place->width / 2, place->y + place->height - 40) + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "typed.png");
    EXPECT_TRUE(X::near(X::pixel(shot, swatch->first, swatch->second), 0xff8000, 8)) << "the swatch follows";

    const auto saveAndRead = [&](const std::string& unlike) {
        xdotool("key ctrl+s");
        std::string saved;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            saved = savedColour(TestSupport::readFile(project()));
            // The project as written before the first save holds no colour key at all.
            if (!saved.empty() && saved != unlike) break;
        }
        return saved;
    };
    EXPECT_EQ(saveAndRead("ffffff"), "ff8000");
    xdotool("key ctrl+z sleep 0.5");
    EXPECT_EQ(saveAndRead("ff8000"), "ffffff");

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace
