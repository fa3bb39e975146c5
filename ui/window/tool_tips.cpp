/*
 * Shows one tool tip at a time in a popup window of its own, which the first show creates and
 * later ones reuse. All functions work on the single State: show translates and cuts the text,
 * refits the window when the text changed, places it and pulls it back from the right screen edge.
 * A tip then goes by timer, by mouse movement or by an explicit hide, depending on its timeout.
 * When the window is destroyed, forgetWindow resets the state, so that a later show can build a
 * new one.
 */
#include "ui/window/tool_tips.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/timer.h"
#include "foundation/translate_service.h"
#include "media/resource/resource_service.h"
#include "media/resource/text_format.h"
#include "platform/text/utf8.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>

namespace Window {
namespace {

constexpr int borderWidth = 1;
constexpr int paddingX = 4;
constexpr int paddingY = 2;

// The brushes of the tip (indices of BrushSet::table()).
constexpr std::size_t backgroundBrush = BrushSet::background; // "Background"
constexpr std::size_t borderBrush = BrushSet::border; // "Border"
constexpr std::size_t textBrush = BrushSet::text; // "Text"

// window and layout are set together by initialize and cleared together by forgetWindow. The width
// and height include border and padding.
struct State {
    GtkWidget* window = nullptr;
    PangoLayout* layout = nullptr; // the text as it is drawn and measured
    std::string text; // at most maximumLength code points
    bool shown = false;
    // Above 0 the timer hides the tip, below 0 the next hideAtMouseMove does, and at 0 it stays
    // until hide is called.
    int timeout = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Counts the texts that replaced a different one; showing the same text again leaves it alone.
    unsigned textChanges = 0;
    System::Timer hideTimer;
    Resource::TextFormat::Pointer ownFont; // without the shared resources (tests of the window alone)
};

// Never freed: the timer table and GTK may be gone when static destructors run.
State& state() {
    static State* instance = new State;
    return *instance;
}

// The "Control" font: the shared resources' own, or the same style entry read here.
const PangoFontDescription* controlFont() {
    if (Resource::ResourceService::exists()) return Resource::ResourceService::get().gdiFont.font();
    State& s = state();
    // Read once and then kept, so a style changed later does not reach this font.
    if (!s.ownFont) {
        Resource::StyleFont style{Resource::defaultFontFamily(), 12};
        if (System::Service<Setting::SettingService>::exists()) style = Resource::readStyleFont("Control");
        // The size loses its fraction: 12.7 becomes 12.
        s.ownFont = Resource::TextFormat::create(style.family, static_cast<float>(static_cast<int>(style.size)));
    }
    return s.ownFont.get();
}

// Without a window service there are no brushes, and the given grey level stands in, from 0 for
// black to 1 for white.
void setSource(cairo_t* cr, std::size_t brush, double grey) {
    if (WindowService::exists())
        cairo_set_source(cr, WindowService::get().brushes()[brush]);
    else
        cairo_set_source_rgb(cr, grey, grey, grey);
}

gboolean drawTip(GtkWidget*, cairo_t* cr, gpointer) {
    const State& s = state();
    try {
        // The whole window is painted in the border colour and the inside is then filled over it,
        // which leaves a frame borderWidth thick.
        setSource(cr, borderBrush, 0.4);
        cairo_paint(cr);
        setSource(cr, backgroundBrush, 1.0);
        cairo_rectangle(cr, borderWidth, borderWidth, s.width - 2 * borderWidth, s.height - 2 * borderWidth);
        cairo_fill(cr);
        if (s.layout) {
            setSource(cr, textBrush, 0.0);
            cairo_move_to(cr, borderWidth + paddingX, borderWidth + paddingY);
            // The layout was made for the widget, so it is matched to this context's
            // transformation and resolution before it is drawn.
            pango_cairo_update_layout(cr, s.layout);
            pango_cairo_show_layout(cr, s.layout);
        }
    } catch (...) {
        // Nothing goes through GTK; the window loop shows it.
        if (WindowService::exists()) WindowService::get().raiseLoopError(std::current_exception());
    }
    return TRUE;
}

// Runs on the window's destroy signal, whether release or the parent window's end caused it. The
// pointers must be cleared here, because show takes a non-null window as usable.
void forgetWindow(GtkWidget*, gpointer) {
    State& s = state();
    s.hideTimer.clear();
    if (s.layout) g_object_unref(s.layout);
    s.layout = nullptr;
    s.window = nullptr;
    s.shown = false;
    s.timeout = 0;
    s.text.clear();
}

// The union of the monitors, as left and right edges.
std::pair<int, int> screenEdges() {
    // Only the horizontal extent counts: monitors covering 0 to 1920 and 1920 to 4480 give 0 and
    // 4480.
    GdkDisplay* display = gdk_display_get_default();
    int left = INT_MAX;
    int right = INT_MIN;
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        left = std::min(left, area.x);
        right = std::max(right, area.x + area.width);
    }
    // Still the starting values, so no monitor was found; the widest right edge makes the clamping
    // leave x as it is.
    if (left > right) return {0, INT_MAX};
    return {left, right};
}

// The window's size follows the layout's text.
void fitText() {
    // Needs both window and layout. A text measuring 50 by 15 gives a window of 50 + 2 * 5 = 60 by
    // 15 + 2 * 3 = 21.
    State& s = state();
    pango_layout_set_text(s.layout, s.text.data(), static_cast<int>(s.text.size()));
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(s.layout, &textWidth, &textHeight);
    s.width = textWidth + 2 * (borderWidth + paddingX);
    s.height = textHeight + 2 * (borderWidth + paddingY);
    gtk_widget_set_size_request(s.window, s.width, s.height);
    gtk_window_resize(GTK_WINDOW(s.window), s.width, s.height);
    gtk_widget_queue_draw(s.window);
}

void setText(const std::string& text) {
    State& s = state();
    s.text = text;
    ++s.textChanges;
    fitText();
}

// The window and the layout with its font must be in the state before fitText measures. That first
// fit with an empty text gives the window a valid size even if the first tip is empty, as show
// then sees no change of text.
void initialize() {
    State& s = state();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    if (WindowService::exists() && WindowService::get().window()) {
        gtk_window_set_transient_for(GTK_WINDOW(window), WindowService::get().window());
        // If the parent goes first, the tip goes with it and forgetWindow drops the pointers.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }
    gtk_widget_set_app_paintable(window, TRUE);
    // Clicks fall through to whatever lies below.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, nothing);
    cairo_region_destroy(nothing);
    g_signal_connect(window, "draw", G_CALLBACK(drawTip), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(forgetWindow), nullptr);
    s.window = window;
    s.layout = gtk_widget_create_pango_layout(window, nullptr);
    pango_layout_set_font_description(s.layout, controlFont());
    s.text.clear();
    fitText();
    using EventServiceInstance = System::Service<Event::EventService>;
    // Has the exit event destroy the window; release does nothing when it is already gone.
    if (EventServiceInstance::exists()) EventServiceInstance::get().exitListeners.add(ToolTips::release);
}

void move(int x, int y) {
    State& s = state();
    s.x = x;
    s.y = y;
    gtk_window_move(GTK_WINDOW(s.window), x, y);
}

} // namespace

// With the screen ending at 1920, a tip 100 wide at 1900 moves to 1820. One wider than the screen
// starts at the left edge, so its beginning stays readable. An x left of the screen is returned
// unchanged when the right side fits.
int clampToolTipX(int x, int width, int screenLeft, int screenRight) {
    if (x + width <= screenRight) return x;
    return std::max(screenRight - width, screenLeft);
}

std::string cutToolTipText(std::string_view text) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < ToolTips::maximumLength; ++count) {
        char32_t codePoint = 0;
        const std::size_t length = Platform::Text::decodeUtf8(text, at, codePoint);
        // A length of 0 still advances one byte, so undecodable input cannot stall the loop; that
        // byte counts as one code point.
        at += length ? length : 1;
    }
    return std::string(text.substr(0, at));
}

