// The whole editor's media explorer, used from outside as a user would: the panel is opened
// from the view menu with the keyboard, a folder typed into its address field is listed (seen in
// the screenshot), and a bookmark added through the panel's menu names the folder after a
// restart, where removing it rewrites the bookmark file.
#include "foundation/ini_file.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Named: these helpers share a compilation unit with other whole-program tests.
namespace ExplorerProgramTest {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr int headerHeight = 28; // "ExplorerHeaderHeight": the button and address row

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

bool dark(unsigned colour) {
    return ((colour >> 16) & 0xFF) < 0x60 && ((colour >> 8) & 0xFF) < 0x60 && (colour & 0xFF) < 0x60;
}
bool bright(unsigned colour) {
    return ((colour >> 16) & 0xFF) >= 0xA0 && ((colour >> 8) & 0xFF) >= 0xA0 && (colour & 0xFF) >= 0xA0;
}

// The pixels of a rectangle that are text-bright.
int brightPixels(const std::shared_ptr<GdkPixbuf>& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (bright(X::pixel(image, x, y))) ++count;
    return count;
}

// The rightmost text-bright column of a rectangle, or `left` when there is none.
int rightmostBright(const std::shared_ptr<GdkPixbuf>& image, int left, int top, int right, int bottom) {
    int found = left;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (bright(X::pixel(image, x, y))) found = std::max(found, x);
    return found;
}

class ExplorerProgram : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        fs::create_directories(empty());
        for (int i = 1; i <= 8; ++i)
            TestSupport::writeFile(footage() / ("holiday_clip_number_" + std::to_string(i) + "_final.mp4"), "x");
        // The explorer starts hidden in an empty folder; the timeline and the preview stay out
        // of the way.
        TestSupport::writeFile(data() / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n"
                                                       "[Window.edit]\r\nhide=1\r\n[Window.preview]\r\nhide=1\r\n"
                                                       "[Window.explorer:1]\r\nhide=1\r\nFolderPath=" +
                                                           empty().string() + "\r\n");
    }
    fs::path data() const { return temp.path() / "data"; }
    fs::path empty() const { return temp.path() / "empty"; }
    fs::path footage() const { return temp.path() / "footage"; }
    fs::path bookmarks() const { return data() / "explorer.ini"; }
    static void xdotool(const std::string& arguments) { X::run("xdotool " + arguments); }

    // The top of the panels: the first dark pixel below the menu bar at the window's left edge.
    static std::optional<int> panelTop(const std::shared_ptr<GdkPixbuf>& image, int height) {
        for (int y = 0; y < height; ++y)
            if (dark(X::pixel(image, 2, y)) && dark(X::pixel(image, 2, y + 3))) return y;
        return std::nullopt;
    }
    // The explorer's file rows below its header, in its left part.
    static int rowPixels(const std::shared_ptr<GdkPixbuf>& image, int top, int width) {
        return brightPixels(image, 4, top + headerHeight + 30, width * 18 / 100, top + headerHeight + 170);
    }
    // The rightmost text of the address field.
    static int addressEnd(const std::shared_ptr<GdkPixbuf>& image, int top, int width) {
        return rightmostBright(image, 3 * headerHeight + 2, top + 4, width * 20 / 100 - headerHeight - 2,
                               top + headerHeight - 4);
    }
    // Takes screenshots until the condition holds on one (ten seconds at most).
    static bool waitForShot(unsigned long window, std::shared_ptr<GdkPixbuf>& shot, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            shot = X::screenshot(window);
            if (shot && done()) return true;
            xdotool("sleep 0.25");
        }
        return false;
    }
    // The back button's arrow: text-bright pixels in the first square of the row.
    static bool backArrow(const std::shared_ptr<GdkPixbuf>& image, int top) {
        return brightPixels(image, 4, top + 4, headerHeight - 4, top + headerHeight - 4) > 10;
    }
    // Right-clicks the point and chooses the menu's item `downs` steps down.
    static void chooseFromMenu(int x, int y, int downs) {
        std::string keys;
        for (int i = 0; i < downs; ++i) keys += " Down";
        // A left click first: a right press that takes the keyboard focus from the address field
        // opens no menu.
        xdotool("mousemove " + at(x, y) + " sleep 0.3 click 1 sleep 0.3 click 3 sleep 1");
        xdotool("key" + keys + " sleep 0.3 key Return");
    }

    TestSupport::TempDir temp;
};

