/*
 * Drives the tool tip on a real display, from the first show to its end with the main window. The
 * tip is static state shared by the whole program, so the fixture sets up the services around it
 * and releases the tip after each test. Tests call a show method, check the stored position, text
 * and timeout at once, and pump the GTK loop wherever the screen or a timer has to catch up. Mouse
 * messages go straight into the mouse service, which reaches the tip through its move seam.
 * Without a display the tests are skipped.
 */
#include "ui/window/tool_tips.h"

#include "foundation/event_service.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/window/x_input.h"
#include "ui/window/window_control.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Window::ToolTips;
using EventServiceInstance = System::Service<Event::EventService>;

using TestSupport::XInput::pump;
using TestSupport::XInput::pumpUntil;

// Where the tip's window really is on the screen.
std::pair<int, int> shownOrigin() {
    // With no GdkWindow yet the result stays (0, 0), so a poll for another position goes on
    // waiting.
    int x = 0;
    int y = 0;
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(ToolTips::window())))
        gdk_window_get_origin(window, &x, &y);
    return {x, y};
}

// The main window with the services the tip reads (settings, brushes, the exit listeners), and the
// mouse service's move seam as the program fills it.
class ToolTipsTest : public ::testing::Test {
protected:
    // A skip returns before anything is acquired and leaves the service pointer null, which
    // TearDown relies on.
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        EventServiceInstance::acquire();
        mouse = &Window::WindowMouseService::acquire();
        // This links mouse messages to the tip; the tests on moves, presses and leaving depend on
        // it.
        mouse->seams.hideMoveToolTip = ToolTips::hideAtMouseMove;
        service = &Window::WindowService::acquire();
        pump(50);
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a skipped SetUp too, when there is nothing to release.
        if (!service) return;
        // The tip goes first, because it is transient for the main window and would otherwise
        // carry over into the next test. The services follow in the reverse order of their
        // acquisition.
        ToolTips::release();
        Window::WindowService::release();
        Window::WindowMouseService::release();
        EventServiceInstance::release();
        Setting::SettingService::release();
    }

    // Hands a move to the mouse service without touching the real pointer, so the coordinates only
    // matter relative to the previous message.
    void move(int x, int y) {
        Window::InputMessage message;
        message.kind = Window::InputKind::MouseMove;
        message.x = x;
        message.y = y;
        mouse->dispatchMessage(message);
    }

    // Destroyed with the fixture, after TearDown, so the folder outlives the setting service.
    std::unique_ptr<TestSupport::DataFolder> data;
    Window::WindowMouseService* mouse = nullptr;
    Window::WindowService* service = nullptr;
};

TEST_F(ToolTipsTest, TheFirstShowMakesAPopUpThatTakesNoFocusOverTheMainWindow) {
    EXPECT_EQ(ToolTips::window(), nullptr);
    ToolTips::show(100, 120, "tip", 0);
    GtkWindow* tip = ToolTips::window();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(gtk_window_get_window_type(tip), GTK_WINDOW_POPUP);
    EXPECT_EQ(gtk_window_get_type_hint(tip), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    EXPECT_EQ(gtk_window_get_transient_for(tip), service->window());
    EXPECT_FALSE(gtk_window_get_accept_focus(tip));
    EXPECT_TRUE(ToolTips::shown());
    // The X server moves the window in its own time, so the real origin is polled instead of
    // compared once.
    EXPECT_TRUE(pumpUntil([] { return shownOrigin() == std::pair{100, 120}; }, 2000));
    EXPECT_GT(ToolTips::width(), 0);
    // Two lines are taller than one.
    const int oneLine = ToolTips::height();
    // The bound is one and a half lines: if one line were 20 high, two would have to exceed 30.
    ToolTips::show(100, 120, "tip\nsecond line", 0);
    EXPECT_GT(ToolTips::height(), oneLine * 3 / 2);
    // The same window serves every show.
    EXPECT_EQ(ToolTips::window(), tip);
}

// The screen's pixels of the tip, 0xRRGGBB each, row by row.
std::vector<unsigned> tipPixels() {
    // Read from the root window, so this is what the screen shows at that place, not what the tip
    // meant to draw.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), ToolTips::x(), ToolTips::y(),
                                                 ToolTips::width(), ToolTips::height());
    std::vector<unsigned> pixels;
    // An empty result means the shot failed; callers check for it before they look at the first
    // pixel.
    if (!shot) return pixels;
    const int channels = gdk_pixbuf_get_n_channels(shot);
    for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
        // Rows may be padded, so each one is found by the row stride and not by width times
        // channels.
        const guchar* row = gdk_pixbuf_read_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot);
        for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
            const guchar* p = row + x * channels;
            pixels.push_back((unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]);
        }
    }
    // The shot is a new reference owned here; the pixels have been copied out by now.
    g_object_unref(shot);
    return pixels;
}

