// The drop-down list on the test display, opened under a field of the main window and driven by
// the X pointer and keyboard from outside (xdotool), as a user would.
#include "ui/window/list_box.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/window/mouse_probe.h"
#include "tests/ui/window/x_input.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using TestSupport::MouseProbe;
using TestSupport::XInput::pump;
using TestSupport::XInput::pumpUntil;
using TestSupport::XInput::xdotool;
using Window::ListBox;

// In client coordinates of the main window's drawing area; screen positions come from adding
// originX and originY.
constexpr Media::PixelRect fieldRect{100, 100, 180, 24};

// Brings up the services and the main window, lays a panel probe and a field probe over the client
// area, and collects in one log what reaches them and which row handlers ran. A test sends real X
// input, then reads the log through take() or clicks() and compares it with the entries it
// expects.
class ListBoxWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        service = &Window::WindowService::acquire();
        area = service->drawingArea();
        // The origin below needs a GdkWindow that is on the screen, so the mapping is awaited
        // first.
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_window(area); }));
        gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
        // A panel over the client area with a field on it, as a dialog or panel would have.
        panel = std::make_unique<MouseProbe>(log, "panel", Media::PixelRect{0, 0, 1000, 600}, 1);
        panel->rightButtonTarget = true;
        panel->contextMenuTarget = true;
        field = std::make_unique<MouseProbe>(log, "field", fieldRect, 2);
        field->wheelTarget = true;
        // Parks the pointer to the right of the field and of the list that opens below it, so that
        // opening a list does not put a row under the pointer.
        pointerAt(700, 500);
    }
    void TearDown() override {
        // Google Test calls TearDown even after a skip. The service is still null then and nothing
        // was acquired, so there is nothing to release.
        if (!service) return;
        // The list goes first because it refers to the field as its owner and its handlers write
        // to this fixture's log. The probes follow, then the services in the reverse of the order
        // they were acquired in.
        ListBox::hide();
        field.reset();
        panel.reset();
        Window::WindowService::release();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
        pump(20);
    }

    // Fills the list with `count` rows whose handlers write "ran N" and opens it under the field.
    void open(int count, int selection = -1) {
        // Starts a new list without the rows of the one before; rows and selection are set between
        // this call and show().
        ListBox::initialize();
        for (int i = 0; i < count; ++i)
            ListBox::addItem("row " + std::to_string(i), [this, i] { log.push_back("ran " + std::to_string(i)); });
        // With the default of -1 no row is selected.
        ListBox::setSelection(selection);
        ListBox::show(fieldRect.x, fieldRect.y, fieldRect.width, fieldRect.height, field.get());
        // show() returns before the window is mapped, and input sent earlier could miss it.
        ASSERT_TRUE(pumpUntil([] { return gtk_widget_get_mapped(ListBox::window()); }));
        pump(50);
    }
    // Moves the X pointer to a point of the main window's client area.
    void pointerAt(int x, int y) { xdotool({"mousemove", std::to_string(originX + x), std::to_string(originY + y)}); }
    // The middle of a visible row of the open list, on the screen.
    static std::pair<int, int> rowPoint(int row) {
        const auto frame = ListBox::frame();
        // Skips the 2 pixel border and counts rows from the one scrolled to the top: with rows 20
        // high and top row 1, row 3 has its middle at 2 + 40 + 10 = 52 below the frame's top. The
        // row must be visible, as nothing here scrolls to it.
        const int y = frame.y + 2 + (row - ListBox::topIndex()) * ListBox::itemHeight() + ListBox::itemHeight() / 2;
        return {frame.x + 30, y};
    }
    void pointerOnRow(int row) {
        const auto [x, y] = rowPoint(row);
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }
    // Returns the entries that start with one of the prefixes, or all of them when none is given.
    // The whole log is cleared in both cases, so entries filtered out here are gone for the next
    // call too.
    Log take(const std::vector<std::string>& prefixes = {}) {
        Log found;
        for (const auto& entry : log) {
            if (prefixes.empty() || std::any_of(prefixes.begin(), prefixes.end(),
                                                [&](const std::string& p) { return entry.rfind(p, 0) == 0; }))
                found.push_back(entry);
        }
        log.clear();
        return found;
    }
    // What reached a panel that a click would give it.
    Log clicks() {
        return take({"panel.leftDown", "panel.leftUp", "panel.rightDown", "panel.rightUp", "panel.contextMenu",
                     "field.leftDown", "field.leftUp", "ran"});
    }
    void resizeMainWindow(int height) {
        // The resize is only a request and takes effect later, hence the wait. The requested
        // height excludes decorations while the frame extents include them, so the comparison
        // needs a window manager that adds none.
        gtk_window_resize(service->window(), 1280, height);
        ASSERT_TRUE(pumpUntil([&] {
            GdkRectangle extents;
            gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(service->window())), &extents);
            return extents.height == height;
        }));
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    Window::WindowService* service = nullptr;
    GtkWidget* area = nullptr;
    int originX = 0;
    int originY = 0;
    // Declared ahead of the probes that write to it, so that it outlives them.
    Log log;
    std::unique_ptr<MouseProbe> panel;
    std::unique_ptr<MouseProbe> field;
};

