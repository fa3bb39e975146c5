// Panels docked in the real main window, their separators dragged with the X pointer from outside
// (xdotool), as a user would.
#include "foundation/main_ini.h"
#include "tests/app/in_process_program.h"
#include "tests/app/timeline_panel.h"
#include "tests/app/x_display.h"
#include "ui/window/window_client.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

namespace X = TestSupport::X;
using TestSupport::pump;
using TestSupport::pumpUntil;

class Panel : public Window::WindowClientRenderTarget {
public:
    Panel(const std::string& name, const DefaultLayout& layout)
        : WindowClientRenderTarget(name, "Window." + name, layout) {}
    void procPaint() override { ++paints; }
    int paints = 0;
};

class PanelDocking : public X::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>();
        TestSupport::withoutTimelinePanel(); // the window holds only the panels these tests place
        auto& window = Window::WindowService::get();
        GtkWidget* area = window.drawingArea();
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_window(area); }));
        gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
    }
    void TearDown() override {
        left.reset();
        centre.reset();
        bottom.reset();
        program.reset();
    }
    // Left 0-0.25 over the whole height, the centre beside it, a bottom strip under the centre.
    void build(float leftWidth) {
        left = std::make_unique<Panel>("dock.left", Window::WindowClient::DefaultLayout{0, 0, leftWidth, 1, 0, true});
        centre =
            std::make_unique<Panel>("dock.centre", Window::WindowClient::DefaultLayout{leftWidth, 0, 1, 0.7f, 4, true});
        bottom =
            std::make_unique<Panel>("dock.bottom", Window::WindowClient::DefaultLayout{leftWidth, 0.7f, 1, 1, 3, true});
        Window::WindowService::get().updateLayout();
    }
    void xdotool(const std::string& arguments) {
        X::run("xdotool " + arguments);
        pump(100);
    }
    void move(int x, int y) { xdotool("mousemove " + std::to_string(originX + x) + " " + std::to_string(originY + y)); }
    // The separator right of the left panel, in the centre's rows.
    int separatorX() const { return left->clientRect.x + left->clientRect.width + 1; }
    int separatorY() const { return centre->clientRect.y + 50; }
    // Presses on that separator and moves the pointer by dx; answers where the press was.
    int pressAndDrag(int dx) {
        const int pressX = separatorX();
        move(pressX, separatorY());
        xdotool("mousedown 1");
        move(pressX + dx, separatorY());
        return pressX;
    }
    unsigned pixel(int x, int y) {
        cairo_surface_t* surface = Window::WindowService::get().renderTarget().surface();
        cairo_surface_flush(surface);
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }
    // One pixel of the window as the X screen shows it, once the window has drawn.
    unsigned screenPixel(int x, int y) {
        pump(100);
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), originX + x, originY + y, 1, 1);
        if (!shot) return 0xFFFFFFFFu;
        const guchar* p = gdk_pixbuf_get_pixels(shot);
        const unsigned colour = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
        g_object_unref(shot);
        return colour;
    }
    // The colour of one of the window's solid brushes as 0xRRGGBB.
    static unsigned rgb(std::size_t entry) {
        double red = 0, green = 0, blue = 0, alpha = 0;
        cairo_pattern_get_rgba(Window::WindowService::get().brushes()[entry], &red, &green, &blue, &alpha);
        const auto byte = [](double v) { return static_cast<unsigned>(std::lround(v * 255)); };
        return byte(red) << 16 | byte(green) << 8 | byte(blue);
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    std::unique_ptr<Panel> left, centre, bottom;
    int originX = 0;
    int originY = 0;
};

TEST_F(PanelDocking, DraggingTheLeftSeparatorMovesEveryPanelAlongItAndIsStored) {
    build(0.25f);
    auto& window = Window::WindowService::get();
    const int width = window.layoutWidth();
    const int y = centre->clientRect.y + 50;
    const float before = left->right;
    move(separatorX(), y);
    EXPECT_EQ(Window::WindowMouseService::get().currentCursor, &Window::MouseCursor::sizeWestEast);
    xdotool("mousedown 1");
    move(separatorX() + 60, y);
    move(separatorX() + 100 - 60, y); // the displacement counts from the press, not the last move
    ASSERT_EQ(window.dragClients().size(), 3u);
    // The dragged panels show the focus border while the drag lasts.
    ASSERT_NE(rgb(Window::BrushSet::borderFocus), rgb(Window::BrushSet::windowBorder));
    const Media::PixelRect& r = centre->clientRect;
    EXPECT_EQ(pixel(r.x - 1, r.y + 50), rgb(Window::BrushSet::borderFocus));
    EXPECT_EQ(screenPixel(r.x - 1, r.y + 50), rgb(Window::BrushSet::borderFocus));
    EXPECT_EQ(screenPixel(left->clientRect.x - 1, left->clientRect.y + 50), rgb(Window::BrushSet::borderFocus));
    xdotool("mouseup 1");
    ASSERT_TRUE(pumpUntil([&] { return window.dragClients().empty(); }));
    EXPECT_NEAR(left->right - before, 100.0f / static_cast<float>(width), 1.5f / static_cast<float>(width));
    EXPECT_FLOAT_EQ(centre->left, left->right);
    EXPECT_FLOAT_EQ(bottom->left, left->right);
    EXPECT_EQ(pixel(r.x - 1, r.y + 50), rgb(Window::BrushSet::windowBorder));
    EXPECT_EQ(screenPixel(r.x - 1, r.y + 50), rgb(Window::BrushSet::windowBorder));
    // Stored under each panel's name when it goes.
    const float stored = left->right;
    left.reset();
    centre.reset();
    bottom.reset();
    const auto storedValue = [](const char* section, const char* key) {
        return std::stof(Setting::MainIni::get().getOrCreateValue(section, key).text);
    };
    EXPECT_NEAR(storedValue("Window.dock.left", "right"), stored, 1e-6f);
    EXPECT_NEAR(storedValue("Window.dock.centre", "left"), stored, 1e-6f);
    EXPECT_NEAR(storedValue("Window.dock.bottom", "left"), stored, 1e-6f);
}