void ToolTips::show(int x, int y, std::string_view text, int timeout) {
    State& s = state();
    // Without a display (a run without a window) there is nothing to show on.
    if (!s.window && !gdk_display_get_default()) return;
    if (!s.window) initialize();
    if (timeout != 0) {
        s.timeout = timeout;
        if (timeout > 0)
            s.hideTimer.set(static_cast<std::uint32_t>(timeout), [] {
                // Looks at the state when the timer fires: a tip already hidden, or shown since
                // with a timeout of 0, is left alone.
                if (state().timeout != 0 && state().shown) hide();
            });
    } else if (s.timeout != 0) {
        s.timeout = 0;
        s.hideTimer.clear();
    }
    // Cut after translation, because the limit applies to what is displayed. Comparing the result
    // with the current text spares a new layout when a tip is merely moved.
    const std::string shownText = cutToolTipText(Translate::translate(Translate::Table::Message, std::string(text)));
    if (shownText != s.text) setText(shownText);
    move(x, y);
    if (!s.shown) {
        s.shown = true;
        gtk_widget_show(s.window);
    }
    const auto [left, right] = screenEdges();
    // The width is known only once the text is set, so the clamping comes last.
    const int clamped = clampToolTipX(x, s.width, left, right);
    if (clamped != x) move(clamped, y);
}