TEST_F(ListBoxWindow, OpensUnderTheFieldAsWideAsItAndAQuarterOfTheWindowHigh) {
    struct Case {
        int windowHeight;
        int listHeight;
    };
    // A quarter of 1200 is 300, and 2 pixels of border above and below make 304. At 800 the
    // quarter would be only 200, yet the list keeps 260.
    for (const Case c : {Case{800, 260}, Case{1200, 304}}) {
        resizeMainWindow(c.windowHeight);
        // Resizing may move the window, so the origin from SetUp is read anew before it is used.
        gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
        open(100);
        const Window::ListBoxFrame expected{originX + fieldRect.x, originY + fieldRect.y + fieldRect.height,
                                            fieldRect.width, c.listHeight};
        EXPECT_EQ(ListBox::frame(), expected) << c.windowHeight;
        // The window itself is there.
        GdkWindow* window = gtk_widget_get_window(ListBox::window());
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        // frame() is the list's own account of its place; GDK's answer for the real window must
        // agree with it.
        EXPECT_EQ((Window::ListBoxFrame{x, y, gdk_window_get_width(window), gdk_window_get_height(window)}), expected);
        EXPECT_EQ(ListBox::owner(), field.get());
        ListBox::hide();
        EXPECT_FALSE(gtk_widget_get_visible(ListBox::window()));
    }
}

TEST_F(ListBoxWindow, NearTheScreensBottomItOpensAboveTheField) {
    GdkDisplay* display = gdk_display_get_default();
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &screen);
    // Puts the field's top 100 pixels above the screen's bottom, turned into client coordinates.
    // With the field 24 high, 76 pixels are left below it, too few for a list of 100 rows.
    const int fieldY = screen.y + screen.height - 100 - originY;
    ListBox::initialize();
    for (int i = 0; i < 100; ++i) ListBox::addItem("row", {});
    ListBox::show(fieldRect.x, fieldY, fieldRect.width, fieldRect.height, field.get());
    const auto frame = ListBox::frame();
    // The list's lower edge meets the field's upper edge. Only the computed frame is looked at, so
    // the test need not wait for the window.
    EXPECT_EQ(frame.y, originY + fieldY - frame.height);
    EXPECT_EQ(frame.width, fieldRect.width);
    EXPECT_EQ(frame.x, originX + fieldRect.x);
}

// A field too narrow for its rows (a font's name under a short value button) opens a list as wide
// as its widest row, so that every row is read whole.
TEST_F(ListBoxWindow, ANarrowFieldOpensAListAsWideAsItsWidestRow) {
    ListBox::initialize();
    ListBox::addItem("Sans", {});
    ListBox::addItem("A long font family name, Semi-Condensed", {});
    ListBox::show(fieldRect.x, fieldRect.y, 30, fieldRect.height, field.get());
    ASSERT_TRUE(pumpUntil([] { return gtk_widget_get_mapped(ListBox::window()); }));
    const auto frame = ListBox::frame();
    EXPECT_EQ(frame.x, originX + fieldRect.x);
    // A loose bound, since the exact width depends on the font; it is far above the field's 30
    // pixels.
    EXPECT_GT(frame.width, 200);
    GdkWindow* window = gtk_widget_get_window(ListBox::window());
    // GDK's width may still be the earlier one when the window is mapped, so the test waits for
    // the new size to arrive.
    ASSERT_TRUE(pumpUntil([&] { return gdk_window_get_width(window) == frame.width; }))
        << gdk_window_get_width(window) << " for " << frame.width;
}

