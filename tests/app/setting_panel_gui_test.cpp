// The whole editor's object setting panel, used with the mouse and keyboard from outside as a user
// would: the focus object's effects show as blocks, a filter copied and pasted through the block
// menu lands in the saved project, a filter dragged by its caption moves in the chain, a file
// chosen through a source's file row gives the object the medium's length, a preset button writes
// its preset, and a text row half out of the panel paints inside it. Blocks are found by their
// colours: a 2-pixel "Background" separator over a "Grouping" caption row.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

// The block tops of the window once `count` of them show, or as they stand after 5 s; `shot` is
// the last screenshot taken.
std::vector<int> waitForBlockTops(unsigned long window, std::shared_ptr<GdkPixbuf>& shot, int x, int from, int to,
                                  std::size_t count) {
    std::vector<int> tops;
    for (int i = 0; i < 50 && tops.size() != count; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shot = X::screenshot(window);
        tops = shot ? blockTops(shot, x, from, to) : std::vector<int>{};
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

// The effect names of the saved project's first object, in chain order.
std::vector<std::string> savedChain(const std::string& file) {
    std::vector<std::string> names;
    const std::string key = "\r\neffect.name=";
    for (auto at = file.find(key); at != std::string::npos; at = file.find(key, at + key.size())) {
        const auto from = at + key.size();
        names.push_back(file.substr(from, file.find("\r\n", from) - from));
    }
    return names;
}

// Whether the saved project holds every one of the lines.
bool holdsLines(const std::string& file, const std::vector<std::string>& lines) {
    return std::all_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return file.find("\r\n" + line + "\r\n") != std::string::npos; });
}

// The effect rows' tests: the project's one object is focused first.
class EffectRowProgram : public SettingPanelProgram {
protected:
    // A project of one object on layer 0, frames 0 to 29, with these sections from "[0.0]" on.
    void writeOneObject(const std::string& effectSections) const {
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n" +
                                              effectSections);
    }
    // The editor's window once the project shows and its first object is focused; the pointer
    // then rests over the middle of the window.
    std::optional<Shown> showFocused(ProgramProcess& editor) const {
        auto shown = waitForProject(editor);
        if (!shown || !focusFirstObject(*shown, shown->place.width / 2, shown->place.height / 2)) return std::nullopt;
        return shown;
    }
    static std::string middle(const Shown& shown) {
        return at(shown.place.x + shown.place.width / 2, shown.place.y + shown.place.height / 2);
    }
};

// Suites of their own, so that their runs go beside the others.
class BlockDragProgram : public EffectRowProgram {};
class FileRowProgram : public EffectRowProgram {};
class TextRowProgram : public EffectRowProgram {};
class ButtonRowProgram : public EffectRowProgram {};

// A folded filter's caption row dragged above two others moves its effect there in one step.
TEST_F(BlockDragProgram, AFilterDraggedByItsCaptionAboveTwoOthersMovesThereInOneUndoStep) {
    writeOneObject("[0.0]\r\neffect.name=図形\r\ndisplay.hide=1\r\n[0.1]\r\neffect.name=標準描画\r\n[0.2]\r\n"
                   "effect.name=色調補正\r\ndisplay.hide=1\r\n[0.3]\r\neffect.name=ぼかし\r\ndisplay.hide=1\r\n"
                   "[0.4]\r\neffect.name=反転\r\ndisplay.hide=1\r\n");
    ProgramProcess editor(data(), true, {project().string()});
    const auto shown = showFocused(editor);
    ASSERT_TRUE(shown) << editor.errorOutput();
    const auto& place = shown->place;
    std::shared_ptr<GdkPixbuf> shot;
    const int column = place.width - 20 - 5 * itemHeight - 12;
    const auto tops = waitForBlockTops(shown->window, shot, column, place.height * 3 / 10, place.height, 4);
    ASSERT_TRUE(shot);
    keep(shot, "before.png");
    ASSERT_EQ(tops.size(), 4u) << "the source block and three folded filters; screenshot in " << temp.path();

    // Pressed on the last filter's caption, left of its buttons, and moved up in small steps to
    // above the first filter's caption.
    const int x = place.x + column;
    int y = place.y + tops[3] + itemHeight / 2;
    const int target = place.y + tops[1] - itemHeight / 2;
    std::string moves = "mousemove " + at(x, y) + " sleep 0.3 mousedown 1 sleep 0.2";
    while (y > target) {
        y = std::max(target, y - 4);
        moves += " mousemove " + at(x, y) + " sleep 0.05";
    }
    xdotool(moves + " sleep 0.3 mouseup 1 sleep 0.3 mousemove " + middle(*shown) + " sleep 0.3");
    shot = X::screenshot(shown->window);
    if (shot) keep(shot, "dragged.png");

    const std::vector<std::string> before{"図形", "標準描画", "色調補正", "ぼかし", "反転"};
    const std::vector<std::string> after{"図形", "標準描画", "反転", "色調補正", "ぼかし"};
    const auto savedAs = [&](const std::vector<std::string>& wanted) {
        return savedChain(
            TestSupport::waitForFile(project(), [&](const std::string& file) { return savedChain(file) == wanted; }));
    };
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 1)) << editor.errorOutput();
    EXPECT_EQ(savedAs(after), after) << "screenshots in " << temp.path();
    xdotool("key ctrl+z");
    ASSERT_TRUE(editor.waitForOutput("Undo: ", 10000)) << editor.errorOutput();
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 2)) << editor.errorOutput();
    EXPECT_EQ(savedAs(before), before) << "one undo step takes the whole drag back";

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

