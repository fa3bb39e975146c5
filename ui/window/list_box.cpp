#include "ui/window/list_box.h"

#include "foundation/log.h"
#include "foundation/setting_service.h"
#include "media/resource/resource_service.h"
#include "media/resource/text_format.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace Window {

ListBoxFrame placeListBox(int fieldX, int fieldY, int fieldWidth, int fieldHeight, int itemHeight, int itemCount,
                          int mainFrameHeight, int screenBottom, int textWidth, int scrollBarWidth, int screenRight) {
    const int limit = std::max(mainFrameHeight / 4, 256);
    const long long rows = static_cast<long long>(itemHeight) * itemCount;
    const int height = static_cast<int>(std::min<long long>(limit, rows)) + 4;
    const int top = fieldY + height + fieldHeight > screenBottom ? fieldY - height : fieldY + fieldHeight;
    // The rows' text starts 3 pixels inside the border and keeps 3 clear of the right one.
    const int needed = textWidth > 0 ? textWidth + 8 + (rows > limit ? scrollBarWidth : 0) : 0;
    if (needed <= fieldWidth) return {fieldX, top, fieldWidth, height};
    const int left = static_cast<int>(std::min<long long>(fieldX, static_cast<long long>(screenRight) - needed));
    return {left, top, needed, height};
}

int movedSelection(int current, int delta, int count) {
    const int moved = current >= 0 ? current + delta : current;
    return std::max(std::min(moved, count - 1), 0);
}