TEST_F(ListBoxWindow, TheRowUnderThePointerIsHighlightedAndAClickRunsItAndCloses) {
    open(5, 1);
    EXPECT_EQ(ListBox::currentSelection(), 1);
    // Motion alone moves the selection from the 1 it was opened with to 3.
    pointerOnRow(3);
    EXPECT_EQ(ListBox::currentSelection(), 3);
    EXPECT_TRUE(take({"ran"}).empty()); // hovering runs nothing
    xdotool({"click", "1"});
    // The list lies over the panel, so this also shows that the click did not go through to the
    // probe beneath.
    EXPECT_EQ(clicks(), Log{"ran 3"});
    EXPECT_FALSE(ListBox::isShown());
    EXPECT_EQ(ListBox::owner(), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(ListBox::window()));
}

TEST_F(ListBoxWindow, ACtrlClickRunsTheRowAndKeepsTheListOpen) {
    open(5);
    pointerOnRow(2);
    // Ctrl is released within the same command, so the later click on row 4 is a plain one and
    // closes the list.
    xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    EXPECT_EQ(clicks(), Log{"ran 2"});
    EXPECT_TRUE(ListBox::isShown());
    pointerOnRow(4);
    xdotool({"click", "1"});
    EXPECT_EQ(clicks(), Log{"ran 4"});
    EXPECT_FALSE(ListBox::isShown());
}

TEST_F(ListBoxWindow, EscapeOrAClickOutsideClosesItRunsNothingAndReachesNoPanel) {
    struct Way {
        const char* name;
        std::vector<std::string> input;
    };
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    const std::vector<Way> ways{
        {"Escape", {"key", "Escape"}},
        {"left click on a panel",
         {"mousemove", std::to_string(originX + 500), std::to_string(originY + 400), "click", "1"}},
        {"left click on the field",
         {"mousemove", std::to_string(originX + 110), std::to_string(originY + 110), "click", "1"}},
        // Outside the program: the desktop right of the main window.
        {"left click on the desktop",
         {"mousemove", std::to_string(screen.x + screen.width - 5), std::to_string(screen.y + screen.height - 5),
          "click", "1"}},
    };
    for (const Way& way : ways) {
        // The previous way has closed the list, so it is filled and opened afresh; the selection
        // starts at 2 and the pointer moves it to 3.
        open(5, 2);
        pointerOnRow(3);
        // Drops what opening and hovering have logged, so that only the closing input is judged.
        take();
        xdotool(way.input);
        EXPECT_FALSE(ListBox::isShown()) << way.name;
        // Neither row 3's handler nor a probe may see the input that closes the list.
        EXPECT_EQ(clicks(), Log{}) << way.name;
        // The next click on the panel is the panel's again.
        pointerAt(500, 400);
        // Shows that swallowing ends with the list: a grab left behind, or a click still being
        // held back, would keep this one from the panel.
        xdotool({"click", "1"});
        EXPECT_EQ(clicks(), Log{"panel.leftDown 500,400"}) << way.name;
        // Back to the parking place, clear of the list that the next pass opens.
        pointerAt(700, 500);
    }
}

TEST_F(ListBoxWindow, ARightClickOnTheWindowReachesNoPanelWhileTheListIsOpen) {
    open(5);
    pointerAt(500, 400);
    xdotool({"click", "3"});
    EXPECT_EQ(clicks(), Log{});
    EXPECT_TRUE(ListBox::isShown());
    // Unlike the right click, a left click outside closes the list, but it is swallowed just the
    // same.
    xdotool({"click", "1"});
    EXPECT_FALSE(ListBox::isShown());
    EXPECT_EQ(clicks(), Log{});
}

TEST_F(ListBoxWindow, KeysMoveTheHighlightAndRunNothing) {
    open(5, 1);
    xdotool({"key", "Down", "Down"});
    EXPECT_EQ(ListBox::currentSelection(), 3);
    // Three steps from row 3 would pass the end; the highlight stops at 4, the last of five rows.
    xdotool({"key", "Down", "Down", "Down"});
    EXPECT_EQ(ListBox::currentSelection(), 4);
    xdotool({"key", "Home"});
    EXPECT_EQ(ListBox::currentSelection(), 0);
    // Up holds at the first row. Return does not run the highlighted row, and neither it nor the
    // letter is passed on to the field.
    xdotool({"key", "Up", "Return", "a"});
    EXPECT_EQ(ListBox::currentSelection(), 0);
    EXPECT_TRUE(ListBox::isShown());
    EXPECT_EQ(take({"ran", "field.keyDown", "field.char"}), Log{});
}

TEST_F(ListBoxWindow, TheWheelOverTheListMovesItsTopRowByTwo) {
    open(100);
    pointerOnRow(1);
    // X reports wheel turns as buttons: 5 is a notch down, 4 a notch up.
    xdotool({"click", "5"});
    EXPECT_EQ(ListBox::topIndex(), 2);
    xdotool({"click", "5", "click", "5"});
    EXPECT_EQ(ListBox::topIndex(), 6);
    // Four notches up would be eight rows from row 6, so this goes past the start.
    xdotool({"click", "4", "click", "4", "click", "4", "click", "4"});
    EXPECT_EQ(ListBox::topIndex(), 0); // not above the first row
    EXPECT_EQ(take({"ran", "field.wheel", "panel.wheel"}), Log{});
}

TEST_F(ListBoxWindow, TheScrollBarsThumbDragsTheRowsAndItsTrackPages) {
    open(100);
    const auto frame = ListBox::frame();
    // The number of whole rows between the borders, which is also the step of one page.
    const int visible = (frame.height - 4) / ListBox::itemHeight();
    // 10 pixels in from the right edge lies within the scroll bar.
    const std::string x = std::to_string(frame.x + frame.width - 10);
    // The thumb starts at the top: down past the list's end, then up past its start.
    xdotool({"mousemove", x, std::to_string(frame.y + 4), "mousedown", "1", "mousemove", x,
             std::to_string(frame.y + frame.height + 200)});
    // The lowest top row is the one that still fills the list: the last page starts at 100 -
    // visible.
    EXPECT_EQ(ListBox::topIndex(), 100 - visible);
    // The button is still down from the command before, so this continues the same drag; it has to
    // keep working although the pointer has left the list at both ends.
    xdotool({"mousemove", x, std::to_string(frame.y - 200), "mouseup", "1"});
    EXPECT_EQ(ListBox::topIndex(), 0);
    pump(600); // the next press is no double click
    const std::string low = std::to_string(frame.y + frame.height - 10);
    // Near the bottom the pointer is on the track below the thumb, so a click moves on by one
    // page. After one page the thumb is still above this spot, and the second click pages again.
    xdotool({"mousemove", x, low, "click", "1"});
    EXPECT_EQ(ListBox::topIndex(), visible);
    pump(600);
    xdotool({"click", "1"});
    EXPECT_EQ(ListBox::topIndex(), 2 * visible);
    EXPECT_TRUE(ListBox::isShown());
    EXPECT_EQ(take({"ran"}), Log{});
}

TEST_F(ListBoxWindow, AWheelTurnOverTheOwningFieldReachesTheFieldWhichStepsThroughTheList) {
    // A positive delta is a turn up and steps back one row; a negative one steps forward.
    field->onWheel = [](int delta) { ListBox::moveSelection(delta > 0 ? -1 : 1); };
    open(3);
    pointerAt(fieldRect.x + 10, fieldRect.y + 10);
    // Drops what moving the pointer onto the field has logged.
    take();
    xdotool({"click", "5"});
    // The field gets the turn in its own coordinates, 110 - 100 = 10 on both axes. With no row
    // selected, the first step forward lands on row 0.
    EXPECT_EQ(take({"ran", "field.wheel"}), (Log{"field.wheel 10,10,-120", "ran 0"}));
    xdotool({"click", "5", "click", "5", "click", "5"});
    // Rows 1 and 2, then row 2 again: at the last row the selection holds but the handler still
    // runs.
    EXPECT_EQ(take({"ran"}), (Log{"ran 1", "ran 2", "ran 2"}));
    xdotool({"click", "4"});
    EXPECT_EQ(take({"ran"}), Log{"ran 1"});
    EXPECT_EQ(ListBox::currentSelection(), 1);
    EXPECT_TRUE(ListBox::isShown());
}

TEST_F(ListBoxWindow, MoveSelectionStartsAtTheFirstRowHoldsAtTheLastAndSkipsAnEmptyList) {
    open(3);
    take();
    // From no selection even a step back lands on row 0.
    ListBox::moveSelection(-1);
    EXPECT_EQ(take(), Log{"ran 0"});
    // Five rows on from row 0 would be past the end, so it stops at row 2 and runs that one only,
    // not the rows between. The next step holds there and runs it again.
    ListBox::moveSelection(5);
    ListBox::moveSelection(1);
    EXPECT_EQ(take(), (Log{"ran 2", "ran 2"}));
    EXPECT_EQ(ListBox::currentSelection(), 2);
    ListBox::hide();
    // With no rows there is nothing to select or run, and the selection stays at -1.
    open(0);
    ListBox::moveSelection(1);
    ListBox::select();
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(ListBox::currentSelection(), -1);
}

