// The whole editor's object setting panel, used with the mouse and keyboard from outside as a user
// would: the focus object's effects show as blocks, and a filter copied and pasted through the
// block menu lands in the saved project. Blocks are found by their colours: a 2-pixel
// "Background" separator over a "Grouping" caption row.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned backgroundColour = 0x202020; // "Background"
constexpr unsigned groupingColour = 0x2c2c2c; // "Grouping"
constexpr unsigned bodyColour = 0x363636; // "ButtonBody"
constexpr int itemHeight = 20; // "SettingItemHeight"

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The tops of the blocks in column x between the rows: a short "Background" run right above a
// "Grouping" row of nearly the caption's height.
std::vector<int> blockTops(const std::shared_ptr<GdkPixbuf>& image, int x, int from, int to) {
    std::vector<int> tops;
    for (int y = from + 2; y + itemHeight < to; ++y) {
        if (!X::near(X::pixel(image, x, y - 1), backgroundColour, 4)) continue;
        if (!X::near(X::pixel(image, x, y), groupingColour, 4)) continue;
        bool row = true;
        for (int i = 0; i < itemHeight - 4 && row; ++i) row = X::near(X::pixel(image, x, y + i), groupingColour, 4);
        if (row) tops.push_back(y);
    }
    return tops;
}

class SettingPanelProgram : public TestSupport::EditorProgramTest {
protected:
    SettingPanelProgram() : EditorProgramTest("setting.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n"
                               "[Window.edit]\r\nhide=1\r\n");
        // A figure with three filters, their blocks folded to their caption rows.
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n"
                                          "display.hide=1\r\n[0.1]\r\neffect.name=標準描画\r\n[0.2]\r\n"
                                          "effect.name=ぼかし\r\ndisplay.hide=1\r\n[0.3]\r\neffect.name=発光\r\n"
                                          "display.hide=1\r\n[0.4]\r\neffect.name=クロマキー\r\ndisplay.hide=1\r\n");
    }
};