// A movie or a sound chosen through a source's "ファイル" row gives the object the medium's length,
// as a drop does.
TEST_F(FileRowProgram, AMovieOrSoundChosenThroughTheFileRowGivesTheObjectItsLength) {
    struct Case {
        const char* source;
        const char* output;
        fs::path file;
        int fileRow; // the row's place in the source block, the output's rows first
        const char* frames; // the object's frames saved afterwards
    };
    const Case cases[] = {
        {"動画ファイル", "標準描画",
         TestSupport::makeMedia("file_row_movie.mp4",
                                {"-f", "lavfi", "-i", "testsrc=s=160x90:r=30:d=2", "-pix_fmt", "yuv420p"}),
         15, "frame=0,59"},
        {"音声ファイル", "音声再生",
         TestSupport::makeMedia("file_row_tone.wav",
                                {"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "pcm_s16le"}),
         4, "frame=0,44"},
    };
    for (const auto& c : cases) {
        writeOneObject(std::string("[0.0]\r\neffect.name=") + c.source + "\r\n[0.1]\r\neffect.name=" + c.output +
                       "\r\n");
        ProgramProcess editor(data(), true, {project().string()});
        const auto shown = showFocused(editor);
        ASSERT_TRUE(shown) << c.source << "\n" << editor.errorOutput();
        const auto& place = shown->place;
        // Between the caption row's two rightmost buttons: a long caption reaches close to them.
        const int column = place.width - 20 - itemHeight - 3;
        std::shared_ptr<GdkPixbuf> shot;
        const auto tops = waitForBlockTops(shown->window, shot, column, place.height * 3 / 10, place.height, 1);
        ASSERT_TRUE(shot);
        keep(shot, "focused.png");
        ASSERT_EQ(tops.size(), 1u) << c.source << ": the source block; screenshot in " << temp.path();
        // The row's caption button, left in the row: the open chooser, its location field, the path.
        const int rowY = tops[0] + itemHeight + 2 + c.fileRow * (itemHeight + 2) + (itemHeight + 2) / 2;
        const auto runs = bodyRuns(shot, rowY, place.width / 2, column, 30);
        ASSERT_FALSE(runs.empty()) << c.source << ": no caption at y " << rowY;
        xdotool("mousemove " + at(place.x + (runs[0].first + runs[0].second) / 2, place.y + rowY) +
                " sleep 0.3 click 1");
        ASSERT_TRUE(answerFileChooser(editor, "開く", "ctrl+l", c.file)) << c.source << "\n" << editor.errorOutput();
        ASSERT_TRUE(editor.waitForOutput("open media file [" + c.file.string(), 15000)) << c.source << "\n"
                                                                                        << editor.errorOutput();
        xdotool("sleep 0.5 key ctrl+s");
        const std::string saved = TestSupport::waitForFileText(project(), c.frames);
        EXPECT_NE(saved.find(std::string("\r\n") + c.frames + "\r\n"), std::string::npos) << c.source << "\n" << saved;
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.wait(30000), 0) << c.source << "\n" << editor.errorOutput();
    }
}

// A scene chosen through the scene source's "シーン" row gives the object the scene's length.
TEST_F(FileRowProgram, AScenePickedThroughTheSceneRowGivesTheObjectItsLength) {
    TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                      "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                      "[scene.1]\r\nscene=1\r\nname=Clip\r\nvideo.width=640\r\nvideo.height=360\r\n"
                                      "video.rate=30\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\n"
                                      "effect.name=シーン\r\n[0.1]\r\neffect.name=標準描画\r\n[1]\r\nlayer=0\r\n"
                                      "scene=1\r\nframe=0,44\r\n[1.0]\r\neffect.name=図形\r\n[1.1]\r\n"
                                      "effect.name=標準描画\r\n");
    ProgramProcess editor(data(), true, {project().string()});
    const auto shown = showFocused(editor);
    ASSERT_TRUE(shown) << editor.errorOutput();
    const auto& place = shown->place;
    const int column = place.width - 20 - itemHeight - 3; // between the caption row's two rightmost buttons
    std::shared_ptr<GdkPixbuf> shot;
    const auto tops = waitForBlockTops(shown->window, shot, column, place.height * 3 / 10, place.height, 1);
    ASSERT_TRUE(shot);
    ASSERT_EQ(tops.size(), 1u) << "the source block; screenshot in " << temp.path();
    // The scene row, below the output's thirteen rows, the play position and the play speed: its
    // caption opens the scene menu, whose only entry is the other scene.
    const int rowY = tops[0] + itemHeight + 2 + 15 * (itemHeight + 2) + (itemHeight + 2) / 2;
    const auto runs = bodyRuns(shot, rowY, place.width / 2, column, 30);
    ASSERT_FALSE(runs.empty()) << "no caption at y " << rowY;
    xdotool("mousemove " + at(place.x + (runs[0].first + runs[0].second) / 2, place.y + rowY) +
            " sleep 0.3 click 1 sleep 0.8 key Down sleep 0.3 key Return sleep 0.5 key ctrl+s");
    // The first object's frames, right before its first effect's section.
    const std::string fitted = "\r\nframe=0,44\r\n[0.0]\r\n";
    const std::string saved = TestSupport::waitForFileText(project(), fitted);
    EXPECT_NE(saved.find(fitted), std::string::npos) << saved;
    EXPECT_EQ(X::findWindow(editor.pid(), "Application Exception$", 500), 0u) << editor.errorOutput();
    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

// A script-control row scrolled half out of the panel, typed into: its scroll bar paints inside the
// panel only, and the footer below keeps its own ground.
TEST_F(TextRowProgram, ATextRowsScrollBarHalfOutOfThePanelLeavesTheFooterAlone) {
    constexpr unsigned footerColour = 0x181818;
    writeOneObject(
        "[0.0]\r\neffect.name=図形\r\n[0.1]\r\neffect.name=標準描画\r\n[0.2]\r\neffect.name=スクリプト制御\r\n");
    ProgramProcess editor(data(), true, {project().string()});
    const auto shown = showFocused(editor);
    ASSERT_TRUE(shown) << editor.errorOutput();
    const auto& place = shown->place;
    const int column = place.width - 20 - 5 * itemHeight - 12;
    // One wheel step down over the panel: the script block's text row reaches past its bottom.
    xdotool("mousemove " + at(place.x + column, place.y + place.height * 2 / 3) + " sleep 0.3 click 5 sleep 0.5 " +
            "mousemove " + middle(*shown) + " sleep 0.5");
    // The source block's top went up behind the panel's header: the script's shows alone.
    std::shared_ptr<GdkPixbuf> shot;
    const auto tops = waitForBlockTops(shown->window, shot, column, place.height * 3 / 10, place.height, 1);
    ASSERT_TRUE(shot);
    keep(shot, "scrolled.png");
    ASSERT_EQ(tops.size(), 1u) << "the script's block; screenshot in " << temp.path();
    // The footer's rows: the last ones of the window, below the panel.
    const auto footerSpoiled = [&] {
        for (int y = place.height - 18; y < place.height - 2; ++y) {
            int run = 0;
            for (int x = place.width / 2; x < place.width; ++x) {
                run = X::near(X::pixel(shot, x, y), footerColour, 3) || X::pixel(shot, x, y) > 0x808080 ? 0 : run + 1;
                if (run >= 10) return true;
            }
        }
        return false;
    };
    ASSERT_FALSE(footerSpoiled()) << "the footer before typing; screenshot in " << temp.path();
    // Into the text row's visible top, and lines typed: the row scrolls its text and moves its bar.
    xdotool("mousemove " + at(place.x + column, place.y + tops[0] + itemHeight + 8) +
            " sleep 0.3 click 1 sleep 0.3 type --delay 50 'a'");
    xdotool("key Return Return Return sleep 0.5 mousemove " + middle(*shown) + " sleep 0.5");
    shot = X::screenshot(shown->window);
    ASSERT_TRUE(shot);
    keep(shot, "typed.png");
    EXPECT_FALSE(footerSpoiled()) << "screenshot in " << temp.path();

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

// The waveform source's "波形のプリセット" button opens the presets; the one chosen is written into
// the source as one undo step.
TEST_F(ButtonRowProgram, AWaveformPresetChosenFromItsButtonIsWrittenInOneUndoStep) {
    writeOneObject("[0.0]\r\neffect.name=音声波形表示\r\n[0.1]\r\neffect.name=標準描画\r\n");
    ProgramProcess editor(data(), true, {project().string()});
    const auto shown = showFocused(editor);
    ASSERT_TRUE(shown) << editor.errorOutput();
    const auto& place = shown->place;
    const int column = place.width - 20 - 5 * itemHeight - 12;
    // The panel scrolled to its end, where the source's last rows are.
    std::string wheel;
    for (int i = 0; i < 12; ++i) wheel += " click 5 sleep 0.1";
    xdotool("mousemove " + at(place.x + column, place.y + place.height * 2 / 3) + " sleep 0.3" + wheel +
            " sleep 0.3 mousemove " + middle(*shown) + " sleep 0.5");
    const auto shot = X::screenshot(shown->window);
    ASSERT_TRUE(shot);
    keep(shot, "scrolled.png");
    // Caption buttons stand at the rows' left; the rows of the cell sizes below the preset button
    // show their sliders only. The lowest pixel row that starts with a button's face (above or
    // below its caption) lies in the preset button.
    const int top = place.height * 3 / 10;
    int captionLeft = place.width;
    for (int y = top; y < place.height; ++y)
        if (const auto runs = bodyRuns(shot, y, place.width / 2, column, 30); !runs.empty())
            captionLeft = std::min(captionLeft, runs[0].first);
    std::optional<std::pair<int, int>> button;
    for (int y = place.height - 1; y > top && !button; --y)
        if (const auto runs = bodyRuns(shot, y, place.width / 2, column, 30);
            !runs.empty() && runs[0].first <= captionLeft + 2)
            button = std::pair{(runs[0].first + runs[0].second) / 2, y};
    ASSERT_TRUE(button) << "no preset button; screenshot in " << temp.path();

    // The fifth preset: 40 columns, 80 spaces, spectrum and mirror.
    xdotool("mousemove " + at(place.x + button->first, place.y + button->second) +
            " sleep 0.3 click 1 sleep 0.8 key Down Down Down Down Down sleep 0.3 key Return sleep 0.5 mousemove " +
            middle(*shown) + " sleep 0.3");
    const std::vector<std::string> preset{"横解像度=40", "横スペース=80", "スペクトラム表示=1", "ミラー表示=1"};
    const std::vector<std::string> none{"横解像度=0", "横スペース=0", "スペクトラム表示=0", "ミラー表示=0"};
    const auto saved = [&](const std::vector<std::string>& lines) {
        return TestSupport::waitForFile(project(), [&](const std::string& file) { return holdsLines(file, lines); });
    };
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 1)) << editor.errorOutput();
    std::string file = saved(preset);
    EXPECT_TRUE(holdsLines(file, preset)) << file << "\nscreenshot in " << temp.path();
    xdotool("key ctrl+z");
    ASSERT_TRUE(editor.waitForOutput("Undo: ", 10000)) << editor.errorOutput();
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 2)) << editor.errorOutput();
    file = saved(none);
    EXPECT_TRUE(holdsLines(file, none)) << "one step\n" << file;

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace
