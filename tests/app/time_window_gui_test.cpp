// The time-control window in the whole editor, used with the mouse and keyboard from outside as a
// user would: switching a number row to a time-curve movement shows the window with its curve, a
// drag of a handle is one undo step, and Ctrl+S saves the curve into the project.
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
#include <utility>
#include <vector>

// Named: the unity batches of the tests share one translation unit.
namespace time_window_program {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned backgroundColour = 0x202020; // "Background"
constexpr unsigned groupingColour = 0x2c2c2c; // "Grouping"
constexpr unsigned bodyColour = 0x363636; // "ButtonBody"
constexpr unsigned handleAfterColour = 0x40c0ff; // "AnchorIn": the ring at a handle after an anchor
constexpr unsigned handleBeforeColour = 0xffc040; // "AnchorOut": the ring at a handle before one
constexpr int itemHeight = 20; // "SettingItemHeight"

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The tops of the setting blocks in column x: a "Background" pixel over a "Grouping" caption row.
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

// The runs of "ButtonBody" at least `minimum` pixels long along row y.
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

// The lowest group of pixels of the colour in the image that were not of it in the earlier image
// (the curve editor lies below the rows, whose icons may share the colour): their count and centre.
struct Spot {
    int count = 0;
    int x = 0;
    int y = 0;
};
Spot find(const std::shared_ptr<GdkPixbuf>& image, const std::shared_ptr<GdkPixbuf>& earlier, int width, int height,
          unsigned colour) {
    const auto fresh = [&](int x, int y) {
        return X::near(X::pixel(image, x, y), colour, 8) && !X::near(X::pixel(earlier, x, y), colour, 8);
    };
    std::optional<std::pair<int, int>> lowest;
    for (int y = height - 1; y >= 0 && !lowest; --y)
        for (int x = 0; x < width && !lowest; ++x)
            if (fresh(x, y)) lowest = std::pair{x, y};
    Spot spot;
    if (!lowest) return spot;
    long long sumX = 0, sumY = 0;
    for (int y = std::max(0, lowest->second - 12); y <= lowest->second; ++y)
        for (int x = std::max(0, lowest->first - 12); x < std::min(width, lowest->first + 13); ++x)
            if (fresh(x, y)) {
                ++spot.count;
                sumX += x;
                sumY += y;
            }
    spot.x = static_cast<int>(sumX / spot.count);
    spot.y = static_cast<int>(sumY / spot.count);
    return spot;
}

int occurrences(const std::string& text, const std::string& needle) {
    return TestSupport::countOccurrences(text, needle);
}

class TimeWindowProgram : public TestSupport::EditorProgramTest {
protected:
    TimeWindowProgram() : EditorProgramTest("time.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n"
                               "[Window.edit]\r\nhide=1\r\n");
        // A figure whose X moves straight from 0 to 10.
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n"
                                          "[0.1]\r\neffect.name=標準描画\r\nX=0.00,10.00,直線移動,0\r\n");
    }
};