namespace {

constexpr int border = 1;
constexpr int inset = 2; // border and one pixel of padding above and below the rows
constexpr int wheelRows = 2;
constexpr int minimumThumb = 8;

struct Item {
    std::string text;
    ListBox::Handler handler;
};

// The list's process-wide state. Its window belongs to the main window and goes with it; nothing
// here is freed at the process's end, when GTK is no longer there to ask.
struct State {
    GtkWidget* window = nullptr;
    Resource::TextFormat::Pointer font;
    int itemHeight = 16;
    bool shown = false;
    const void* owner = nullptr;
    std::vector<Item> items;
    int current = -1; // the highlighted row
    int top = 0;
    std::uint64_t filling = 0; // counts initialize calls: which list a click belongs to
    ListBoxFrame frame;
    GdkSeat* seat = nullptr; // while the grab is held
    bool thumbDragged = false;
    int thumbGrab = 0; // the pointer's offset into the thumb while it is dragged
};

State& state() {
    static State* instance = new State; // lives for the whole process (see State)
    return *instance;
}

int itemCount() { return static_cast<int>(state().items.size()); }

int visibleRows() {
    const State& s = state();
    return std::max(1, (s.frame.height - 2 * inset) / std::max(1, s.itemHeight));
}

int maximumTop() { return std::max(0, itemCount() - visibleRows()); }

bool hasScrollBar() { return itemCount() > visibleRows(); }

int scrollBarSize() { return Setting::Style::scrollBarSize > 0 ? Setting::Style::scrollBarSize : 20; }

int scrollBarWidth() { return std::min(scrollBarSize(), state().frame.width / 2); }

// The right edge of the rows (the scroll bar lies right of it).
int rowsRight() { return state().frame.width - border - (hasScrollBar() ? scrollBarWidth() : 0); }

struct Thumb {
    int top = 0;
    int height = 0;
};

Thumb thumb() {
    const State& s = state();
    const int track = s.frame.height - 2 * border;
    const int n = itemCount();
    const int height = std::min(track, std::max(minimumThumb, track * visibleRows() / std::max(1, n)));
    const int range = maximumTop();
    const int offset = range > 0 ? (track - height) * s.top / range : 0;
    return {border + offset, height};
}

// The row under a point of the window, or −1.
int rowAt(double x, double y) {
    const State& s = state();
    if (x < border || x >= rowsRight() || y < inset || y >= s.frame.height - inset) return -1;
    const int row = s.top + static_cast<int>(std::floor((y - inset) / s.itemHeight));
    return row < itemCount() ? row : -1;
}

void redraw() {
    if (state().window) gtk_widget_queue_draw(state().window);
}

void setTop(int top) {
    State& s = state();
    const int clamped = std::clamp(top, 0, maximumTop());
    if (clamped == s.top) return;
    s.top = clamped;
    redraw();
}

// Highlights a row and scrolls it into view.
void setCurrent(int row) {
    State& s = state();
    s.current = row;
    if (row >= 0) {
        if (row < s.top)
            setTop(row);
        else if (row >= s.top + visibleRows())
            setTop(row - visibleRows() + 1);
    }
    redraw();
}

cairo_pattern_t* brush(std::size_t index) { return WindowService::get().brushes()[index]; }

// Every GTK callback ends here on an error: the main loop ends and rethrows it.
template <typename Function>
void guarded(Function&& function) {
    try {
        function();
    } catch (...) {
        if (WindowService::exists()) WindowService::get().raiseLoopError(std::current_exception());
    }
}

void drawList(cairo_t* cr) {
    State& s = state();
    const int width = s.frame.width;
    const int height = s.frame.height;
    if (!WindowService::exists() || width <= 0 || height <= 0) return;
    cairo_set_source(cr, brush(Window::BrushSet::background));
    cairo_paint(cr);

    cairo_save(cr);
    cairo_rectangle(cr, border, inset, rowsRight() - border, height - 2 * inset);
    cairo_clip(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, s.font.get());
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    for (int row = s.top; row < itemCount(); ++row) {
        const int y = inset + (row - s.top) * s.itemHeight;
        if (y >= height - inset) break;
        if (row == s.current) {
            cairo_set_source(cr, brush(Window::BrushSet::buttonBodySelect));
            cairo_rectangle(cr, border, y, rowsRight() - border, s.itemHeight);
            cairo_fill(cr);
        }
        pango_layout_set_text(layout, s.items[static_cast<std::size_t>(row)].text.c_str(), -1);
        cairo_set_source(cr, brush(Window::BrushSet::text));
        cairo_move_to(cr, border + 3, y);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
    cairo_restore(cr);

    if (hasScrollBar()) {
        const Thumb t = thumb();
        cairo_set_source(cr, brush(Window::BrushSet::buttonBody));
        cairo_rectangle(cr, rowsRight() + 2, t.top + 1, scrollBarWidth() - 4, std::max(1, t.height - 2));
        cairo_fill(cr);
        cairo_set_source(cr, brush(Window::BrushSet::border));
        cairo_rectangle(cr, rowsRight(), border, 1, height - 2 * border);
        cairo_fill(cr);
    }
    cairo_set_source(cr, brush(Window::BrushSet::border));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
}

// The main window's drawing area, where the mouse service takes its input.
GtkWidget* mainArea() { return WindowService::exists() ? WindowService::get().drawingArea() : nullptr; }

enum class Place { List, MainArea, Elsewhere };

// Where a pointer event of the grab happened, with its point relative to that place. The grab
// reports the whole screen to the list, in coordinates of whichever window GDK chose, so the
// place is found from the screen point: the list lies on top of the main window.
struct Located {
    Place place = Place::Elsewhere;
    double x = 0;
    double y = 0;
};

Located locate(const GdkEvent* event) {
    double rootX = 0;
    double rootY = 0;
    gdk_event_get_root_coords(event, &rootX, &rootY);
    const ListBoxFrame& f = state().frame;
    if (rootX >= f.x && rootX < f.x + f.width && rootY >= f.y && rootY < f.y + f.height)
        return {Place::List, rootX - f.x, rootY - f.y};
    GtkWidget* area = mainArea();
    GdkWindow* window = area ? gtk_widget_get_window(area) : nullptr;
    if (window && gdk_window_is_viewable(window)) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        if (rootX >= x && rootX < x + gdk_window_get_width(window) && rootY >= y &&
            rootY < y + gdk_window_get_height(window))
            return {Place::MainArea, rootX - x, rootY - y};
    }
    return {};
}

// An event of the main window that the grab brought here goes on to the drawing area, as it would
// without the list; there a press closes the list and reaches no panel.
bool forwardToMainArea(const GdkEvent* event, const Located& at) {
    GtkWidget* area = mainArea();
    if (!area) return false;
    GdkEvent* copy = gdk_event_copy(event);
    if (copy->any.window) g_object_unref(copy->any.window);
    copy->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    switch (copy->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        copy->button.x = at.x;
        copy->button.y = at.y;
        break;
    case GDK_MOTION_NOTIFY:
        copy->motion.x = at.x;
        copy->motion.y = at.y;
        break;
    case GDK_SCROLL:
        copy->scroll.x = at.x;
        copy->scroll.y = at.y;
        break;
    default: break;
    }
    const bool taken = gtk_widget_event(area, copy);
    gdk_event_free(copy);
    return taken;
}

void scrollBarPress(double y) {
    const Thumb t = thumb();
    State& s = state();
    if (y < t.top)
        setTop(s.top - visibleRows());
    else if (y >= t.top + t.height)
        setTop(s.top + visibleRows());
    else {
        s.thumbDragged = true;
        s.thumbGrab = static_cast<int>(y) - t.top;
    }
}

void dragThumb(double y) {
    const State& s = state();
    const int track = s.frame.height - 2 * border - thumb().height;
    if (track <= 0) return;
    const double offset = std::clamp(y - s.thumbGrab - border, 0.0, static_cast<double>(track));
    setTop(static_cast<int>(std::lround(offset * maximumTop() / track)));
}

void leftPress(double x, double y, bool control) {
    State& s = state();
    if (hasScrollBar() && x >= rowsRight()) {
        scrollBarPress(y);
        return;
    }
    const int row = rowAt(x, y);
    if (row >= 0) setCurrent(row);
    // A handler may fill and open the list again (a field that steps on); only the list that was
    // clicked closes.
    const std::uint64_t filling = s.filling;
    ListBox::select();
    if (!control && s.filling == filling) ListBox::hide();
}

// Keys move the highlight as in a plain list and run nothing; Escape closes.
void key(const GdkEventKey& event) {
    const State& s = state();
    const int n = itemCount();
    const int page = std::max(1, visibleRows() - 1);
    int row = s.current;
    switch (event.keyval) {
    case GDK_KEY_Escape: ListBox::hide(); return;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: row = row < 0 ? 0 : row - 1; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: row = row < 0 ? 0 : row + 1; break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: row = row < 0 ? 0 : row - page; break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: row = row < 0 ? 0 : row + page; break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: row = 0; break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: row = n - 1; break;
    default: return;
    }
    if (n > 0) setCurrent(std::clamp(row, 0, n - 1));
}

struct ListBoxSignals {
    static gboolean draw(GtkWidget*, cairo_t* cr, gpointer) {
        guarded([&] { drawList(cr); });
        return TRUE;
    }
    static gboolean buttonPress(GtkWidget*, GdkEventButton* event, gpointer) {
        if (!state().shown) return FALSE;
        if (event->type != GDK_BUTTON_PRESS) return TRUE; // GDK's double presses are not ours
        guarded([&] {
            const auto* any = reinterpret_cast<const GdkEvent*>(event);
            const Located at = locate(any);
            if (at.place == Place::MainArea)
                forwardToMainArea(any, at);
            else if (at.place == Place::Elsewhere)
                ListBox::hide(); // another program's window, the desktop, the menu bar
            else if (event->button == 1)
                leftPress(at.x, at.y, (event->state & GDK_CONTROL_MASK) != 0);
        });
        return TRUE;
    }
    static gboolean buttonRelease(GtkWidget*, GdkEventButton* event, gpointer) {
        guarded([&] {
            const auto* any = reinterpret_cast<const GdkEvent*>(event);
            const Located at = locate(any);
            if (event->button == 1) state().thumbDragged = false;
            if (at.place == Place::MainArea) forwardToMainArea(any, at);
        });
        return TRUE;
    }
    static gboolean motion(GtkWidget*, GdkEventMotion* event, gpointer) {
        guarded([&] {
            const auto* any = reinterpret_cast<const GdkEvent*>(event);
            const Located at = locate(any);
            if (state().thumbDragged) {
                double rootX = 0;
                double rootY = 0;
                gdk_event_get_root_coords(any, &rootX, &rootY);
                dragThumb(rootY - state().frame.y);
                return;
            }
            if (at.place == Place::MainArea) {
                forwardToMainArea(any, at);
                return;
            }
            const int row = at.place == Place::List ? rowAt(at.x, at.y) : -1;
            if (row >= 0 && row != state().current) {
                state().current = row;
                redraw();
            }
        });
        return TRUE;
    }
    static gboolean scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
        guarded([&] {
            const auto* any = reinterpret_cast<const GdkEvent*>(event);
            const Located at = locate(any);
            if (at.place == Place::MainArea) {
                forwardToMainArea(any, at);
                return;
            }
            if (at.place != Place::List) return;
            // Two rows a turn, whatever its size.
            double dy = 0;
            if (event->direction == GDK_SCROLL_UP)
                dy = -1;
            else if (event->direction == GDK_SCROLL_DOWN)
                dy = 1;
            else if (event->direction == GDK_SCROLL_SMOOTH)
                dy = event->delta_y;
            if (dy < 0)
                setTop(state().top - wheelRows);
            else if (dy > 0)
                setTop(state().top + wheelRows);
        });
        return TRUE;
    }
    static gboolean keyPress(GtkWidget*, GdkEventKey* event, gpointer) {
        guarded([&] { key(*event); });
        return TRUE;
    }
    // Another grab took the pointer or the keyboard: the list has lost the focus. A grab of ours
    // that ended while the list was closed and opened again (a handler that steps on) is told
    // too, once the new grab holds: that one is not a loss.
    static gboolean grabBroken(GtkWidget* widget, GdkEventGrabBroken* event, gpointer) {
        guarded([&] {
            const State& s = state();
            if (!s.shown || event->grab_window == gtk_widget_get_window(widget)) return;
            if (!event->grab_window && s.seat &&
                gdk_display_device_is_grabbed(gtk_widget_get_display(widget), gdk_seat_get_pointer(s.seat)))
                return;
            ListBox::hide();
        });
        return TRUE;
    }
    static void destroyed(GtkWidget*, gpointer) {
        State& s = state();
        s.window = nullptr;
        s.shown = false;
        s.owner = nullptr;
        s.seat = nullptr;
        s.items.clear();
        s.current = -1;
        s.top = 0;
    }
};

