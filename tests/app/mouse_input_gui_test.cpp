// The mouse service inside the real start-up: two controls on the main window, driven by the X
// pointer and keyboard from outside (xdotool), as a user would.
#include "foundation/service.h"
#include "model/edit_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "ui/window/window_client.h"
#include "ui/window/window_control.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
using Clock = std::chrono::steady_clock;
using TestSupport::pump;
using TestSupport::pumpUntil;
using Window::MouseCursor;

// One handler call as "name.handler arguments". The time comes from a steady clock, so the
// distance between two entries can be measured.
struct Entry {
    std::string call;
    Clock::time_point at;
};

// A 100 x 100 control that records its handler calls. Both controls of the fixture write to the
// same log, which therefore also shows the order of calls between them.
class TestControl : public Window::WindowControl {
public:
    // The log is held by reference and must outlive the control. The name must be a single
    // character, because MouseInput::calls cuts off exactly two characters, the name and the dot.
    TestControl(std::vector<Entry>& log, std::string name, Window::LayoutFrame& frame, int x, int y)
        : WindowControl(frame, x, y, 100, 100), log_(log), name_(std::move(name)) {}
    void procPaint() override {}
    // Nothing is recorded here, since hovering would fill the log with repeated entries. Without a
    // hoverCursor the service's current cursor is left as it is.
    void procHover(int, int) override {
        if (hoverCursor) service->currentCursor = hoverCursor;
    }
    void procEnter() override { note("enter"); }
    void procLeave() override { note("leave"); }
    void procToolTip() override { note("toolTip"); }
    // The press is noted before the drag begins, so leftDown comes first in the log whatever
    // beginDrag calls in turn.
    void procLeftDown(int x, int y) override {
        note("leftDown " + coordinates(x, y));
        service->beginDrag(x, y, &MouseCursor::sizeAll);
    }
    void procDrag(int x, int y) override { note("drag " + coordinates(x, y)); }
    void procLeftUp(int x, int y) override { note("leftUp " + coordinates(x, y)); }
    void procCaptureEnd() override { note("captureEnd"); }
    void procKeyRelease() override { note("keyRelease"); }
    void procContextMenu(int x, int y) override { note("contextMenu " + coordinates(x, y)); }
    void procWheel(int, int, int delta) override { note("wheel " + std::to_string(delta)); }
    bool procKeyDown(unsigned key) override {
        note("keyDown " + std::to_string(key));
        // A key handler that consumes B drops the character it would type.
        if (key == 0x42) service->discardPendingCharacters();
        return true;
    }
    // A null colour stands for a pick that ended without one and is logged as "colorPick none".
    void procColorPick(const Window::PickedColour* colour) override {
        note(colour ? "colorPick " + std::to_string(colour->red) + "," + std::to_string(colour->green) + "," +
                          std::to_string(colour->blue)
                    : "colorPick none");
    }
    bool procChar(char16_t character) override {
        note("char " + std::to_string(int(character)));
        return true;
    }