TEST_F(ToolTipsTest, TheTipIsDrawnInTheStyleColoursOfTheBrushes) {
    ToolTips::show(50, 60, "II", 0);
    // Position and drawing reach the screen separately, so the test waits for the place first and
    // then for the border colour in the top left pixel.
    ASSERT_TRUE(pumpUntil([] { return shownOrigin() == std::pair{50, 60}; }, 2000));
    // "Border" around "Background"; the letter in "Text".
    ASSERT_TRUE(pumpUntil([] { return !tipPixels().empty() && tipPixels().front() == 0x5a5a5a; }, 2000));
    const std::vector<unsigned> pixels = tipPixels();
    const auto width = static_cast<std::size_t>(ToolTips::width());
    EXPECT_EQ(pixels.back(), 0x5a5a5au);
    // Index width + 1 is column 1 of row 1, the first pixel inside a border one pixel wide. With a
    // width of 20 that is index 21.
    EXPECT_EQ(pixels[width + 1], 0x202020u);
    // Glyph edges blend into the background, the stem of "I" comes close to the text colour.
    EXPECT_NE(std::find_if(pixels.begin(), pixels.end(), [](unsigned p) { return (p >> 16) > 0xb0; }), pixels.end());
}

TEST_F(ToolTipsTest, TheSameTextAgainOnlyMovesTheTip) {
    ToolTips::show(100, 100, "the same", 0);
    // The counter tells a real change of text from a mere move, which the size alone could not
    // show.
    const unsigned changes = ToolTips::textChanges();
    const int width = ToolTips::width();
    ToolTips::show(300, 200, "the same", 0);
    EXPECT_EQ(ToolTips::textChanges(), changes);
    EXPECT_EQ(ToolTips::width(), width);
    EXPECT_TRUE(pumpUntil([] { return shownOrigin() == std::pair{300, 200}; }, 2000));
    // The place is the same and the text differs, so the counter rises by exactly one.
    ToolTips::show(300, 200, "another", 0);
    EXPECT_EQ(ToolTips::textChanges(), changes + 1);
}

TEST_F(ToolTipsTest, ALongTextShowsItsFirst1023Characters) {
    std::string text;
    // Each of these characters takes 3 bytes in UTF-8, so the limit of 1023 characters falls at
    // byte 3069 of 6000. A limit counted in bytes would fail here.
    for (int i = 0; i < 2000; ++i) text += "字";
    ToolTips::show(0, 0, text, 0);
    EXPECT_EQ(ToolTips::text().size(), 1023u * 3);
    EXPECT_EQ(ToolTips::text(), text.substr(0, 1023 * 3));
}

TEST_F(ToolTipsTest, ATipStaysOnTheScreens) {
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    // One past the last column of the monitor. On a monitor from 0 to 1920, a tip 150 wide asked
    // for at 1915 has to start at 1770.
    const int right = screen.x + screen.width;
    // Near the right edge: it ends on the edge.
    ToolTips::show(right - 5, 50, "near the right edge", 0);
    EXPECT_EQ(ToolTips::x(), right - ToolTips::width());
    EXPECT_TRUE(pumpUntil([&] { return shownOrigin().first == right - ToolTips::width(); }, 2000));
    // Wider than the screen: it starts on the left edge instead of before it.
    ToolTips::show(100, 50, std::string(1023, 'W'), 0);
    // If the text fitted on the screen, the next check would not test the left edge, so the test
    // stops here.
    ASSERT_GT(ToolTips::width(), screen.width);
    EXPECT_EQ(ToolTips::x(), screen.x);
    // Inside: where it was asked for.
    ToolTips::show(100, 50, "inside", 0);
    EXPECT_EQ(ToolTips::x(), 100);
}

