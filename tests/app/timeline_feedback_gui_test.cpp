// The timeline of the real editor as a user sees it while working: a dragged object or edge follows
// the pointer before the button goes up, one-pixel lines cover whole pixels, and what the timeline
// draws over a saved strip (the guide line of a menu, the playback cursor) stays inside its panel.
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/timeline_bars.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace TimelineFeedbackGui {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned frameCursor = 0xff00ff; // the style's "FrameCursor" in these tests
constexpr unsigned border = 0x5a5a5a; // "Border"

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

using TestSupport::Bar;
using TestSupport::findBar;

// The pixels of the rectangle that differ between the two shots.
int changedPixels(const std::shared_ptr<GdkPixbuf>& a, const std::shared_ptr<GdkPixbuf>& b, int left, int top,
                  int right, int bottom) {
    int changed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) changed += X::pixel(a, x, y) != X::pixel(b, x, y) ? 1 : 0;
    return changed;
}

class TimelineFeedback : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data);
        fs::create_directories(file.parent_path());
        // Frames 0 to 99 on layer 0, at one pixel per frame: a bar 100 pixels long. Played at 15
        // frames a second, so that a loaded machine's slow screenshots still catch the playback.
        TestSupport::saveFigureProject(file, 99, 15);
        // Playback makes no sound here.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    std::unique_ptr<TestSupport::ProgramProcess> start() {
        // A cursor colour that half-blends visibly on the row colour, as in the report.
        TestSupport::writeFile(data / "style.conf", "[Color]\r\nFrameCursor=ff00ff\r\n");
        TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n"
                                                     "EditResume=1\r\nSingleClickFocusLayerObject=0\r\n"
                                                     "LayerObjectMoveSnap=0\r\n");
        auto editor =
            std::make_unique<TestSupport::ProgramProcess>(data, true, std::vector<std::string>{file.string()});
        window = X::findMainWindow(editor->pid(), 30000);
        EXPECT_NE(window, 0u) << editor->errorOutput();
        EXPECT_TRUE(editor->waitForOutput("load project file : " + file.string())) << editor->errorOutput();
        place = X::geometry(window);
        return editor;
    }

    // Shots until one satisfies the condition (10 s at most); the last shot stays in `image`.
    bool waitForShot(const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            image = X::screenshot(window);
            if (image && done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::optional<Bar> waitForBar(int minimum, int maximum, int notRight = -1) {
        std::optional<Bar> bar;
        waitForShot([&] {
            bar = findBar(image, minimum, maximum);
            return bar && bar->right != notRight;
        });
        return bar;
    }
    // Kept beside the build for a look after a failure.
    void keep(const char* name) const {
        X::savePng(image, fs::path(TestSupport::editorPath()).parent_path().parent_path() / "screenshots" / name);
    }
    static void xdotool(const std::string& arguments) { X::run("xdotool " + arguments); }

    void stop(TestSupport::ProgramProcess& editor) {
        editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    }

    TestSupport::TempDir temp;
    fs::path data = temp.path() / "data";
    fs::path file = temp.path() / "x" / "feedback.lmp2";
    unsigned long window = 0;
    std::optional<X::Geometry> place;
    std::shared_ptr<GdkPixbuf> image;
};

TEST_F(TimelineFeedback, OnePixelLinesCoverWholePixels) {
    auto editor = start();
    ASSERT_NE(window, 0u);
    const auto bar = waitForBar(95, 105);
    ASSERT_TRUE(bar) << editor->errorOutput();
    keep("feedback_lines.png");
    // The cursor at frame 0 is the object area's first column (the bar starts right of it); the
    // body begins 6 pixels below the row's top, the cursor one pixel below it.
    const int column = bar->left - 1;
    const int rowTop = bar->top - 6;
    EXPECT_EQ(X::pixel(image, column, rowTop + 1), frameCursor) << std::hex << X::pixel(image, column, rowTop + 1);
    EXPECT_EQ(X::pixel(image, column, rowTop + 3), frameCursor) << std::hex << X::pixel(image, column, rowTop + 3);
    // The row's top line in "Border", from the area's first column on.
    EXPECT_EQ(X::pixel(image, column, rowTop), border) << std::hex << X::pixel(image, column, rowTop);
    EXPECT_EQ(X::pixel(image, column + 150, rowTop), border) << std::hex << X::pixel(image, column + 150, rowTop);
    stop(*editor);
}

TEST_F(TimelineFeedback, ADraggedObjectAndADraggedEndFollowThePointerBeforeTheRelease) {
    auto editor = start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(place);
    const auto before = waitForBar(95, 105);
    ASSERT_TRUE(before) << editor->errorOutput();
    const int y = place->y + before->top + 8;

    // The body, 120 pixels to the right, held there.
    int x = place->x + before->left + 50;
    xdotool("mousemove " + at(x, y) + " sleep 0.3 mousedown 1");
    for (int step = 1; step <= 6; ++step) xdotool("mousemove " + at(x + step * 20, y) + " sleep 0.05");
    const auto held = waitForBar(95, 105, before->right);
    keep("feedback_held.png");
    ASSERT_TRUE(held) << "the bar stays put while the button is held";
    EXPECT_EQ(held->right - before->right, 120);
    xdotool("mouseup 1 sleep 0.3");

    // Its end edge, 40 pixels further, held there: the bar grows before the release.
    x = place->x + held->right - 2;
    xdotool("mousemove " + at(x, y) + " sleep 0.3 mousedown 1");
    for (int step = 1; step <= 4; ++step) xdotool("mousemove " + at(x + step * 10, y) + " sleep 0.05");
    const auto longer = waitForBar(135, 145);
    keep("feedback_edge.png");
    ASSERT_TRUE(longer) << "the end stays put while the button is held";
    EXPECT_EQ(longer->left, held->left);
    xdotool("mouseup 1 sleep 0.3");

    stop(*editor);
    TestSupport::InProcessProgram program;
    Edit::Project project;
    project.loadProjectFile((data / "resume.lmp2").string());
    const auto& entry = project.getScene(0)->getLayerEntry(0);
    ASSERT_EQ(entry.objects.size(), 1u);
    EXPECT_EQ(entry.objects[0]->start, 120);
    EXPECT_EQ(entry.objects[0]->end, 259);
}

TEST_F(TimelineFeedback, TheGuideLineOfAMenuAndThePlaybackCursorStayInTheTimeline) {
    auto editor = start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(place);
    const auto bar = waitForBar(95, 105);
    ASSERT_TRUE(bar) << editor->errorOutput();
    // The left panels above the timeline's rows (the preview beside them may render a frame anew):
    // where the area's saved strips land when they are put back at the window's origin.
    const int bottom = bar->top - 60;
    const int right = place->width / 5;
    ASSERT_GT(bottom, 100);
    xdotool("mousemove " + at(place->x + place->width / 2, place->y + place->height - 4));
    // Once the panels have settled (the preview's first frame drawn): two shots alike.
    std::shared_ptr<GdkPixbuf> clean;
    ASSERT_TRUE(waitForShot([&] {
        const bool settled = clean && changedPixels(clean, image, 0, 0, right, bottom) == 0;
        clean = image;
        return settled;
    }));
    image = clean;
    keep("feedback_clean.png");

    // A context menu opened on an empty row, closed without a choice.
    xdotool("mousemove " + at(place->x + bar->left + 60, place->y + bar->top + 40) + " sleep 0.3 click 3 sleep 1");
    xdotool("key Escape sleep 0.3 mousemove " + at(place->x + place->width / 2, place->y + place->height - 4));
    EXPECT_TRUE(waitForShot([&] { return changedPixels(clean, image, 0, 0, right, bottom) == 0; }))
        << changedPixels(clean, image, 0, 0, right, bottom) << " pixels changed";
    keep("feedback_after_menu.png");

    // Home, then playback to the scene's end: the left panel keeps what it showed. The playback
    // cursor ("PlayerCursor") crosses the row above the bar while the scene plays.
    const auto playbackCursorShown = [&] {
        for (int x = bar->left - 1; x < bar->right; ++x)
            if (X::near(X::pixel(image, x, bar->top - 3), 0x40ff40, 8)) return true;
        return false;
    };
    xdotool("key Home sleep 0.3 key space");
    ASSERT_TRUE(waitForShot(playbackCursorShown)) << editor->errorOutput();
    ASSERT_TRUE(waitForShot([&] { return !playbackCursorShown(); })) << editor->errorOutput();
    EXPECT_TRUE(waitForShot([&] { return changedPixels(clean, image, 0, 0, right, bottom) == 0; }))
        << changedPixels(clean, image, 0, 0, right, bottom) << " pixels changed";
    keep("feedback_after_playback.png");
    stop(*editor);
}

} // namespace TimelineFeedbackGui