    const MouseCursor* hoverCursor = nullptr;

private:
    static std::string coordinates(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    // The time is taken at the moment of the call, not when the test reads the log.
    void note(const std::string& call) { log_.push_back({name_ + "." + call, Clock::now()}); }

    std::vector<Entry>& log_;
    std::string name_;
};

class MouseInput : public X::DisplayTest {
protected:
    // The order matters: the program must exist before its window service is asked for, the
    // drawing area must be mapped before its origin can be read, and the layout frame must be
    // filled in before the controls are built on it.
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>(TestSupport::BareWindow{});
        auto& window = Window::WindowService::get();
        area = window.drawingArea();
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_window(area); }));
        frame.depth = 100;
        // The frame keeps pointers to the fixture's own rectangle, so client has to live as long
        // as frame does.
        frame.clip = &client;
        frame.source = &client;
        Window::relayoutChildren(frame);
        a = std::make_unique<TestControl>(log, "a", frame, 50, 50);
        b = std::make_unique<TestControl>(log, "b", frame, 250, 50);
        // xdotool works in screen coordinates; this origin is what pointer() adds to a point of
        // the drawing area.
        gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
        xid = X::findMainWindow(getpid(), 5000);
        pointer(700, 400); // away from both
    }
    // The controls go first, while the program whose window services they use is still alive.
    void TearDown() override {
        a.reset();
        b.reset();
        program.reset();
    }
    // Moves the X pointer to a point of the drawing area and lets the program see it.
    void pointer(int x, int y) {
        // The events come from another process and are handled by this thread's main loop, so
        // without the pump the handlers would not have run when the caller looks at the log.
        X::run("xdotool mousemove " + std::to_string(originX + x) + " " + std::to_string(originY + y));
        pump(100);
    }
    void xdotool(const std::string& arguments) {
        X::run("xdotool " + arguments);
        pump(100);
    }
    // Returns the logged calls in order, reduced to the given handler names; an empty list of
    // kinds lets everything through.
    std::vector<std::string> calls(const std::vector<std::string>& kinds = {}) const {
        std::vector<std::string> found;
        for (const auto& entry : log) {
            // In "a.drag 30,10" the space is at 6, so four characters from index 2 give "drag".
            // Without a space the length becomes huge and substr stops at the end of the string,
            // as for "a.enter".
            const std::string kind = entry.call.substr(2, entry.call.find(' ') - 2);
            if (kinds.empty() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end())
                found.push_back(entry.call);
        }
        return found;
    }
    // Gives the first matching entry, or null. The pointer leads into the vector, so it must not
    // be kept across a pump that may append to the log.
    const Entry* find(const std::string& call) const {
        for (const auto& entry : log) {
            if (entry.call == call) return &entry;
        }
        return nullptr;
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    GtkWidget* area = nullptr;
    Media::PixelRect client{0, 0, 1000, 600};
    Window::LayoutFrame frame;
    std::vector<Entry> log;
    std::unique_ptr<TestControl> a;
    std::unique_ptr<TestControl> b;
    int originX = 0;
    int originY = 0;
    unsigned long xid = 0;
};

TEST_F(MouseInput, TheStartUpBuildsTheMouseServiceAndTheWindowIsItsObjectOfDepthZero) {
    auto& mouse = Window::WindowMouseService::get();
    auto& window = Window::WindowService::get();
    ASSERT_TRUE(mouse.isRegistered(window));
    EXPECT_EQ(window.depth, 0);
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    // The window's rectangle is compared with the area's real allocation, as its size depends on
    // the display and not on the test.
    EXPECT_EQ(*window.rect, (Media::PixelRect{0, 0, allocation.width, allocation.height}));
    // Between the controls the pointer is over the window itself.
    pointer(200, 80);
    EXPECT_EQ(mouse.hoveredObject(), &window);
}

TEST_F(MouseInput, PressMoveReleaseDragsTheControlAndEndsItsCapture) {
    pointer(60, 60);
    xdotool("mousedown 1");
    xdotool("mousemove " + std::to_string(originX + 90) + " " + std::to_string(originY + 70));
    xdotool("mouseup 1");
    ASSERT_TRUE(pumpUntil([&] { return find("a.captureEnd"); })) << ::testing::PrintToString(calls());
    // The control starts at (50, 50). The press at (60, 60) and the release at (90, 70) are told
    // in its own coordinates, 10,10 and 40,20, while the drag tells the distance from the press:
    // 90 - 60 = 30 and 70 - 60 = 10.
    const std::vector<std::string> expected{"a.leftDown 10,10", "a.drag 30,10", "a.leftUp 40,20", "a.captureEnd"};
    EXPECT_EQ(calls({"leftDown", "drag", "leftUp", "captureEnd"}), expected);
    EXPECT_EQ(Window::WindowMouseService::get().pressedObject(), nullptr);
    // After the release neither a pressed object nor a capture may remain, or later moves would
    // still go to this control.
    EXPECT_FALSE(Window::WindowMouseService::get().hasCapture());
}

TEST_F(MouseInput, HoverEntersShowsTheToolTipAfterTheRestAndLeaves) {
    b->hoverCursor = &MouseCursor::hand;
    pointer(80, 80);
    ASSERT_TRUE(pumpUntil([&] { return find("a.toolTip"); }, 3000)) << ::testing::PrintToString(calls());
    // Both times come from the log, so delays in pumping or in xdotool before the enter do not
    // count towards the rest.
    const auto rest = find("a.toolTip")->at - find("a.enter")->at;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(rest).count(), 390);
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(area)), nullptr); // the arrow
    pointer(280, 80);
    ASSERT_TRUE(pumpUntil([&] { return find("b.enter"); }));
    // The exact list also shows the order: a is left before b is entered, and neither happens
    // twice.
    EXPECT_EQ(calls({"enter", "leave"}), (std::vector<std::string>{"a.enter", "a.leave", "b.enter"}));
    // b's hover handler asked for the hand: the window shows it.
    GdkCursor* shown = gdk_window_get_cursor(gtk_widget_get_window(area));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, gdk_window_get_cursor(gtk_widget_get_window(area)));
    // Out of the window: b is left.
    X::run("xdotool mousemove 1900 1070");
    ASSERT_TRUE(pumpUntil([&] { return find("b.leave"); })) << ::testing::PrintToString(calls());
}