TEST_F(TimeWindowProgram, ATimeCurveMovementShowsTheCurveAndAHandleDragIsOneUndoStepSavedWithCtrlS) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);
    const auto centre = at(place->x + place->width / 2, place->y + place->height / 2);

    // The object list's row, top right, focuses the object.
    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    const int listColumn = objectListColumn(*place);
    const std::optional<int> row = firstObjectRow(shot, *place);
    ASSERT_TRUE(row) << "no object row";
    xdotool("mousemove " + at(place->x + listColumn, place->y + *row) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
            centre + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "focused.png");
    const auto focused = shot; // the handle colours found later are new ones
    const int column = place->width - 20 - 5 * itemHeight - 12;
    const auto tops = blockTops(shot, column, place->height * 3 / 10, place->height);
    ASSERT_FALSE(tops.empty()) << "the source block; screenshot in " << temp.path();
    // The block's first row is X: its caption button, then the start and end sliders.
    const int rowY = tops.front() + itemHeight + 2 + itemHeight / 2;
    const auto runs = bodyRuns(shot, tops.front() + itemHeight + 4, place->width / 2, place->width, 24);
    ASSERT_GE(runs.size(), 3u) << "caption and two sliders; screenshot in " << temp.path();
    const auto& caption = runs[runs.size() - 3];

    // The caption opens the movement menu: the movements first, in the registry's order. Each
    // choice is logged; the walk stops at the time-curve movement.
    const std::string logged = "set move type [";
    bool switched = false;
    int choices = 0;
    // The usual place first: a choice of "移動無し" on the way would keep only X's first value.
    for (int downs : {3, 2, 4, 5, 6, 7, 8, 1}) {
        if (switched) break;
        std::string keys;
        for (int i = 0; i < downs; ++i) keys += " Down";
        xdotool("mousemove " + at(place->x + caption.first + 6, place->y + rowY) + " sleep 0.3 click 1 sleep 1 key" +
                keys + " sleep 0.3 key Return sleep 0.5");
        if (!editor.waitForCount(logged, choices + 1)) {
            xdotool("key Escape Escape sleep 0.3"); // a row that chose nothing (a submenu)
            continue;
        }
        ++choices;
        const std::string output = editor.errorOutput();
        const auto last = output.rfind(logged);
        switched =
            output.compare(last + logged.size(), std::string("直線移動(時間制御)]").size(), "直線移動(時間制御)]") == 0;
    }
    ASSERT_TRUE(switched) << editor.errorOutput();
    xdotool("mousemove " + centre + " sleep 1");

    // The window docks and shows the default curve: the handle rings of both anchors.
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "switched.png");
    const Spot after = find(shot, focused, place->width, place->height, handleAfterColour);
    const Spot before = find(shot, focused, place->width, place->height, handleBeforeColour);
    ASSERT_GT(after.count, 4) << "the first anchor's handle; screenshot in " << temp.path();
    ASSERT_GT(before.count, 4) << "the last anchor's handle";
    // The default handles point at each other along the diagonal: the first anchor's lies lower
    // left of the last one's.
    EXPECT_LT(after.x, before.x);
    EXPECT_GT(after.y, before.y);
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 1)) << editor.errorOutput();
    const std::string straight = "\r\nX=0.00,10.00,直線移動(時間制御),0\r\n";
    std::string saved = TestSupport::waitForFileText(project(), straight);
    EXPECT_NE(saved.find(straight), std::string::npos) << saved;

    // A drag of the first anchor's handle to the right, in steps.
    std::string drag = "mousemove " + at(place->x + after.x, place->y + after.y) + " sleep 0.3 mousedown 1 sleep 0.2";
    for (int step = 1; step <= 6; ++step)
        drag += " mousemove " + at(place->x + after.x + 6 * step, place->y + after.y) + " sleep 0.1";
    xdotool(drag + " mouseup 1 sleep 0.3 mousemove " + centre + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "dragged.png");
    const Spot moved = find(shot, focused, place->width, place->height, handleAfterColour);
    EXPECT_GT(moved.x, after.x + 20) << "the handle followed the pointer; screenshot in " << temp.path();
    xdotool("key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 2)) << editor.errorOutput();
    const std::string curved = "\r\nX=0.00,10.00,直線移動(時間制御),0|";
    saved = TestSupport::waitForFileText(project(), curved);
    const auto line = saved.find(curved);
    ASSERT_NE(line, std::string::npos) << saved;
    const std::string values = saved.substr(line + curved.size(), saved.find("\r\n", line + 2) - line - curved.size());
    EXPECT_EQ(occurrences(values, ","), 3) << "the first and last handles: " << values;

    // One Ctrl+Z takes the whole drag back to the straight curve; Ctrl+Shift+Z puts it again.
    xdotool("key ctrl+z");
    ASSERT_TRUE(editor.waitForOutput("Undo: ", 10000)) << editor.errorOutput();
    xdotool("sleep 0.5 key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 3)) << editor.errorOutput();
    saved = TestSupport::waitForFileText(project(), straight);
    EXPECT_NE(saved.find(straight), std::string::npos) << "one step undoes the drag\n" << saved;
    xdotool("key ctrl+shift+z");
    ASSERT_TRUE(editor.waitForOutput("Redo: ", 10000)) << editor.errorOutput();
    xdotool("sleep 0.5 key ctrl+s");
    ASSERT_TRUE(editor.waitForCount("save project file : ", 4)) << editor.errorOutput();
    saved = TestSupport::waitForFileText(project(), curved + values + "\r\n");
    EXPECT_NE(saved.find(curved + values + "\r\n"), std::string::npos) << saved;

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace time_window_program