// Lines of text in the list's font, measured off-screen.
class TextMeasure {
public:
    explicit TextMeasure(const PangoFontDescription* font)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
          cr_(cairo_create(surface_)),
          layout_(pango_cairo_create_layout(cr_)) {
        pango_layout_set_font_description(layout_, font);
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
    }
    ~TextMeasure() {
        g_object_unref(layout_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;
    // Width and height in pixels.
    std::pair<int, int> size(const std::string& text) {
        pango_layout_set_text(layout_, text.c_str(), -1);
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout_, &width, &height);
        return {width, height};
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    PangoLayout* layout_;
};

int measureItemHeight(const PangoFontDescription* font) { return std::max(1, TextMeasure(font).size("Ag").second); }

Resource::TextFormat::Pointer controlFont() {
    if (Resource::ResourceService::exists()) {
        const PangoFontDescription* shared = Resource::ResourceService::get().gdiFont.font();
        if (shared) return Resource::TextFormat::Pointer(pango_font_description_copy(shared));
    }
    // Without the shared resources (a window on its own): the same font made from the style.
    const Resource::StyleFont style = Resource::readStyleFont("Control");
    return Resource::TextFormat::create(style.family, std::trunc(style.size));
}

void createWindow() {
    State& s = state();
    s.font = controlFont();
    s.itemHeight = measureItemHeight(s.font.get());
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_COMBO);
    gtk_widget_set_app_paintable(popup, TRUE);
    if (WindowService::exists() && WindowService::get().window()) {
        gtk_window_set_transient_for(GTK_WINDOW(popup), WindowService::get().window());
        gtk_window_set_destroy_with_parent(GTK_WINDOW(popup), TRUE);
    }
    gtk_widget_add_events(popup, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(popup, "draw", G_CALLBACK(ListBoxSignals::draw), nullptr);
    g_signal_connect(popup, "button-press-event", G_CALLBACK(ListBoxSignals::buttonPress), nullptr);
    g_signal_connect(popup, "button-release-event", G_CALLBACK(ListBoxSignals::buttonRelease), nullptr);
    g_signal_connect(popup, "motion-notify-event", G_CALLBACK(ListBoxSignals::motion), nullptr);
    g_signal_connect(popup, "scroll-event", G_CALLBACK(ListBoxSignals::scroll), nullptr);
    g_signal_connect(popup, "key-press-event", G_CALLBACK(ListBoxSignals::keyPress), nullptr);
    g_signal_connect(popup, "grab-broken-event", G_CALLBACK(ListBoxSignals::grabBroken), nullptr);
    g_signal_connect(popup, "destroy", G_CALLBACK(ListBoxSignals::destroyed), nullptr);
    s.window = popup;
}

// The bottom and right edges of the union of the monitors.
std::pair<int, int> screenEdges(GdkDisplay* display) {
    int bottom = 0;
    int right = 0;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        bottom = std::max(bottom, area.y + area.height);
        right = std::max(right, area.x + area.width);
    }
    return {bottom, right};
}

// The width of the widest row's text.
int widestText() {
    State& s = state();
    TextMeasure measure(s.font.get());
    int widest = 0;
    for (const Item& item : s.items) widest = std::max(widest, measure.size(item.text).first);
    return widest;
}

void grab() {
    State& s = state();
    GdkWindow* window = gtk_widget_get_window(s.window);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(s.window));
    gtk_grab_add(s.window);
    // Owner events: the program's own windows keep receiving the pointer (GTK hands them here
    // first); everything outside is reported to the list.
    if (seat && window &&
        gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr) ==
            GDK_GRAB_SUCCESS)
        s.seat = seat;
    else
        System::Log::verbose("Window::ListBox::show", "the list could not take the pointer and keyboard.");
}