TEST_F(ToolTipsTest, OnlyATipOfTheNextMoveGoesAtAMoveOrPress) {
    struct Case {
        int timeout;
        bool goesAtMove;
    };
    // A timeout of -1 ties the tip to the next move, 0 keeps it without a timer, and 5000 runs far
    // longer than one round of the loop.
    for (const Case& c : {Case{-1, true}, Case{0, false}, Case{5000, false}}) {
        // Sets the last known position before the show, so that the same coordinates afterwards
        // count as no move.
        move(10, 10);
        ToolTips::show(40, 40, "tip", c.timeout);
        move(10, 10); // no move
        EXPECT_TRUE(ToolTips::shown()) << c.timeout;
        // One pixel is enough to count as a move.
        move(11, 10);
        EXPECT_EQ(ToolTips::shown(), !c.goesAtMove) << c.timeout;
        ToolTips::hide();
    }
    ToolTips::show(40, 40, "tip", -1);
    Window::InputMessage press;
    press.kind = Window::InputKind::LeftDown;
    press.x = 11;
    press.y = 10;
    // The pointer was already at (11, 10) after the loop, so it is the press itself that hides the
    // tip.
    mouse->dispatchMessage(press);
    EXPECT_FALSE(ToolTips::shown());
}

// Leaving the main window (straight out of it, from an object's hover tip) counts as a move: the
// tip told at a move goes, the others stay.
TEST_F(ToolTipsTest, ATipOfTheNextMoveGoesWhenThePointerLeavesTheWindow) {
    for (const int timeout : {-1, 0, 5000}) {
        // This move comes before the show, so only the leave message can hide the tip.
        move(10, 10);
        ToolTips::show(40, 40, "tip", timeout);
        Window::InputMessage leave;
        leave.kind = Window::InputKind::MouseLeave;
        mouse->dispatchMessage(leave);
        EXPECT_EQ(ToolTips::shown(), timeout >= 0) << timeout;
        ToolTips::hide();
    }
}

TEST_F(ToolTipsTest, ShowAtCursorIsBelowThePointerAndGoesAtTheNextMove) {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // showAtCursor takes no position, so the real pointer has to be put in a known place, and the
    // pump lets the warp arrive.
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), 300, 200);
    pump(50);
    ToolTips::showAtCursor("information");
    EXPECT_EQ(ToolTips::x(), 300);
    // The tip is lowered by the cursor size: with a cursor of 24 it would start at 224.
    EXPECT_EQ(ToolTips::y(), 200 + static_cast<int>(gdk_display_get_default_cursor_size(display)));
    EXPECT_EQ(ToolTips::timeout(), -1);
    // Two different positions, so at least one differs from the last one the mouse service saw.
    move(1, 1);
    move(2, 1);
    EXPECT_FALSE(ToolTips::shown());
}

TEST_F(ToolTipsTest, APositiveTimeoutHidesAndATimeoutOfZeroStopsIt) {
    ToolTips::show(10, 10, "soon gone", 100);
    EXPECT_EQ(ToolTips::timeout(), 100);
    EXPECT_TRUE(pumpUntil([] { return !ToolTips::shown(); }, 3000));
    // Once the timer has fired, the stored timeout is back at 0 as well.
    EXPECT_EQ(ToolTips::timeout(), 0);
    // Shown again without a timeout, the stored one and its timer go: the tip stays.
    ToolTips::show(10, 10, "stays", 100);
    ToolTips::show(10, 10, "stays", 0);
    EXPECT_EQ(ToolTips::timeout(), 0);
    // Four times the first timeout, so a timer left over from the first show would have fired by
    // now.
    pump(400);
    EXPECT_TRUE(ToolTips::shown());
}