// Set by a handler's captured state when it is destroyed, so that a handler can tell whether it
// outlived its own run.
bool handlerRunning = false;
// Both flags are at file scope because the watch has no link to the fixture; the test clears this
// one before use, so that a repeated run starts fresh.
bool destroyedWhileRunning = false;
struct DestructionWatch {
    ~DestructionWatch() {
        if (handlerRunning) destroyedWhileRunning = true;
    }
};

TEST_F(ListBoxWindow, AHandlerThatFillsAndOpensTheListAgainKeepsRunningAndLeavesTheNewListOpen) {
    destroyedWhileRunning = false;
    ListBox::initialize();
    ListBox::addItem("first", {});
    // A std::function needs captures that can be copied. Copies of the handler share one watch
    // through the shared_ptr, so its destructor runs only when the last copy is gone.
    ListBox::addItem("step on", [this, watch = std::make_shared<DestructionWatch>()] {
        handlerRunning = true;
        // The field's next list, under it again.
        ListBox::initialize();
        ListBox::addItem("a", [this] { log.push_back("ran a"); });
        ListBox::addItem("b", [this] { log.push_back("ran b"); });
        ListBox::setSelection(1);
        ListBox::show(fieldRect.x, fieldRect.y, fieldRect.width, fieldRect.height, field.get());
        // Lowered before the handler returns, so that the normal destruction of the old handler
        // afterwards does not count.
        handlerRunning = false;
        log.push_back("stepped");
    });
    ListBox::show(fieldRect.x, fieldRect.y, fieldRect.width, fieldRect.height, field.get());
    ASSERT_TRUE(pumpUntil([] { return gtk_widget_get_mapped(ListBox::window()); }));
    pump(50);
    pointerOnRow(1);
    take();
    xdotool({"click", "1"});
    // Filling the list anew discards the row whose handler is running. The handler must be kept
    // alive until it returns, as it still uses its captures after that.
    EXPECT_FALSE(destroyedWhileRunning);
    // The click ends with the first handler: it neither runs a row of the new list nor reaches the
    // probes.
    EXPECT_EQ(take({"ran", "stepped", "panel.left", "field.left"}), Log{"stepped"});
    // A plain click closes the list it was made on, but that must not close the one the handler
    // opened in its place.
    ASSERT_TRUE(ListBox::isShown());
    EXPECT_EQ(ListBox::count(), 2);
    EXPECT_EQ(ListBox::currentSelection(), 1);
    pump(50);
    pointerOnRow(0);
    // The new list takes input like one opened from outside a handler.
    xdotool({"click", "1"});
    EXPECT_EQ(take({"ran"}), Log{"ran a"});
    EXPECT_FALSE(ListBox::isShown());
}

TEST_F(ListBoxWindow, HideIfOwnerClosesOnlyTheOwnersListAndItsHandlersAreGone) {
    MouseProbe other(log, "other", {400, 100, 100, 24}, 2);
    open(3);
    // The list belongs to the field, so a check for some other owner leaves it open.
    ListBox::hideIfOwner(&other);
    EXPECT_TRUE(ListBox::isShown());
    ListBox::hideIfOwner(field.get());
    EXPECT_FALSE(ListBox::isShown());
    // The rows go with the list, because their handlers may refer to an owner that is about to
    // disappear.
    EXPECT_EQ(ListBox::count(), 0);
    // Nothing of the gone field's list runs any more.
    ListBox::moveSelection(1);
    ListBox::select();
    EXPECT_EQ(take({"ran"}), Log{});
    // A closed list has no owner, so a later owner check closes nothing.
    open(2);
    ListBox::hide();
    ListBox::hideIfOwner(nullptr);
    EXPECT_FALSE(ListBox::isShown());
}