// Window and text are kept, so showing the same text again needs no new layout.
void ToolTips::hide() {
    State& s = state();
    if (!s.shown) return;
    s.shown = false;
    s.timeout = 0;
    s.hideTimer.clear();
    if (s.window) gtk_widget_hide(s.window);
}

// Timed tips and those with a timeout of 0 ignore mouse movement.
void ToolTips::hideAtMouseMove() {
    if (state().shown && state().timeout < 0) hide();
}

// Destroying the window runs forgetWindow, which does the rest of the cleaning up.
void ToolTips::release() {
    State& s = state();
    if (!s.window) return;
    hide();
    gtk_widget_destroy(s.window);
}

void ToolTips::showAtCursor(std::string_view text) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Placed one default cursor size lower, so that the pointer does not cover it: at y 300 with
    // size 24 the tip goes to 324. The timeout of -1 lets mouse movement end it.
    show(x, y + static_cast<int>(gdk_display_get_default_cursor_size(display)), text, -1);
}

void ToolTips::showBelowWindow(GtkWidget* widget, std::string_view label, std::string_view text) {
    if (!widget) return;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* topWindow = gtk_widget_get_window(top);
    // A top-level window that is not realized has no place on the screen, so nothing is shown.
    if (!topWindow) return;
    GdkRectangle frame{};
    // A top-level window is measured with its frame, a child by its own area moved to screen
    // coordinates. A child at 10, 40 in a window at 100, 200 starts at 110, 240; if it is 30 high,
    // the tip goes to y 240 + 30 + 1 = 271.
    if (top == widget) {
        gdk_window_get_frame_extents(topWindow, &frame);
    } else {
        GtkAllocation area;
        gtk_widget_get_allocation(widget, &area);
        int inTopX = 0;
        int inTopY = 0;
        gtk_widget_translate_coordinates(widget, top, 0, 0, &inTopX, &inTopY);
        gdk_window_get_origin(topWindow, &frame.x, &frame.y);
        frame.x += inTopX;
        frame.y += inTopY;
        frame.width = area.width;
        frame.height = area.height;
    }
    const std::string shown =
        Translate::translate(Translate::Table::Message, std::string(label)) + " " + std::string(text);
    show(frame.x, frame.y + frame.height + 1, shown, belowWindowTimeout);
}

bool ToolTips::shown() { return state().shown; }
int ToolTips::timeout() { return state().timeout; }
const std::string& ToolTips::text() { return state().text; }
// The position after clamping; hiding the tip does not reset it, nor the size.
int ToolTips::x() { return state().x; }
int ToolTips::y() { return state().y; }
int ToolTips::width() { return state().width; }
int ToolTips::height() { return state().height; }
unsigned ToolTips::textChanges() { return state().textChanges; }
// Null before the first show and again after the window was destroyed.
GtkWindow* ToolTips::window() { return state().window ? GTK_WINDOW(state().window) : nullptr; }

} // namespace Window
