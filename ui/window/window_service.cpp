/*
 * Runs the main window: it builds the GTK widgets, lays out and draws the panels, footer and
 * separators into one backing surface, and runs the event loop. Drawing goes to `target_` at any
 * time; the end of the outermost draw queues a redraw, and the draw signal then copies the surface
 * to the screen. GDK events pass `filterInput` before GTK gets them. Errors thrown in guarded
 * callbacks are stored by `raiseLoopError` and thrown again from `processMessage`. Once the window
 * is destroyed the widget pointers are null, which is why so many methods test them first.
 */
#include "ui/window/window_service.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "media/image_service.h"
#include "ui/window/drop_target.h"
#include "ui/window/gdk_input.h"
#include "ui/window/window_mouse_service.h"

#include <gtk/gtk.h>

namespace Window {

namespace {

constexpr int windowIconResource = 107;

// The program's own icon on the title bar and the task switcher. A window built without the image
// service (a test of the window alone) keeps the window system's default icon.
void setWindowIcon(GtkWindow* window) {
    if (!Media::ImageService::exists()) return;
    const auto picture = Media::ImageService::get().loadFromResource(windowIconResource);
    // The pixbuf is a copy of the pixels, and the window takes its own reference to it, so ours is
    // dropped after the icon is set.
    GdkPixbuf* icon = gdk_pixbuf_get_from_surface(picture.get(), 0, 0, cairo_image_surface_get_width(picture.get()),
                                                  cairo_image_surface_get_height(picture.get()));
    if (!icon) return;
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
}

} // namespace

// A panel gets a strip on its right and below it only where the layout goes on. With a separator
// of 4 and a layout width of 1002, a panel ending at 300 gets the strip 300 to 304, while one
// ending at 998 gets none, as 998 + 4 is not below 1002. The lower strip is longer by one
// separator size, which fills the corner between the two.
void drawSeparatorsAndBorders(WindowRenderTarget& target, const std::vector<PanelFrame>& panels, BrushSet& brushes,
                              int separatorSize, int layoutWidth, int layoutHeight, bool dragging) {
    const int s = separatorSize;
    Media::DrawScope draw(target);
    for (const auto& p : panels) {
        if (p.x + p.w + s < layoutWidth)
            target.fillRectangle(p.x + p.w, p.y, p.x + p.w + s, p.y + p.h, brushes[BrushSet::windowSeparator]);
        if (p.y + p.h + s < layoutHeight)
            target.fillRectangle(p.x, p.y + p.h, p.x + p.w + s, p.y + p.h + s, brushes[BrushSet::windowSeparator]);
    }
    // A second pass, because each border lies one pixel outside its panel and would be painted
    // over by the strips of panels that come later.
    for (const auto& p : panels) {
        const std::size_t brush = dragging && p.dragged ? BrushSet::borderFocus : BrushSet::windowBorder;
        target.drawRectangle(p.x - 1, p.y - 1, p.x + p.w + 1, p.y + p.h + 1, brushes[brush], 1);
    }
}

// The GTK side: every callback catches at the C boundary and hands errors to the loop.
struct WindowSignals {
    // A C++ exception must not unwind through GTK's C frames, so it is kept in the service and the
    // callback returns normally.
    template <typename Function>
    static void guarded(WindowService* service, Function&& function) {
        try {
            function();
        } catch (...) {
            service->raiseLoopError(std::current_exception());
        }
    }

    static gboolean draw(GtkWidget*, cairo_t* cr, gpointer data) {
        auto* service = static_cast<WindowService*>(data);
        cairo_set_source_surface(cr, service->target_.surface(), 0, 0);
        cairo_paint(cr);
        return TRUE;
    }
    static void sizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
        auto* service = static_cast<WindowService*>(data);
        guarded(service, [&] { service->resize(allocation->width, allocation->height); });
    }
    static void realize(GtkWidget*, gpointer data) {
        auto* service = static_cast<WindowService*>(data);
        guarded(service, [&] {
            WindowMouseService::get().forgetAppliedCursor();
            service->updateCursor();
        });
    }
    // TRUE keeps GTK from destroying the window by itself; `requestClose` does that once closing
    // is allowed.
    static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
        auto* service = static_cast<WindowService*>(data);
        guarded(service, [&] { service->requestClose(); });
        return TRUE;
    }
    static void destroy(GtkWidget*, gpointer data) { static_cast<WindowService*>(data)->onDestroyed(); }
    static gboolean configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
        static_cast<WindowService*>(data)->onConfigure();
        return FALSE;
    }
    static gboolean windowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        static_cast<WindowService*>(data)->onWindowState(event->new_window_state);
        return FALSE;
    }
    static void passThrough(GdkEvent* event, gpointer) { gtk_main_do_event(event); }
    // Sees every event before GTK does, so that a locked window drops its input as a whole.
    static void eventHandler(GdkEvent* event, gpointer data) {
        auto* service = static_cast<WindowService*>(data);
        // Stays false when the filter throws, so the event still reaches GTK.
        bool consumed = false;
        guarded(service, [&] { consumed = service->filterInput(event); });
        if (!consumed) gtk_main_do_event(event);
    }
};

// The mouse base gets the address of `clientArea_`, which `resize` later rewrites in place. The
// drawing target, input adapter and drop target are all set up before the window is shown, because
// showing it can already run the realize and size-allocate callbacks. An error in one of those
// waits for `processMessage`.
WindowService::WindowService() : WindowMouse(&clientArea_, 0), style_(loadFooterStyle(Setting::SettingService::get())) {
    configGroup_.addInt("x", config_.x, 0);
    configGroup_.addInt("y", config_.y, 0);
    configGroup_.addInt("w", config_.w, 1280);
    configGroup_.addInt("h", config_.h, 720);
    configGroup_.addInt("zoom", config_.zoom, 0);
    configGroup_.attach(*mainIni_);

    // GTK cannot create a window without a display, so this is tested first and reported with the
    // value of DISPLAY, or an empty text when it is unset.
    if (!gdk_display_get_default())
        throw System::buildMessageException("Window::WindowService::createWindowManager", "cannot open the display.",
                                            g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "");

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), title);
    // The title follows the project, so the role is what tells the main window from the boxes.
    gtk_window_set_role(GTK_WINDOW(window_), mainWindowRole);
    setWindowIcon(GTK_WINDOW(window_));
    GdkGeometry hints{};
    hints.min_width = minimumWidth;
    hints.min_height = minimumHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(window_), std::max(minimumWidth, config_.w),
                                std::max(minimumHeight, config_.h));
    gtk_window_move(GTK_WINDOW(window_), config_.x, config_.y);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menuBar_ = gtk_menu_bar_new();
    drawingArea_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(drawingArea_, TRUE);
    gtk_widget_set_vexpand(drawingArea_, TRUE);
    // A drawing area does not accept the keyboard focus by default, and key events go to the
    // focused widget.
    gtk_widget_set_can_focus(drawingArea_, TRUE);
    gtk_box_pack_start(GTK_BOX(box), menuBar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), drawingArea_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    g_signal_connect(drawingArea_, "draw", G_CALLBACK(WindowSignals::draw), this);
    g_signal_connect(drawingArea_, "size-allocate", G_CALLBACK(WindowSignals::sizeAllocate), this);
    g_signal_connect(drawingArea_, "realize", G_CALLBACK(WindowSignals::realize), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(WindowSignals::deleteEvent), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(WindowSignals::destroy), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(WindowSignals::configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(WindowSignals::windowState), this);

    target_.setPresentHandler([this] {
        if (drawingArea_) gtk_widget_queue_draw(drawingArea_);
    });
    handles_.setErrorHandler([this](std::exception_ptr error) { raiseLoopError(error); });
    gdk_event_handler_set(WindowSignals::eventHandler, this, nullptr);
    // Every input event of the drawing area goes to the mouse service first.
    input_ = std::make_unique<GdkInput>(WindowMouseService::get(), drawingArea_);
    // Dragged files reach the panels the same way, unless the window's input is locked.
    dropTarget_ =
        std::make_unique<DropTarget>(WindowMouseService::get(), drawingArea_, [this] { return inputEnabled_; });

    // Asked for before showing, so the window appears maximised while the saved width and height
    // remain its normal size.
    if (config_.zoom != 0) gtk_window_maximize(GTK_WINDOW(window_));
    gtk_widget_show_all(window_);
}

// The order matters. GDK has a single event handler, so it is first pointed away from this object.
// Destroying the window then runs `onDestroyed`, which detaches the drop target and the input
// adapter, so both must still exist at that point.
WindowService::~WindowService() {
    gdk_event_handler_set(WindowSignals::passThrough, nullptr, nullptr);
    if (window_) gtk_widget_destroy(window_);
    dropTarget_.reset();
    input_.reset();
}

GtkWindow* WindowService::window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

// Returns when the window is gone or an error has stopped the loop. An error stored before the
// call skips the loop and is thrown at once; it is cleared first, so a later call can run the loop
// again.
void WindowService::processMessage() {
    if (window_ && !loopError_) {
        looping_ = true;
        gtk_main();
        looping_ = false;
    }
    if (loopError_) {
        std::exception_ptr error = loopError_;
        loopError_ = nullptr;
        std::rethrow_exception(error);
    }
}