void ungrab() {
    State& s = state();
    if (s.seat) gdk_seat_ungrab(s.seat);
    s.seat = nullptr;
    if (s.window) gtk_grab_remove(s.window);
}

} // namespace

void ListBox::initialize() {
    State& s = state();
    if (!s.window) createWindow();
    hide();
    s.items.clear();
    s.current = -1;
    s.top = 0;
    ++s.filling;
    selection_ = -1;
}

int ListBox::addItem(const std::string& text, Handler handler) {
    state().items.push_back({text, std::move(handler)});
    return itemCount() - 1;
}

void ListBox::show(int x, int y, int width, int height, const void* owner) {
    State& s = state();
    if (!s.window || s.shown) return;
    GtkWidget* area = mainArea();
    GdkWindow* areaWindow = area ? gtk_widget_get_window(area) : nullptr;
    int originX = 0;
    int originY = 0;
    if (areaWindow) gdk_window_get_origin(areaWindow, &originX, &originY);
    int frameHeight = 0;
    if (GtkWindow* main = WindowService::exists() ? WindowService::get().window() : nullptr) {
        if (GdkWindow* mainWindow = gtk_widget_get_window(GTK_WIDGET(main))) {
            GdkRectangle extents;
            gdk_window_get_frame_extents(mainWindow, &extents);
            frameHeight = extents.height;
        }
    }
    s.shown = true;
    s.owner = owner;
    const auto [bottom, right] = screenEdges(gtk_widget_get_display(s.window));
    s.frame = placeListBox(originX + x, originY + y, width, height, s.itemHeight, itemCount(), frameHeight, bottom,
                           widestText(), scrollBarSize(), right);
    s.current = selection_ >= 0 && selection_ < itemCount() ? selection_ : -1;
    s.top = std::clamp(selection_, 0, maximumTop());
    s.thumbDragged = false;
    gtk_widget_set_size_request(s.window, s.frame.width, s.frame.height);
    gtk_window_resize(GTK_WINDOW(s.window), s.frame.width, s.frame.height);
    gtk_window_move(GTK_WINDOW(s.window), s.frame.x, s.frame.y);
    gtk_widget_show(s.window);
    redraw();
    grab();
}