TEST_F(SettingPanelProgram, TheFocusObjectsFiltersShowAsBlocksAndAPastedFilterIsSaved) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);

    // The object list's row, top right, focuses the object.
    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    const int listColumn = objectListColumn(*place);
    const std::optional<int> row = firstObjectRow(shot, *place);
    ASSERT_TRUE(row) << "no object row";
    // The panel's column: inside the caption rows, left of the source block's five buttons.
    const int panelRight = place->width - 20;
    const int column = panelRight - 5 * itemHeight - 12;
    const int panelTop = place->height * 3 / 10;
    EXPECT_TRUE(blockTops(shot, column, panelTop, place->height).empty()) << "no object shown yet";

    xdotool("mousemove " + at(place->x + listColumn, place->y + *row) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
            at(place->x + place->width / 2, place->y + place->height / 2) + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    auto tops = blockTops(shot, column, panelTop, place->height);
    keep(shot, "focused.png");
    ASSERT_EQ(tops.size(), 4u) << "the source block and three filters; screenshot in " << temp.path();
    // Each block is its caption and whole parameter rows.
    for (std::size_t i = 1; i < tops.size(); ++i) {
        const int gap = tops[i] - tops[i - 1];
        EXPECT_GE(gap, itemHeight + 4);
        EXPECT_EQ((gap - (itemHeight + 4)) % (itemHeight + 2), 0) << gap;
    }
    // Below the last block, past its rows, the panel shows its background.
    std::optional<int> below;
    for (int y = tops.back() + itemHeight; y + 12 < place->height && !below; ++y) {
        bool run = true;
        for (int i = 0; i < 12 && run; ++i) run = X::near(X::pixel(shot, column, y + i), backgroundColour, 4);
        if (run) below = y;
    }
    EXPECT_TRUE(below) << "below the blocks the panel shows its background";

    // The first filter's block menu: "コピー" is its fourth item, "貼り付け" its fifth.
    const int filterY = place->y + tops[1] + itemHeight / 2;
    const auto choose = [&](int downs) {
        std::string keys;
        for (int i = 0; i < downs; ++i) keys += " Down";
        xdotool("mousemove " + at(place->x + column, filterY) + " sleep 0.3 click 3 sleep 1 key" + keys +
                " sleep 0.3 key Return sleep 0.5");
    };
    choose(4);
    ASSERT_TRUE(editor.waitForOutput("copy effect", 10000)) << editor.errorOutput();
    choose(5);
    ASSERT_TRUE(editor.waitForOutput("paste effect", 10000)) << editor.errorOutput();
    xdotool("mousemove " + at(place->x + place->width / 2, place->y + place->height / 2) + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "pasted.png");
    tops = blockTops(shot, column, panelTop, place->height);
    EXPECT_EQ(tops.size(), 5u) << "the pasted filter has its block";

    // Ctrl+S saves the paste into the project; Ctrl+Z takes it back, Ctrl+Shift+Z puts it again.
    const std::string pasted = "[0.3]\r\neffect.name=ぼかし\r\n";
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 1)) << editor.errorOutput();
    std::string inProject = TestSupport::waitForFileText(project(), pasted);
    EXPECT_NE(inProject.find(pasted), std::string::npos) << inProject;
    xdotool("key ctrl+z");
    ASSERT_TRUE(editor.waitForOutput("Undo: ", 10000)) << editor.errorOutput();
    xdotool("sleep 0.5 key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 2)) << editor.errorOutput();
    inProject = TestSupport::waitForFileText(project(), pasted, false);
    EXPECT_EQ(inProject.find(pasted), std::string::npos) << inProject;
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    EXPECT_EQ(blockTops(shot, column, panelTop, place->height).size(), 4u) << "the undone paste lost its block";
    xdotool("key ctrl+shift+z");
    ASSERT_TRUE(editor.waitForOutput("Redo: ", 10000)) << editor.errorOutput();

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    const std::string saved = TestSupport::readFile(data() / "resume.lmp2");
    for (const char* line : {"[0.2]\r\neffect.name=ぼかし\r\n", "[0.3]\r\neffect.name=ぼかし\r\n",
                             "[0.4]\r\neffect.name=発光\r\n", "[0.5]\r\neffect.name=クロマキー\r\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

// The runs of "ButtonBody" at least `minimum` pixels long along row y: a row's caption button
// and its sliders, left to right.
std::vector<std::pair<int, int>> bodyRuns(const std::shared_ptr<GdkPixbuf>& image, int y, int from, int to,
                                          int minimum) {
    std::vector<std::pair<int, int>> runs;
    int first = -1;
    for (int x = from; x <= to; ++x) {
        const bool body = x < to && X::near(X::pixel(image, x, y), bodyColour, 4);
        if (body && first < 0) first = x;
        if (!body && first >= 0) {
            if (x - first >= minimum) runs.emplace_back(first, x - 1);
            first = -1;
        }
    }
    return runs;
}

TEST_F(SettingPanelProgram, AValueTypedIntoTheStartSliderIsTheSectionsStartValueAndOneUndoStep) {
    // A figure with one midpoint at 30 and the cursor at 40, inside the second section.
    TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                      "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                      "cursor.frame=40\r\n[0]\r\nlayer=0\r\nframe=0,30,59\r\n[0.0]\r\n"
                                      "effect.name=図形\r\n[0.1]\r\neffect.name=標準描画\r\n"
                                      "X=0.00,10.00,20.00,直線移動,0\r\n");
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
    keep(shot, "focused.png");
    const int panelRight = place->width - 20;
    const int column = panelRight - 5 * itemHeight - 12;
    const auto tops = blockTops(shot, column, place->height * 3 / 10, place->height);
    ASSERT_FALSE(tops.empty()) << "the source block; screenshot in " << temp.path();
    // The block's first row is the drawing's X: a caption button, then the start and end sliders.
    const int rowTop = tops.front() + itemHeight + 2;
    const auto runs = bodyRuns(shot, rowTop + 2, place->width / 2, place->width, 24);
    ASSERT_GE(runs.size(), 3u) << "caption and two sliders; screenshot in " << temp.path();
    const auto& start = runs[runs.size() - 2];
    const auto& end = runs.back();
    EXPECT_LT(start.second, end.first) << "the start slider left of the end slider";

    // A click without a drag opens the editor with its text selected; Return ends the typing.
    xdotool("mousemove " + at(place->x + (start.first + start.second) / 2, place->y + rowTop + itemHeight / 2) +
            " sleep 0.3 click 1 sleep 0.5 type --delay 80 33.5");
    xdotool("key Return sleep 0.5 mousemove " + at(place->x + place->width / 2, place->y + place->height / 2) +
            " sleep 0.3");
    // One Ctrl+Z takes back all four characters; Ctrl+Shift+Z puts them back.
    xdotool("key ctrl+z");
    ASSERT_TRUE(editor.waitForOutput("Undo: ", 10000)) << editor.errorOutput();
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 1)) << editor.errorOutput();
    const std::string before = "\r\nX=0.00,10.00,20.00,直線移動,0\r\n";
    std::string saved = TestSupport::waitForFileText(project(), before);
    EXPECT_NE(saved.find(before), std::string::npos) << saved;
    xdotool("key ctrl+shift+z");
    ASSERT_TRUE(editor.waitForOutput("Redo: ", 10000)) << editor.errorOutput();
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 2)) << editor.errorOutput();
    const std::string typed = "\r\nX=0.00,33.50,20.00,直線移動,0\r\n";
    saved = TestSupport::waitForFileText(project(), typed);
    EXPECT_NE(saved.find(typed), std::string::npos) << "the second section's start value\n" << saved;
    shot = X::screenshot(window);
    if (shot) keep(shot, "typed.png");

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace
