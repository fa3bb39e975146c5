// The real editor's pop-ups as a user meets them: the tracking tooltip never outlives its cause (an
// opened menu, a dialog, an object that ended during playback), and a right click on the timeline
// opens its menu also when it takes the keyboard from a text field.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/timeline_bars.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace PopupsGui {

namespace X = TestSupport::X;
using TestSupport::ProgramProcess;

constexpr const char* toolTipType = "_NET_WM_WINDOW_TYPE_TOOLTIP";
constexpr const char* menuType = "_NET_WM_WINDOW_TYPE_POPUP_MENU";

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Waits for the condition (5 s at most).
bool within(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The middle of the leftmost white disc in the screenshot: a figure as the preview shows it, wherever
// the layout put the preview. Text and white strips are no disc: too small, not square or not full.
std::optional<std::pair<int, int>> whiteDiscCentre(const std::shared_ptr<GdkPixbuf>& shot) {
    const int width = gdk_pixbuf_get_width(shot.get());
    const int height = gdk_pixbuf_get_height(shot.get());
    const auto white = [&](int x, int y) {
        const unsigned colour = X::pixel(shot, x, y);
        return (colour >> 16 & 0xFF) >= 240 && (colour >> 8 & 0xFF) >= 240 && (colour & 0xFF) >= 240;
    };
    std::vector<bool> seen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::optional<std::pair<int, int>> found;
    for (int y0 = 0; y0 < height; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            const auto index = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
            if (seen[index(x0, y0)] || !white(x0, y0)) continue;
            int left = x0, right = x0, top = y0, bottom = y0;
            long count = 0;
            std::vector<std::pair<int, int>> todo{{x0, y0}};
            seen[index(x0, y0)] = true;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height || seen[index(nx, ny)]) continue;
                    if (!white(nx, ny)) continue;
                    seen[index(nx, ny)] = true;
                    todo.emplace_back(nx, ny);
                }
            }
            const int w = right - left + 1, h = bottom - top + 1;
            const bool disc = w >= 20 && h >= 20 && w * 4 <= h * 5 && h * 4 <= w * 5 && count * 10 >= 6L * w * h;
            if (disc && (!found || left < found->first)) found = std::pair{(left + right) / 2, (top + bottom) / 2};
        }
    }
    return found;
}

class Popups : public TestSupport::EditorProgramTest {
protected:
    Popups() : EditorProgramTest("popups.lmp2") {}

    // A text object on layer 1 (frames 0 to 29) and a figure on layer 2 (frames 0 to 89, moved
    // aside in the frame); the text window shows a focused text object at the left.
    void write(const std::string& figureAt = "X=200.00", const std::string& more = "") {
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n"
                               "SingleClickFocusLayerObject=0\r\nLayerObjectMoveSnap=0\r\n"
                               "[Window.setting]\r\nleft=0.5\r\n[Window.object.list]\r\nleft=0.5\r\n"
                               "[Window.setting.text]\r\nShowWindowFocusTextObject=1\r\nleft=0\r\ntop=0\r\n"
                               "right=0.35\r\nbottom=0.7\r\narea=0\r\nhide=1\r\n");
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=テキスト\r\n"
                                          "テキスト=abc\r\n[0.1]\r\neffect.name=標準描画\r\n"
                                          "[1]\r\nlayer=1\r\nframe=0,89\r\n[1.0]\r\neffect.name=図形\r\n"
                                          "[1.1]\r\neffect.name=標準描画\r\n" +
                                              figureAt + "\r\n" + more);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    std::unique_ptr<ProgramProcess> start() {
        auto editor = std::make_unique<ProgramProcess>(data(), true, std::vector<std::string>{project().string()});
        window = X::findMainWindow(editor->pid(), 30000);
        EXPECT_NE(window, 0u) << editor->errorOutput();
        EXPECT_TRUE(editor->waitForOutput("load project file : " + project().string())) << editor->errorOutput();
        place = X::geometry(window);
        return editor;
    }
    // The figure's bar in the timeline (one ending elsewhere than `notRight`).
    std::optional<TestSupport::Bar> figureBar(int notRight = -1) {
        std::optional<TestSupport::Bar> found;
        within([&] {
            const auto shot = X::screenshot(window);
            return shot && (found = TestSupport::findBar(shot, 85, 95)).has_value() && found->right != notRight;
        });
        return found;
    }
    bool toolTipShown(pid_t pid) const { return !X::shownWindowsOfType(pid, toolTipType).empty(); }
    bool menuShown(pid_t pid) const { return !X::shownWindowsOfType(pid, menuType).empty(); }
    // Rests the pointer on the point until the tooltip shows, coming from the window's bottom edge
    // so that the object under it is hovered anew; again each second, since the panel may not show
    // the object yet (the preview's first frame).
    bool hoverUntilTip(ProgramProcess& editor, int x, int y) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            xdotool("mousemove " + at(x, place->y + place->height - 4) + " sleep 0.2 mousemove " +
                    at(x + attempt % 2, y));
            if (within([&] { return toolTipShown(editor.pid()); }, 1000)) return true;
        }
        return false;
    }
    // The editor on the default project, with the figure's bar found and the point on its body.
    std::unique_ptr<ProgramProcess> startOnFigure() {
        write();
        auto editor = start();
        if (window && place) bar = figureBar();
        EXPECT_TRUE(bar) << editor->errorOutput();
        if (bar) {
            x = place->x + bar->left + 40;
            y = place->y + bar->top + 8;
        }
        return editor;
    }
    void stop(ProgramProcess& editor) {
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    }

    unsigned long window = 0;
    std::optional<X::Geometry> place;
    std::optional<TestSupport::Bar> bar;
    int x = 0;
    int y = 0;
};

TEST_F(Popups, ARightClickThatTakesTheKeyboardFromATextFieldStillOpensTheTimelineMenu) {
    auto editor = startOnFigure();
    ASSERT_TRUE(bar);
    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    // The object list's row, top right, focuses the text object: the text window shows its editor.
    const std::optional<int> row = firstObjectRow(shot, *place);
    ASSERT_TRUE(row) << "no object row";
    xdotool("mousemove " + at(place->x + objectListColumn(*place), place->y + *row) + " sleep 0.3 click 1 sleep 0.8");
    // Into the editor, typing.
    xdotool("mousemove " + at(place->x + place->width / 8, place->y + place->height / 5) +
            " sleep 0.3 click 1 sleep 0.3 key End sleep 0.1 type --delay 30 xy");
    xdotool("sleep 0.3");
    // The first right click on an empty row of the timeline opens the menu.
    xdotool("mousemove " + at(place->x + bar->left + 300, place->y + bar->top + 8 + 60) + " sleep 0.3 click 3");
    const bool opened = within([&] { return menuShown(editor->pid()); });
    keep(X::screenshot(window), "right_click.png");
    EXPECT_TRUE(opened) << "the first right click opened no menu";
    xdotool("key Escape sleep 0.3");
    stop(*editor);
    // What was typed stayed in the text.
    EXPECT_NE(TestSupport::readFile(data() / "resume.lmp2").find("テキスト=abcxy"), std::string::npos);
}