void ListBox::hide() {
    State& s = state();
    if (!s.shown) return;
    s.shown = false;
    s.owner = nullptr;
    ungrab();
    if (s.window) gtk_widget_hide(s.window);
    s.thumbDragged = false;
    s.current = -1;
    s.top = 0;
    selection_ = 0;
    // Last: a running handler may be among them (select runs a copy).
    s.items.clear();
}

void ListBox::hideIfOwner(const void* owner) {
    if (state().shown && state().owner == owner) hide();
}

void ListBox::select() {
    const State& s = state();
    if (!s.shown || s.current < 0 || s.current >= itemCount()) return;
    // A copy: the handler may fill the list anew, which would destroy the stored one as it runs.
    const Handler handler = s.items[static_cast<std::size_t>(s.current)].handler;
    if (handler) handler();
}

void ListBox::moveSelection(int delta) {
    const int n = itemCount();
    if (n == 0) return;
    setCurrent(movedSelection(state().current, delta, n));
    select();
}

bool ListBox::isShown() { return state().shown; }
const void* ListBox::owner() { return state().owner; }
int ListBox::count() { return itemCount(); }
int ListBox::currentSelection() { return state().current; }
int ListBox::topIndex() { return state().top; }
int ListBox::itemHeight() { return state().itemHeight; }
ListBoxFrame ListBox::frame() { return state().frame; }
GtkWidget* ListBox::window() { return state().window; }

} // namespace Window