// Only the first error is kept, as later ones are often its consequences. Outside the loop there
// is nothing to quit, and the error waits for the next `processMessage`.
void WindowService::raiseLoopError(std::exception_ptr error) {
    if (!loopError_) loopError_ = error;
    if (looping_) gtk_main_quit();
}

void WindowService::setFooterText(const std::string* left, const std::string* right) {
    if (footer_.setText(left, right)) drawFooter();
}

void WindowService::setTitle(const std::string& text) {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), text.c_str());
}

std::string WindowService::currentTitle() const {
    const char* text = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    return text ? text : "";
}

void WindowService::setFooterProgress(std::string_view text, const std::string* detail, float progress) {
    const std::string translated = Translate::translate(Translate::Table::Message, std::string(text));
    const auto change = footer_.setProgress(translated, detail, progress);
    if (change == FooterState::Change::None) return;
    // The cursor depends only on the busy state, so other progress changes just redraw the footer.
    if (change == FooterState::Change::BusyChanged) updateCursor();
    drawFooter();
}

void WindowService::updateCursor() {
    auto& mouse = WindowMouseService::get();
    mouse.currentCursor = footer_.busy() ? &MouseCursor::wait : &MouseCursor::arrow;
    mouse.updateWindowCursor();
}

void WindowService::drawFooter() {
    if (layoutWidth_ == 0 && layoutHeight_ == 0) return; // not laid out yet; resize draws it
    // Qualified, because inside the class the plain name finds this member and hides the free
    // function.
    Window::drawFooter(target_, footer_, style_, brushes_, layoutWidth_, layoutHeight_);
}

std::vector<PanelFrame> WindowService::visiblePanels() const {
    std::vector<PanelFrame> frames;
    for (const WindowClient* panel : panels()) {
        if (panel->isHidden()) continue;
        const Media::PixelRect& r = panel->clientRect;
        frames.push_back({r.x, r.y, r.width, r.height, isDragged(*panel)});
    }
    return frames;
}

// Fills the layout only when no panel is visible. In a window 1000 wide and 700 high, with
// separator 4 and footer 20, the layout is 1002 by 684; the fill then covers x 1 to 999 and y 0 to
// 680, ending where the bottom 20 rows begin.
void WindowService::drawBackground() {
    if (!visiblePanels().empty()) return;
    const int s = style_.separatorSize;
    Media::DrawScope draw(target_);
    target_.fillRectangle(1, 0, layoutWidth_ - s + 1, layoutHeight_ - s, brushes_[BrushSet::background]);
    target_.drawRectangle(0, -1, layoutWidth_ - s + 2, layoutHeight_ - s + 1, brushes_[BrushSet::windowBorder], 1);
}

// The surface is replaced before the draw opens, so the draw starts with the new size as its area.
// The layout size counts one separator beyond the last panel, which lets
// `drawSeparatorsAndBorders` use the same test for all panels and find no strip at the outer edge.
void WindowService::resize(int width, int height) {
    target_.resize(width, height);
    clientArea_ = {0, 0, width, height};
    Media::DrawScope draw(target_);
    layoutWidth_ = width + style_.separatorSize - 2;
    layoutHeight_ = height + style_.separatorSize - style_.footerHeight;
    redrawLayout();
}

void WindowService::paint() {
    Media::DrawScope draw(target_);
    // Walks a copy, so the loop stays valid if a panel's paint handler changes the panel list.
    for (WindowClient* panel : std::vector<WindowClient*>(panels())) {
        if (!panel->isHidden()) panel->procPaint();
    }
    drawBackground();
    drawFooter();
    // Comes last, since the borders lie outside the panels and the painting before could cover
    // them.
    drawSeparators();
}

void WindowService::firstLayout() {
    Media::DrawScope draw(target_);
    normalizeLayout();
    for (WindowClient* panel : std::vector<WindowClient*>(panels())) {
        if (!panel->isHidden()) panel->updatePosition(false);
    }
    drawBackground();
    drawSeparators();
}

void WindowService::drawSeparators() {
    drawSeparatorsAndBorders(target_, visiblePanels(), brushes_, style_.separatorSize, layoutWidth_, layoutHeight_,
                             isDragging());
}

// The outer draw scope joins the layout's own drawing and the parts added here into one update of
// the screen.
void WindowService::redrawLayout() {
    Media::DrawScope draw(target_);
    PanelLayout::redrawLayout();
    drawBackground();
    drawFooter();
    drawSeparators();
}