TEST_F(Popups, TheTooltipGoesWhenAMenuOrAMessageBoxOpens) {
    auto editor = startOnFigure();
    ASSERT_TRUE(bar);

    // The object's name under the resting pointer; the menu bar opened from the keyboard.
    ASSERT_TRUE(hoverUntilTip(*editor, x, y)) << "no tooltip over the object";
    xdotool("key F10");
    ASSERT_TRUE(within([&] { return menuShown(editor->pid()); })) << "no menu";
    EXPECT_TRUE(within([&] { return !toolTipShown(editor->pid()); })) << "the tooltip stays over the open menu";
    // Resting there while the menu is open brings no tooltip back.
    xdotool("sleep 1");
    EXPECT_FALSE(toolTipShown(editor->pid()));
    xdotool("key Escape sleep 0.3 key Escape sleep 0.3");
    ASSERT_TRUE(within([&] { return !menuShown(editor->pid()); }));

    // The object moved by a drag, so that a new project asks first. The question box comes from the
    // shortcut while the pointer rests on the object with its tooltip.
    xdotool("mousemove " + at(x + 2, y) + " sleep 0.3 mousedown 1 sleep 0.1 mousemove " + at(x + 20, y) +
            " sleep 0.1 mousemove " + at(x + 32, y) + " sleep 0.3 mouseup 1");
    ASSERT_TRUE(figureBar(bar->right));
    ASSERT_TRUE(hoverUntilTip(*editor, x + 40, y)) << "no tooltip over the object";
    xdotool("key ctrl+n");
    const unsigned long box = X::findBoxBeside(editor->pid(), window, 10000);
    ASSERT_NE(box, 0u) << editor->errorOutput();
    EXPECT_TRUE(within([&] { return !toolTipShown(editor->pid()); })) << "the tooltip stays over the box";
    X::requestClose(box);
    stop(*editor);
}

TEST_F(Popups, APressWhereThePointerRestedWhileAMenuWasOpenFindsTheObjectThere) {
    auto editor = startOnFigure();
    ASSERT_TRUE(bar);
    xdotool("mousemove " + at(x, y) + " sleep 0.3 key F10");
    ASSERT_TRUE(within([&] { return menuShown(editor->pid()); })) << "no menu";
    xdotool("key Escape sleep 0.3 key Escape");
    ASSERT_TRUE(within([&] { return !menuShown(editor->pid()); }));
    // Pressed without a move: the object is dragged, not the cursor.
    xdotool("sleep 0.3 mousedown 1 sleep 0.1 mousemove " + at(x + 20, y) + " sleep 0.1 mousemove " + at(x + 30, y) +
            " sleep 0.3 mouseup 1");
    const auto moved = figureBar(bar->right);
    ASSERT_TRUE(moved) << "the object did not move";
    // Right ends compared: the cursor line at frame 0 covers the bar's first column before.
    EXPECT_EQ(moved->right - bar->right, 30);
    stop(*editor);
}

TEST_F(Popups, TheTooltipOfAnObjectInThePreviewGoesWhenPlaybackLeavesIt) {
    // The figure in the middle of the frame, where the pointer rests on it in the preview, and a
    // second one aside that plays on after the first ends.
    write("X=0.00", "[2]\r\nlayer=2\r\nframe=0,149\r\n[2.0]\r\neffect.name=図形\r\n[2.1]\r\n"
                    "effect.name=標準描画\r\nX=250.00\r\nY=120.00\r\n");
    auto editor = start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(place);
    ASSERT_TRUE(figureBar()) << editor->errorOutput();
    // The first figure where the preview shows it (the leftmost of the two), once it is drawn.
    std::optional<std::pair<int, int>> figure;
    ASSERT_TRUE(within([&] {
        const auto shot = X::screenshot(window);
        return shot && (figure = whiteDiscCentre(shot)).has_value();
    })) << "no figure in the preview";
    x = place->x + figure->first;
    y = place->y + figure->second;
    ASSERT_TRUE(hoverUntilTip(*editor, x, y)) << "no tooltip over the object in the preview";
    // Playback from the start: after frame 89 the figure has ended, and the other one plays on.
    xdotool("key Home sleep 0.3 key space");
    EXPECT_TRUE(within([&] { return !toolTipShown(editor->pid()); }, 10000))
        << "the tooltip keeps naming an object no longer shown";
    stop(*editor);
}

} // namespace PopupsGui