TEST_F(ToolTipsTest, ShowBelowWindowGoesUnderTheWidgetForThreeSeconds) {
    // A field in a dialog of its own.
    GtkWidget* dialog = gtk_window_new(GTK_WINDOW_POPUP);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* top = gtk_label_new("above");
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(dialog), box);
    gtk_box_pack_start(GTK_BOX(box), top, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_window_move(GTK_WINDOW(dialog), 400, 300);
    gtk_widget_show_all(dialog);
    // Lets the dialog be laid out and placed before its allocation and origin are read.
    pump(100);
    GtkAllocation field;
    gtk_widget_get_allocation(entry, &field);
    int originX = 0;
    int originY = 0;
    // The entry's allocation is relative to the dialog's window, so the window's origin is added
    // to get screen coordinates.
    gdk_window_get_origin(gtk_widget_get_window(dialog), &originX, &originY);

    ToolTips::showBelowWindow(entry, "Value", "must be a number");
    EXPECT_EQ(ToolTips::text(), "Value must be a number");
    EXPECT_EQ(ToolTips::x(), originX + field.x);
    // One pixel below the bottom edge: an origin of 300, a field at 17 and a height of 34 give
    // 352.
    EXPECT_EQ(ToolTips::y(), originY + field.y + field.height + 1);
    EXPECT_EQ(ToolTips::timeout(), 3000);
    // A window's own frame.
    ToolTips::showBelowWindow(dialog, "Window", "text");
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(dialog), &frame);
    EXPECT_EQ(ToolTips::x(), frame.x);
    EXPECT_EQ(ToolTips::y(), frame.y + frame.height + 1);
    // After one of the three seconds the tip must still be up; the poll below then leaves ample
    // time for it to go.
    pump(1000);
    EXPECT_TRUE(ToolTips::shown());
    EXPECT_TRUE(pumpUntil([] { return !ToolTips::shown(); }, 5000));
    gtk_widget_destroy(dialog);
}

// Paints nothing, since the test needs only a control's rectangle and its showToolTip.
class ValueControl : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
};

TEST_F(ToolTipsTest, AControlShowsItsTipRightOfItUntilReplaced) {
    const Media::PixelRect area{0, 0, 400, 300};
    Window::LayoutFrame frame;
    frame.source = &area;
    frame.clip = &area;
    frame.rect = area;
    ValueControl control(frame, 30, 40, 50, 20);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(service->drawingArea()), &originX, &originY);
    control.showToolTip("12.5");
    // The control's right edge, 30 + 50, plus a gap of 2, moved from the drawing area to the
    // screen.
    EXPECT_EQ(ToolTips::x(), originX + 30 + 50 + 2);
    EXPECT_EQ(ToolTips::y(), originY + 40);
    // With 0 neither a timer nor a mouse move takes the tip away.
    EXPECT_EQ(ToolTips::timeout(), 0);
}

TEST_F(ToolTipsTest, TheExitListenersLetTheTipGo) {
    ToolTips::show(10, 10, "at exit", 0);
    ASSERT_NE(ToolTips::window(), nullptr);
    // The listeners run within this call, so the result is checked without pumping.
    EventServiceInstance::get().exitListeners.raise();
    EXPECT_FALSE(ToolTips::shown());
    EXPECT_EQ(ToolTips::window(), nullptr);
    // A later show makes it again.
    ToolTips::show(10, 10, "again", 0);
    EXPECT_NE(ToolTips::window(), nullptr);
    EXPECT_EQ(ToolTips::text(), "again");
}

TEST_F(ToolTipsTest, TheTipGoesWithTheMainWindow) {
    ToolTips::show(10, 10, "tip", 5000);
    // The window is destroyed under a visible tip whose timer is still running; window, shown
    // state and timeout must all be reset.
    gtk_widget_destroy(GTK_WIDGET(service->window()));
    pump(50);
    EXPECT_EQ(ToolTips::window(), nullptr);
    EXPECT_FALSE(ToolTips::shown());
    EXPECT_EQ(ToolTips::timeout(), 0);
}

} // namespace