TEST_F(ExplorerProgram, TheFirstPanelShowsAtTheTopLeftOnAFirstStartAndStaysShownAfterwards) {
    // Nothing saved yet: the data folder is new and empty.
    const fs::path fresh = temp.path() / "fresh";
    fs::create_directories(fresh);
    {
        ProgramProcess editor(fresh);
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        const auto place = X::geometry(window);
        ASSERT_TRUE(place);
        std::shared_ptr<GdkPixbuf> shot;
        std::optional<int> top;
        EXPECT_TRUE(waitForShot(window, shot, [&] {
            top = panelTop(shot, place->height);
            return top && backArrow(shot, *top) && addressEnd(shot, *top, place->width) > 3 * headerHeight + 10;
        })) << "the explorer's buttons and its folder's path at the top left";
        if (shot)
            X::savePng(shot, fs::path(TestSupport::editorPath()).parent_path().parent_path() / "screenshots" /
                                 "explorer_first_start.png");
        editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    }
    System::IniFile ini;
    ini.loadFile((fresh / "lumora2.ini").string());
    EXPECT_EQ(ini.getOrCreateValue("Window.explorer:1", "hide").text, "0");
    EXPECT_EQ(ini.getOrCreateValue("Window.explorer:1", "area").text, "0");
}

TEST_F(ExplorerProgram, APanelOpenedFromTheViewMenuBrowsesATypedFolderAndItsBookmarkSurvivesARestart) {
    const std::string mark = "Trip";
    {
        ProgramProcess editor(data());
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        const auto place = X::geometry(window);
        ASSERT_TRUE(place);
        xdotool("windowfocus --sync " + std::to_string(window) + " sleep 1");

        // The view menu (third caption), from its last item up past playback, the display aids
        // and the zooms to the explorers' folder, and its first explorer.
        xdotool("key F10 sleep 0.5 key Right sleep 0.3 key Right sleep 0.5");
        for (int i = 0; i < 10; ++i) xdotool("key Up sleep 0.1");
        xdotool("key Right sleep 0.5 key Return");

        std::shared_ptr<GdkPixbuf> shot;
        std::optional<int> top;
        // Once the menu has closed: the buttons, and no row for the empty folder.
        ASSERT_TRUE(waitForShot(window, shot, [&] {
            top = panelTop(shot, place->height);
            return top && backArrow(shot, *top) && rowPixels(shot, *top, place->width) == 0;
        })) << "the explorer panel shows its buttons and an empty folder";

        // The folder typed into the address field and Enter: its files are listed.
        const int addressX = place->x + 3 * headerHeight + 40;
        const int addressY = place->y + *top + headerHeight / 2;
        xdotool("mousemove " + at(addressX, addressY) + " sleep 0.3 click 1 sleep 0.3 key ctrl+a");
        xdotool("type --delay 20 '" + footage().string() + "'");
        xdotool("key Return");
        EXPECT_TRUE(waitForShot(window, shot, [&] { return rowPixels(shot, *top, place->width) > 300; }))
            << "the typed folder's files are listed";
        const int pathEnd = addressEnd(shot, *top, place->width);

        // Panel menu, first item: bookmark the folder under a name of the user's.
        chooseFromMenu(place->x + place->width / 10, place->y + *top + headerHeight + 200, 1);
        ASSERT_NE(X::findWindow(editor.pid(), "^ブックマークの追加$", 8000), 0u) << editor.errorOutput();
        xdotool("sleep 0.5 search --sync --onlyvisible --name '^ブックマークの追加$' windowfocus --sync sleep 0.3");
        xdotool("key ctrl+a");
        xdotool("type " + mark);
        xdotool("key Return sleep 1");
        shot = X::screenshot(window);
        ASSERT_TRUE(shot);
        EXPECT_LT(addressEnd(shot, *top, place->width), pathEnd) << "the field names the folder by its bookmark";

        editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    }
    const std::string written = TestSupport::readFile(bookmarks());
    EXPECT_EQ(written, "[bookmark.0]\r\nname=" + mark + "\r\npath=" + footage().string() + "\r\n");

    {
        // Restarted: the panel shows the folder again, named by the bookmark read from the file.
        ProgramProcess editor(data());
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        const auto place = X::geometry(window);
        ASSERT_TRUE(place);
        std::shared_ptr<GdkPixbuf> shot;
        std::optional<int> top;
        ASSERT_TRUE(waitForShot(window, shot, [&] {
            top = panelTop(shot, place->height);
            return top && rowPixels(shot, *top, place->width) > 300;
        })) << "the explorer shows the folder again";
        const int named = addressEnd(shot, *top, place->width);

        // The folder counts as bookmarked: the menu's first choosable item removes it.
        chooseFromMenu(place->x + place->width / 10, place->y + *top + headerHeight + 200, 1);
        xdotool("sleep 1");
        EXPECT_EQ(X::findWindow(editor.pid(), "^ブックマークの追加$", 500), 0u) << "no second bookmark was asked for";
        shot = X::screenshot(window);
        ASSERT_TRUE(shot);
        EXPECT_GT(addressEnd(shot, *top, place->width), named) << "the field shows the path again";

        editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    }
    EXPECT_EQ(TestSupport::readFile(bookmarks()), "") << "the removal rewrote the file";
}

} // namespace ExplorerProgramTest