// 0xRRGGBB of a solid brush of the window's shared set.
unsigned brushColour(std::size_t index) {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
    // Works for solid patterns only; for other kinds cairo sets nothing and the colour would stay
    // black.
    cairo_pattern_get_rgba(Window::WindowService::get().brushes()[index], &r, &g, &b, &a);
    // Adding 0.5 rounds to the nearest value: 0.5 becomes 128, where plain truncation would give
    // 127.
    const auto byte = [](double v) { return static_cast<unsigned>(v * 255 + 0.5); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// 0xRRGGBB of a pixel of the list's window as shown.
unsigned listPixel(int x, int y) {
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gtk_widget_get_window(ListBox::window()), x, y, 1, 1);
    if (!pixel) return 0xFFFFFFFFu;
    // A GdkPixbuf stores its bytes as red, green, blue on machines of either byte order, so the
    // colour is put together byte by byte.
    const guchar* bytes = gdk_pixbuf_get_pixels(pixel);
    const unsigned colour = (unsigned(bytes[0]) << 16) | (unsigned(bytes[1]) << 8) | bytes[2];
    g_object_unref(pixel);
    return colour;
}

// Compares channel by channel and allows a difference of 2 for rounding: 0x122030 passes for
// 0x102030, 0x132030 does not.
bool near(unsigned colour, unsigned expected) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((colour >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > 2) return false;
    }
    return true;
}

TEST_F(ListBoxWindow, RowsHighlightBorderAndScrollBarAreDrawnInTheSharedColours) {
    open(100, 1);
    pump(100);
    const auto frame = ListBox::frame();
    const int ih = ListBox::itemHeight();
    // The selected row is scrolled to the top.
    EXPECT_EQ(ListBox::topIndex(), 1);
    struct Spot {
        const char* what;
        int x;
        int y;
        std::size_t brush;
    };
    // Positions are relative to the list's window. Column 2 is the first one inside the border and
    // lies left of the text, so the row's background is read there. The last number is the index
    // of the expected brush in the window's shared set.
    const Spot spots[] = {
        {"border", 0, frame.height / 2, 6},
        {"highlighted row", 2, 2 + ih / 2, 21},
        {"plain row", 2, 2 + ih + ih / 2, 0},
        {"scroll bar thumb at the top", frame.width - 10, 5, 17},
        {"scroll bar track below it", frame.width - 10, frame.height - 5, 0},
    };
    for (const Spot& spot : spots) {
        const unsigned expected = brushColour(spot.brush);
        // Drawing follows the mapping at some later time, so the pixel is read again until it
        // matches or the time runs out.
        EXPECT_TRUE(pumpUntil([&] { return near(listPixel(spot.x, spot.y), expected); }, 1000))
            << spot.what << std::hex << " " << listPixel(spot.x, spot.y) << " instead of " << expected;
    }
    // The plain row's text is there in the text colour's shades.
    bool text = false;
    // Searches the second visible row for a pixel that differs from the plain background. Exact
    // positions and shades depend on the font and its smoothing, so one such pixel is enough.
    for (int y = 2 + ih; y < 2 + 2 * ih && !text; ++y)
        for (int x = 4; x < 40 && !text; ++x) text = !near(listPixel(x, y), brushColour(0));
    EXPECT_TRUE(text);
}

TEST_F(ListBoxWindow, AnotherGrabTakesTheFocusAwayAndClosesTheList) {
    open(3, 0);
    // Another window of the program takes the pointer and the keyboard, as a menu does.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkWindow* main = gtk_widget_get_window(GTK_WIDGET(service->window()));
    // A seat grab on the main window takes over from the list's own grab, and losing that is what
    // the list must react to.
    ASSERT_EQ(gdk_seat_grab(seat, main, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr),
              GDK_GRAB_SUCCESS);
    pointerAt(650, 450); // GDK tells the end of the list's grab with the next event
    EXPECT_TRUE(pumpUntil([] { return !ListBox::isShown(); }, 2000));
    // The test's own grab is given back, or it would hold the input of the tests after it.
    gdk_seat_ungrab(seat);
    EXPECT_EQ(take({"ran"}), Log{});
}

TEST_F(ListBoxWindow, WhileOpenTheListHoldsThePointerAndTheKeyboard) {
    open(3);
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    // Asks about grabs made through this display connection, so it shows that the program itself
    // holds the device.
    EXPECT_TRUE(gdk_display_device_is_grabbed(display, gdk_seat_get_pointer(seat)));
    EXPECT_TRUE(gdk_display_device_is_grabbed(display, gdk_seat_get_keyboard(seat)));
    ListBox::hide();
    // Lets the events around the closing be handled before the grab is asked about again.
    pump(20);
    EXPECT_FALSE(gdk_display_device_is_grabbed(display, gdk_seat_get_pointer(seat)));
}

} // namespace