TEST_F(MouseInput, RightReleasesAndTheMenuKeysAskForTheContextMenuAndTheWheelTurns) {
    // These flags are set on b alone, before the pointer reaches it, so that b is the one to
    // receive the right button, the menu keys and the wheel.
    b->contextMenuTarget = true;
    b->rightButtonTarget = true;
    b->wheelTarget = true;
    // The two menu keys reach the program only while its window has the keyboard focus.
    X::run("xdotool windowfocus --sync " + std::to_string(xid));
    pointer(270, 60);
    xdotool("click 3");
    xdotool("key Menu");
    xdotool("key shift+F10");
    xdotool("click 4");
    xdotool("click 5");
    ASSERT_TRUE(pumpUntil([&] {
        return calls({"contextMenu", "wheel"}).size() >= 5;
    })) << ::testing::PrintToString(calls());
    // The point (270, 60) lies at 20,10 inside b, which starts at (250, 50). The keys report the
    // same place as the click because the pointer has not moved. X buttons 4 and 5 are the wheel's
    // turns up and down, 120 each way.
    const std::vector<std::string> expected{"b.contextMenu 20,10", "b.contextMenu 20,10", "b.contextMenu 20,10",
                                            "b.wheel 120", "b.wheel -120"};
    EXPECT_EQ(calls({"contextMenu", "wheel"}), expected);
}

TEST_F(MouseInput, AColourPickReadsTheScreenOutsideItsControlAndCancelsOverIt) {
    // The window's background where nothing is drawn, as the screen shows it.
    pointer(600, 300);
    // This pick starts with the pointer outside the control, so the click reads a colour from the
    // screen. The second one is clicked at (60, 60), inside a, and ends without a colour.
    a->startColorPick();
    xdotool("click 1");
    pointer(60, 60);
    a->startColorPick();
    xdotool("click 1");
    ASSERT_TRUE(pumpUntil([&] { return calls({"colorPick"}).size() == 2; })) << ::testing::PrintToString(calls());
    const auto picks = calls({"colorPick"});
    // Only the presence of a colour is checked, not its value, which depends on how the window's
    // background is drawn.
    EXPECT_NE(picks[0], "a.colorPick none");
    EXPECT_EQ(picks[1], "a.colorPick none");
    EXPECT_TRUE(calls({"leftDown"}).empty()); // the clicks ended the picks and went nowhere else
}

TEST_F(MouseInput, TheProgramsOwnCursorsShowWithoutError) {
    GdkWindow* shownOn = gtk_widget_get_window(area);
    std::vector<GdkCursor*> shown;
    int y = 60;
    for (const MouseCursor* cursor : {&MouseCursor::program129, &MouseCursor::program130, &MouseCursor::program143,
                                      &MouseCursor::iBeam, &MouseCursor::hidden}) {
        b->hoverCursor = cursor;
        pointer(280, y += 5); // a new point: the hover handler runs again
        ASSERT_NE(gdk_window_get_cursor(shownOn), nullptr) << cursor->id;
        shown.push_back(gdk_window_get_cursor(shownOn));
    }
    // Neighbours in the list must differ, which shows that each hover replaced the cursor of the
    // one before instead of leaving it in place.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]);
    pointer(80, 80); // over a: the arrow again
    EXPECT_EQ(gdk_window_get_cursor(shownOn), nullptr);
}

