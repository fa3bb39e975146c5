// Files dragged from another program onto the main window on the test display: a small GTK drag
// source beside the window, its drag moved by xdotool as a user's hand would.
#include "ui/window/drop_target.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/window/mouse_probe.h"
#include "tests/ui/window/x_input.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using TestSupport::MouseProbe;
using TestSupport::XInput::ChildProgram;
using TestSupport::XInput::pump;
using TestSupport::XInput::pumpUntil;

constexpr int sourceX = 1500; // the drag source's window, right of the main window
constexpr int sourceY = 100;

class DropWindow : public ::testing::Test {
protected:
    // Brings up the services and waits for the main window to be on screen. A skip leaves the
    // service pointer null, which TearDown takes as the sign that nothing was acquired.
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        service = &Window::WindowService::acquire();
        GtkWidget* area = service->drawingArea();
        // The origin can be asked for only when the area has its GDK window, and it is needed to
        // turn client points into the screen points xdotool moves to.
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_window(area); }));
        gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
    }
    void TearDown() override {
        if (!service) return;
        // The probes go first, then the services in the reverse of the order in which they were
        // acquired.
        probes.clear();
        Window::WindowService::release();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
        pump(20);
    }
    // Each probe is held through its own pointer, so the returned reference stays good when later
    // calls make the vector grow.
    MouseProbe& add(const std::string& name, Media::PixelRect rect, int depth, bool dropTarget) {
        probes.push_back(std::make_unique<MouseProbe>(log, name, rect, depth));
        probes.back()->dropTarget = dropTarget;
        return *probes.back();
    }

    // Starts the source with what it offers, presses on it, moves through the client points of
    // the main window, lets go at the last one and waits for the drag's end.
    std::string drag(const std::vector<std::string>& offer, const std::vector<std::pair<int, int>>& path) {
        // The arguments are the source's screen position, then the kind of data, then its values,
        // as in "uris" followed by the list.
        std::vector<std::string> argv{LUMORA2_DRAG_SOURCE, std::to_string(sourceX), std::to_string(sourceY)};
        argv.insert(argv.end(), offer.begin(), offer.end());
        ChildProgram source(argv);
        // The press must not come before the source's window is up, or it would hit whatever lies
        // at that place.
        EXPECT_TRUE(pumpUntil([&] { return source.said("ready"); }, 10000)) << source.output();
        pump(200);
        const auto at = [](int x, int y) { return std::vector<std::string>{std::to_string(x), std::to_string(y)}; };
        // The whole gesture is one chain of xdotool commands, so the button stays down from the
        // press to the last move. The pauses give both programs time to handle each step.
        std::vector<std::string> moves{"xdotool",
                                       "mousemove",
                                       std::to_string(sourceX + 50),
                                       std::to_string(sourceY + 50),
                                       "sleep",
                                       "0.2",
                                       "mousedown",
                                       "1",
                                       "sleep",
                                       "0.1"};
        const auto step = [&](int x, int y, const char* pause) {
            moves.push_back("mousemove");
            for (const auto& c : at(x, y)) moves.push_back(c);
            moves.push_back("sleep");
            moves.push_back(pause);
        };
        // Past GTK's drag threshold on the source, then across to the window.
        step(sourceX + 60, sourceY + 60, "0.1");
        step(sourceX + 75, sourceY + 70, "0.2");
        step(sourceX - 200, sourceY + 200, "0.3");
        for (const auto& [x, y] : path) {
            // Every point is visited twice, two pixels apart, so the window sees a further move at
            // each place. A path that ends at 300, 250 is therefore let go at 302, 252.
            step(originX + x, originY + y, "0.3");
            step(originX + x + 2, originY + y + 2, "0.3");
        }
        moves.push_back("mouseup");
        moves.push_back("1");
        ChildProgram hand(moves);
        // The main window lives in this process, so its events must be pumped while the hand
        // moves; merely waiting for xdotool would leave the drag unanswered.
        EXPECT_TRUE(pumpUntil([&] { return !hand.running(); }, 20000));
        EXPECT_TRUE(pumpUntil([&] { return source.said("end"); }, 5000)) << source.output();
        pump(200); // the held leave goes out when no drop followed
        return source.output();
    }
    // The log's drop calls with repeated overs at one place folded into one.
    Log dropCalls() const {
        // Keeps the calls and drops their coordinates: "panel.dropOver 300,250" and
        // "panel.dropOver 302,252" become a single "panel.dropOver".
        Log calls;
        for (const auto& entry : log) {
            if (entry.find(".drop") == std::string::npos) continue;
            // An entry without coordinates has no space; find then gives npos and substr takes the
            // whole entry.
            const std::string name = entry.substr(0, entry.find(' '));
            // Folds neighbours only. An over that follows a leave, or one from another panel,
            // stays in the list, so a wrong order still shows.
            if (!calls.empty() && name.ends_with(".dropOver") && calls.back() == name) continue;
            calls.push_back(name);
        }
        return calls;
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    Window::WindowService* service = nullptr;
    int originX = 0;
    int originY = 0;
    Log log;
    std::vector<std::unique_ptr<MouseProbe>> probes;
};