TEST_F(PanelDocking, ADragThatWouldLeaveAPanelTenPixelsWideStopsAtTwentyFour) {
    auto& window = Window::WindowService::get();
    build(0.25f);
    const int y = separatorY();
    pressAndDrag(-40);
    move(left->clientRect.x + 10 + window.separatorSize(), y); // the left panel would be 10 px wide
    xdotool("mouseup 1");
    ASSERT_TRUE(pumpUntil([&] { return window.dragClients().empty(); }));
    EXPECT_NEAR(left->right, 24.0f / static_cast<float>(window.layoutWidth()), 1e-5f);
    EXPECT_EQ(left->clientRect.width, 24 - window.separatorSize());
}

TEST_F(PanelDocking, AReleaseOutsideTheWindowEndsTheDrag) {
    auto& window = Window::WindowService::get();
    build(0.25f);
    const int y = separatorY();
    const float before = left->right;
    pressAndDrag(30);
    ASSERT_FALSE(window.dragClients().empty());
    // Right of the window, on the bare screen; the press's grab still brings the release here.
    xdotool("mousemove " + std::to_string(originX + window.renderTarget().width() + 100) + " " +
            std::to_string(originY + y));
    xdotool("mouseup 1");
    ASSERT_TRUE(pumpUntil([&] { return window.dragClients().empty(); }));
    EXPECT_FALSE(Window::WindowMouseService::get().hasCapture());
    const float after = left->right;
    EXPECT_GT(after, before);
    move(separatorX() + 80, y); // a later move drags nothing
    EXPECT_FLOAT_EQ(left->right, after);
}

// A pointer move as the window system reports it, with the buttons held in `state`.
void sendMotion(GtkWidget* area, int x, int y, unsigned state) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    int originX = 0, originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
    event->motion.x_root = originX + x;
    event->motion.y_root = originY + y;
    event->motion.state = static_cast<GdkModifierType>(state);
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(area))));
    gtk_widget_event(area, event);
    gdk_event_free(event);
}

TEST_F(PanelDocking, AMoveWithoutTheButtonEndsADragWhoseReleaseWasLost) {
    // Another program that takes the pointer while the button is held gets the release instead;
    // the drag must not follow the free pointer afterwards.
    auto& window = Window::WindowService::get();
    build(0.25f);
    const int y = separatorY();
    const int pressX = pressAndDrag(30);
    ASSERT_FALSE(window.dragClients().empty());
    sendMotion(window.drawingArea(), pressX + 40, y, GDK_BUTTON1_MASK); // still held: drags on
    pump(50);
    EXPECT_FALSE(window.dragClients().empty());
    const float held = left->right;
    sendMotion(window.drawingArea(), pressX + 60, y, 0);
    pump(50);
    EXPECT_TRUE(window.dragClients().empty());
    EXPECT_FALSE(Window::WindowMouseService::get().hasCapture());
    EXPECT_FLOAT_EQ(left->right, held);
    const Media::PixelRect& r = centre->clientRect;
    EXPECT_EQ(pixel(r.x - 1, r.y + 50), rgb(Window::BrushSet::windowBorder));
    xdotool("mouseup 1");
    EXPECT_FLOAT_EQ(left->right, held);
}