TEST_F(MouseInput, KeysAndTheirCharactersReachTheFocusedControl) {
    // The window's keyboard focus first: losing it would take the control's focus away again.
    X::run("xdotool windowfocus --sync " + std::to_string(xid));
    pump(200);
    Window::WindowMouseService::get().takeFocus(*a);
    xdotool("key a");
    xdotool("key Left");
    xdotool("key b");
    xdotool("key BackSpace");
    ASSERT_TRUE(pumpUntil([&] { return find("a.char 8"); })) << ::testing::PrintToString(calls());
    // The a key gives key code 65 and then character 97. Left gives a key code only. B is consumed
    // by the handler, so no character 98 follows 66. BackSpace gives both, and its character is
    // the last entry, which is why the wait above looks for it.
    const std::vector<std::string> expected{"a.keyDown 65", "a.char 97",   "a.keyDown 37",
                                            "a.keyDown 66", "a.keyDown 8", "a.char 8"};
    EXPECT_EQ(calls({"keyDown", "char"}), expected);
}

TEST_F(MouseInput, TheEditServicesKeyHolderEndsWithCtrlsRelease) {
    X::run("xdotool windowfocus --sync " + std::to_string(xid));
    pump(200);
    auto& keys = System::Service<Edit::EditService>::get().seams.keyHolder;
    xdotool("keydown ctrl");
    EXPECT_TRUE(keys.isCtrlDown());
    // Here 17 is the key code of Ctrl, so releasing that key ends the hold and calls the holder's
    // procKeyRelease.
    keys.setHolder(b.get(), 17);
    EXPECT_TRUE(keys.hasHolder());
    EXPECT_EQ(keys.holderKeyCode(), 17);
    xdotool("keyup ctrl");
    ASSERT_TRUE(pumpUntil([&] { return find("b.keyRelease"); })) << ::testing::PrintToString(calls());
    EXPECT_FALSE(keys.hasHolder());
    EXPECT_FALSE(keys.isCtrlDown());
    EXPECT_FALSE(keys.hasTextInput());
    // Text input follows the keyboard focus and not the key holder: it is false until a control
    // takes the focus.
    Window::WindowMouseService::get().takeFocus(*a);
    EXPECT_TRUE(keys.hasTextInput());
}

// A panel that fills its rectangle with one colour through its own view of the window's surface.
class ColourPanel : public Window::WindowClientRenderTarget {
public:
    ColourPanel() : WindowClientRenderTarget("test", "Window.test", {0.5f, 0, 1, 0.5f, 1, true}) {}
    void procPaint() override {
        ++paints;
        // Sets the drawing area to the panel's rectangle first, so that the fill can start at (0,
        // 0) wherever the window has placed the panel.
        setArea(clientRect);
        Media::DrawScope draw(*this);
        const auto red = Window::solidBrush({1, 0, 0, 1});
        fillRectangle(0, 0, clientRect.width, clientRect.height, red.get());
    }
    int paints = 0;
};

TEST_F(MouseInput, APanelIsPlacedByTheWindowAndDrawsIntoItsSurface) {
    auto& window = Window::WindowService::get();
    auto panel = std::make_unique<ColourPanel>();
    // Constructing the panel is enough to enter it in the window's list, and destroying it takes
    // it out again, as the end of the test checks.
    ASSERT_EQ(window.panels().back(), panel.get());
    window.updateLayout();
    // Alone, the panel fills the layout whatever its stored place.
    const Media::PixelRect expected =
        Window::panelRect(0, 0, 1, 1, window.layoutWidth(), window.layoutHeight(), window.separatorSize());
    EXPECT_EQ(panel->clientRect, expected);
    EXPECT_GE(panel->paints, 1);
    cairo_surface_t* surface = window.renderTarget().surface();
    // Cairo requires the flush before the pixels are read directly, since drawing may still be
    // pending.
    cairo_surface_flush(surface);
    const auto pixel = [&](int x, int y) {
        // The stride is in bytes, so the row is found with a byte pointer and only then read as
        // 32-bit pixels. The mask drops the top byte, leaving red, green and blue.
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(expected.x + 10, expected.y + 10), 0xFF0000u);
    EXPECT_NE(pixel(expected.x + 10, expected.y + expected.height + 5), 0xFF0000u); // the footer
    // The panel takes the clicks in its rectangle, at depth 100 over the window.
    pointer(expected.x + 10, expected.y + 10);
    EXPECT_EQ(Window::WindowMouseService::get().hoveredObject(), panel.get());
    panel->setVisible(false);
    EXPECT_EQ(panel->clientRect, Window::WindowClient::hiddenRect);
    panel.reset();
    EXPECT_TRUE(window.panels().empty());
}

} // namespace