TEST_F(DropWindow, DroppedFilesReachTheDeepestPanelThatTakesThemAsOverThenDropThenLeave) {
    MouseProbe& panel = add("panel", {0, 0, 600, 500}, 1, true);
    add("control", {200, 150, 200, 200}, 2, false); // no drops: the panel under it is asked
    // The point 300, 250 lies inside both the control and the panel, so the drag has to pass over
    // the deeper control to reach the panel.
    const std::string said = drag({"uris", "file:///tmp/a", "file:///tmp/b%20c", "http://example.com/x"}, {{300, 250}});
    EXPECT_EQ(dropCalls(), (Log{"panel.dropOver", "panel.drop", "panel.dropLeave"})) << said;
    // The panel gets plain paths: the escape %20 has become a space and the http address is left
    // out.
    EXPECT_EQ(panel.droppedFiles, (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
    EXPECT_NE(said.find("action 2\n"), std::string::npos) << said; // the copy was offered
    EXPECT_NE(said.find("finished\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("failed"), std::string::npos) << said;
    // Once the drop is done the target must have let go of its drag.
    EXPECT_FALSE(service->dropTarget()->drag());
}

TEST_F(DropWindow, TextOnlyReachesNoPanelAndTheSourceSeesNoDrop) {
    add("panel", {0, 0, 600, 500}, 1, true);
    // The panel would take files, so what turns this drag away is the kind of data it offers.
    const std::string said = drag({"text", "hello"}, {{300, 250}});
    EXPECT_EQ(dropCalls(), Log{}) << said;
    EXPECT_EQ(said.find("action 2\n"), std::string::npos) << said;
    EXPECT_NE(said.find("failed"), std::string::npos) << said;
}

// The panels are apart, with columns 400 to 499 belonging to neither, and the path goes from 200
// to 700. The first panel must hear its leave before the second hears an over, and the drop goes
// to the second alone.
TEST_F(DropWindow, CrossingToAnotherPanelLeavesTheFirstBeforeTheSecondIsAsked) {
    add("left", {0, 0, 400, 500}, 1, true);
    add("right", {500, 0, 400, 500}, 1, true);
    const std::string said = drag({"uris", "file:///tmp/a"}, {{200, 250}, {700, 250}});
    EXPECT_EQ(dropCalls(), (Log{"left.dropOver", "left.dropLeave", "right.dropOver", "right.drop", "right.dropLeave"}))
        << said;
}

TEST_F(DropWindow, AWindowWithNoPanelThatTakesDropsRefusesTheDrag) {
    // Here the files are fine and the panel is not a drop target; the source must see the same
    // outcome as for data that nobody takes.
    add("panel", {0, 0, 600, 500}, 1, false);
    const std::string said = drag({"uris", "file:///tmp/a"}, {{300, 250}});
    EXPECT_EQ(dropCalls(), Log{}) << said;
    EXPECT_EQ(said.find("action 2\n"), std::string::npos) << said;
    EXPECT_NE(said.find("failed"), std::string::npos) << said;
}

} // namespace