TEST_F(PanelDocking, TheFirstLayoutRedrawsOnlyPanelsItMovesAndTheBackgroundWhenAllAreHidden) {
    auto& window = Window::WindowService::get();
    build(0.25f);
    for (Panel* panel : {left.get(), centre.get(), bottom.get()}) panel->paints = 0;
    window.firstLayout();
    EXPECT_EQ(left->paints + centre->paints + bottom->paints, 0);
    // A stored layout that is out of bounds is clamped, and the panels that moved are drawn.
    left->right = 1.5f;
    centre->left = 1.5f;
    bottom->left = 1.5f;
    window.firstLayout();
    EXPECT_NEAR(left->right, 0.999f, 1e-5f);
    EXPECT_EQ(left->paints, 1);
    // Nothing shown: the background inside its frame.
    for (Panel* panel : {left.get(), centre.get(), bottom.get()}) panel->hide = 1;
    window.firstLayout();
    const int middle = window.layoutHeight() / 2;
    EXPECT_EQ(pixel(0, middle), rgb(Window::BrushSet::windowBorder));
    EXPECT_EQ(pixel(window.layoutWidth() / 2, middle), rgb(Window::BrushSet::background));
}

// The window items of a panel, as its context menu would show them.
class WindowItems {
public:
    explicit WindowItems(Window::WindowClient& panel) { panel.procWindowMenu(menu_); }
    // Items by the order they were added: the five areas, the four moves, then closing.
    enum Item { Left, Right, Top, Bottom, Centre, First, Up, Down, Last, Close };
    Window::MenuItemRef item(Item which) { return {menu_.menu(), Window::RootMenu::firstCommandId + which}; }
    bool enabled(Item which) { return Window::isMenuItemEnabled(item(which)); }
    bool checked(Item which) { return Window::isMenuItemChecked(item(which)); }
    std::string text(Item which) { return Window::menuItemText(item(which)); }
    void run(Item which) { ASSERT_TRUE(menu_.runCommand(item(which).id)); }
    std::size_t count() const { return menu_.commandCount(); }

private:
    Window::PopupMenu menu_;
};

TEST_F(PanelDocking, TheWindowMenuNamesTheAreasAndGreysMovesThatCannotBe) {
    build(0.25f);
    WindowItems items(*left);
    EXPECT_EQ(items.text(WindowItems::Left), "左側エリア");
    EXPECT_EQ(items.text(WindowItems::Centre), "中央エリア");
    EXPECT_EQ(items.text(WindowItems::First), "先頭に移動");
    EXPECT_EQ(items.text(WindowItems::Close), "ウィンドウを閉じる");
    EXPECT_TRUE(items.checked(WindowItems::Left));
    EXPECT_FALSE(items.checked(WindowItems::Centre));
    // Alone in its area: nowhere to move.
    for (auto move : {WindowItems::First, WindowItems::Up, WindowItems::Down, WindowItems::Last})
        EXPECT_FALSE(items.enabled(move)) << move;
    // A hidden panel gets the areas only.
    bottom->setVisible(false);
    EXPECT_EQ(WindowItems(*bottom).count(), 5u);
}

TEST_F(PanelDocking, WindowMenuMovesWithinTheAreaAndClosingGivesThePlaceBack) {
    build(0.25f);
    // A second panel stacked under the left one.
    auto lower = std::make_unique<Panel>("dock.lower", Window::WindowClient::DefaultLayout{0, 0.6f, 0.25f, 1, 0, true});
    left->bottom = 0.6f;
    auto& window = Window::WindowService::get();
    window.updateLayout();
    WindowItems upper(*left);
    EXPECT_FALSE(upper.enabled(WindowItems::Up));
    EXPECT_FALSE(upper.enabled(WindowItems::First));
    EXPECT_TRUE(upper.enabled(WindowItems::Down));
    upper.run(WindowItems::Down);
    // The two exchange places and sizes.
    EXPECT_NEAR(lower->top, 0, 1e-6f);
    EXPECT_NEAR(lower->bottom, 0.6f, 1e-6f);
    EXPECT_NEAR(left->top, 0.6f, 1e-6f);
    // First again: the panel's corner at the area's top left.
    WindowItems(*left).run(WindowItems::First);
    EXPECT_NEAR(left->top, 0, 1e-6f);
    EXPECT_NEAR(left->left, 0, 1e-6f);
    EXPECT_NEAR(left->bottom, 0.4f, 1e-6f);
    EXPECT_NEAR(lower->top, 0.4f, 1e-6f);
    // Closing hands the space to the other; showing it again makes room where it was.
    WindowItems(*lower).run(WindowItems::Close);
    EXPECT_TRUE(lower->isHidden());
    EXPECT_NEAR(left->bottom, 1, 1e-6f);
    window.dockClient(*lower);
    lower->setVisible(true);
    window.updateLayout();
    EXPECT_EQ(window.getSortedAreaClients(0), (std::vector<Window::WindowClient*>{left.get(), lower.get()}));
    EXPECT_NEAR(lower->bottom - lower->top, 0.6f, 1e-5f);
    // Another area: it leaves the left one.
    WindowItems(*lower).run(WindowItems::Right);
    EXPECT_EQ(static_cast<Window::WindowClient&>(*lower).area, 1);
    EXPECT_NEAR(lower->right, 1, 1e-6f);
    lower.reset();
}

} // namespace