// Away from a separator the current cursor is left as it is.
void WindowService::procHover(int x, int y) {
    if (!hitSeparator(x, y)) return;
    WindowMouseService::get().currentCursor =
        dragHorizontal() ? &MouseCursor::sizeNorthSouth : &MouseCursor::sizeWestEast;
}

// The press point is passed as the drag offset, so `procDrag` gets the distance moved: a press at
// x 300 and a move to 320 give 20. The separators are redrawn at once to show the dragged panels
// with the focus border.
void WindowService::procLeftDown(int x, int y) {
    if (!hitSeparator(x, y) || !collectSeparatorClients()) {
        clearDrag();
        return;
    }
    WindowMouseService::get().beginDrag(x, y,
                                        dragHorizontal() ? &MouseCursor::sizeNorthSouth : &MouseCursor::sizeWestEast);
    drawSeparators();
}

void WindowService::procDrag(int x, int y) {
    if (!dragClients().empty()) dragSeparator(x, y);
}

// The drag is cleared before drawing, so the borders return to their normal brush. With no panels
// being dragged there is nothing to undo.
void WindowService::procCaptureEnd() {
    if (dragClients().empty()) return;
    clearDrag();
    drawSeparators();
}

void WindowService::updateLayout() {
    if (!drawingArea_) return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(drawingArea_, &allocation);
    resize(allocation.width, allocation.height);
}

void WindowService::updateWindow() {
    if (!window_) return;
    gdk_display_flush(gtk_widget_get_display(window_));
    // Bounded: the start-up goes on even if events keep coming.
    for (int i = 0; i < 100 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// A call that does not change the state returns early and leaves the stored filter alone, so a new
// filter takes effect only together with a change between locked and unlocked.
void WindowService::setInputEnabled(bool enabled, InputFilter filter) {
    if (enabled == inputEnabled_) return;
    inputEnabled_ = enabled;
    inputFilter_ = std::move(filter);
    if (menuBar_) gtk_widget_set_sensitive(menuBar_, enabled);
}

bool WindowService::filterInput(GdkEvent* event) {
    if (inputEnabled_ || !window_) return false;
    // Only input and close requests are held back; exposures, size changes and the like pass, so a
    // locked window still redraws.
    switch (event->type) {
    case GDK_DELETE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END: break;
    default: return false;
    }
    // Only the main window is locked; boxes and dialogs on top of it keep working.
    GdkWindow* target = event->any.window ? gdk_window_get_toplevel(event->any.window) : nullptr;
    if (target != gtk_widget_get_window(window_)) return false;
    // The filter sees the event first (to act on Escape, say); the event is dropped either way.
    if (inputFilter_) inputFilter_(event);
    return true;
}

// Asks for confirmation first and does nothing while input is locked; `endProgram` destroys the
// window without either test.
void WindowService::requestClose() {
    if (!window_ || !inputEnabled_) return;
    if (confirmClose_ && !confirmClose_()) return;
    gtk_widget_destroy(window_);
}

void WindowService::endProgram() {
    if (window_) gtk_widget_destroy(window_);
}

// Runs from the destroy signal, however the window was closed. The pointers are cleared because
// the widgets are going away, and quitting the loop lets `processMessage` return.
void WindowService::onDestroyed() {
    // Kept until the service goes: a drop handler may be what closed the window.
    if (dropTarget_) dropTarget_->detach();
    if (input_) input_->detach();
    window_ = nullptr;
    menuBar_ = nullptr;
    drawingArea_ = nullptr;
    if (looping_) gtk_main_quit();
}

void WindowService::onConfigure() {
    if (!window_) return;
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    const GdkWindowState state = gdkWindow ? gdk_window_get_state(gdkWindow) : GdkWindowState(0);
    // The position and size in these states are not the normal ones, so `config_` keeps the last
    // normal geometry.
    if (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return;
    gtk_window_get_position(GTK_WINDOW(window_), &config_.x, &config_.y);
    gtk_window_get_size(GTK_WINDOW(window_), &config_.w, &config_.h);
}

void WindowService::onWindowState(unsigned newState) {
    // Minimising leaves `zoom` alone, so a maximised window that is minimised still counts as
    // maximised.
    if (newState & GDK_WINDOW_STATE_ICONIFIED) return;
    config_.zoom = (newState & GDK_WINDOW_STATE_MAXIMIZED) ? 1 : 0;
}

// Answers null while no window service exists, so callers must be ready for a missing brush.
cairo_pattern_t* styleBrush(std::size_t index) {
    return WindowService::exists() ? WindowService::get().brushes()[index] : nullptr;
}

} // namespace Window
