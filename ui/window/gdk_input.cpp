#include "ui/window/gdk_input.h"

#include "foundation/string_util.h"
#include "platform/gtk/key_codes.h"
#include "ui/window/cursor_resources.h"
#include "ui/window/list_box.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <cmath>
#include <exception>

namespace Window {

namespace {

unsigned modifiersOf(unsigned state) {
    unsigned modifiers = 0;
    if (state & GDK_CONTROL_MASK) modifiers |= ModifierControl;
    if (state & GDK_SHIFT_MASK) modifiers |= ModifierShift;
    if (state & GDK_MOD1_MASK) modifiers |= ModifierAlt;
    return modifiers;
}

unsigned virtualKeyOf(const GdkEventKey& key) {
    guint base = key.keyval;
    gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(key.window)),
                                        key.hardware_keycode, GdkModifierType(0), 0, &base, nullptr, nullptr, nullptr);
    return System::virtualKeyFromGdk(key.keyval, base, key.hardware_keycode);
}

// A key with Alt, and F10, are system keys, as the shortcut table expects them.
bool isSystemKey(const GdkEventKey& key) {
    return (key.state & GDK_MOD1_MASK) || key.keyval == GDK_KEY_F10 || key.keyval == GDK_KEY_Alt_L ||
           key.keyval == GDK_KEY_Alt_R;
}

const char* cursorName(const MouseCursor& cursor) {
    switch (cursor.id) {
    case 0: return "none";
    case 32512: return "default";
    case 32513: return "text";
    case 32514: return "wait";
    case 32644: return "ew-resize";
    case 32645: return "ns-resize";
    case 32646: return "move";
    case 32648: return "not-allowed";
    case 32649: return "pointer";
    case 32650: return "progress";
    case 32652: return "col-resize";
    case 32653: return "row-resize";
    default: return "default";
    }
}

} // namespace

// The C side: every callback catches at the boundary and hands errors to the window's loop.
struct GdkInputSignals {
    static gboolean event(GtkWidget*, GdkEvent* event, gpointer data) {
        return static_cast<GdkInput*>(data)->handleEvent(event) ? TRUE : FALSE;
    }
    static gboolean hover(gpointer data) {
        auto* input = static_cast<GdkInput*>(data);
        input->hoverTimer_ = 0;
        input->hoverElapsed();
        return G_SOURCE_REMOVE;
    }
    // A menu or a modal window took the input: no tooltip of the window stays over it or comes up.
    static void grabNotify(GtkWidget*, gboolean wasGrabbed, gpointer data) {
        auto* input = static_cast<GdkInput*>(data);
        input->shadowed_ = !wasGrabbed;
        if (input->shadowed_) {
            input->stopHoverTimer();
            ToolTips::hide();
        }
    }
    static void commit(GtkIMContext*, const char* text, gpointer data) { static_cast<GdkInput*>(data)->commit(text); }
    static void preeditStart(GtkIMContext*, gpointer data) {
        InputMessage message;
        message.kind = InputKind::ImeStartComposition;
        static_cast<GdkInput*>(data)->dispatch(message);
    }
    static void realize(GtkWidget* widget, gpointer data) {
        auto* input = static_cast<GdkInput*>(data);
        gtk_im_context_set_client_window(input->inputMethod_, gtk_widget_get_window(widget));
    }
};

GdkInput::GdkInput(WindowMouseService& service, GtkWidget* drawingArea) : service_(service), area_(drawingArea) {
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                     GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK |
                                     GDK_FOCUS_CHANGE_MASK);
    for (const char* signal :
         {"button-press-event", "button-release-event", "motion-notify-event", "scroll-event", "key-press-event",
          "key-release-event", "leave-notify-event", "focus-in-event", "focus-out-event", "grab-broken-event"})
        g_signal_connect(area_, signal, G_CALLBACK(GdkInputSignals::event), this);
    inputMethod_ = gtk_im_multicontext_new();
    // The input method shows the composition in its own window, placed at the caret.
    gtk_im_context_set_use_preedit(inputMethod_, FALSE);
    g_signal_connect(inputMethod_, "commit", G_CALLBACK(GdkInputSignals::commit), this);
    g_signal_connect(inputMethod_, "preedit-start", G_CALLBACK(GdkInputSignals::preeditStart), this);
    g_signal_connect(area_, "realize", G_CALLBACK(GdkInputSignals::realize), this);
    g_signal_connect(area_, "grab-notify", G_CALLBACK(GdkInputSignals::grabNotify), this);
    if (gtk_widget_get_realized(area_)) gtk_im_context_set_client_window(inputMethod_, gtk_widget_get_window(area_));
    service_.setPlatform(this);
    service_.setDefaultCursor(&MouseCursor::arrow);
}

GdkInput::~GdkInput() {
    service_.setPlatform(nullptr);
    stopHoverTimer();
    detach();
    g_object_unref(inputMethod_);
    for (auto& [record, cursor] : cursors_) {
        if (cursor) g_object_unref(cursor);
    }
}

void GdkInput::detach() {
    if (!area_) return;
    g_signal_handlers_disconnect_by_data(area_, this);
    gtk_im_context_set_client_window(inputMethod_, nullptr);
    area_ = nullptr;
}

bool GdkInput::dispatch(const InputMessage& message) {
    try {
        return service_.dispatchMessage(message);
    } catch (...) {
        if (WindowService::exists()) WindowService::get().raiseLoopError(std::current_exception());
        return true;
    }
}

bool GdkInput::handleEvent(GdkEvent* event) {
    InputMessage message;
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: {
        const GdkEventButton& button = event->button;
        const bool press = event->type == GDK_BUTTON_PRESS;
        // While the drop-down list is open a click in the window closes it (the left button) and
        // reaches no panel.
        if (press && ListBox::isShown() && (button.button == 1 || button.button == 3)) {
            if (button.button == 1) ListBox::hide();
            return true;
        }
        if (button.button == 1)
            message.kind = press ? InputKind::LeftDown : InputKind::LeftUp;
        else if (button.button == 3)
            message.kind = press ? InputKind::RightDown : InputKind::RightUp;
        else
            return false;
        message.x = lastX_ = static_cast<int>(std::floor(button.x));
        message.y = lastY_ = static_cast<int>(std::floor(button.y));
        message.screenX = lastScreenX_ = static_cast<int>(button.x_root);
        message.screenY = lastScreenY_ = static_cast<int>(button.y_root);
        message.modifiers = modifiersOf(button.state);
        const bool taken = dispatch(message);
        // A right release that nothing took asks for the context menu there, as the system would.
        if (message.kind == InputKind::RightUp && !taken && !ListBox::isShown()) {
            message.kind = InputKind::ContextMenu;
            dispatch(message);
        }
        return true;
    }
    // The double and triple presses that GDK adds are not ours: the dispatcher counts its own.
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS: return true;
    case GDK_MOTION_NOTIFY: {
        const GdkEventMotion& motion = event->motion;
        message.kind = InputKind::MouseMove;
        message.x = lastX_ = static_cast<int>(std::floor(motion.x));
        message.y = lastY_ = static_cast<int>(std::floor(motion.y));
        message.screenX = lastScreenX_ = static_cast<int>(motion.x_root);
        message.screenY = lastScreenY_ = static_cast<int>(motion.y_root);
        message.modifiers = modifiersOf(motion.state);
        // A release can miss the window (another program took the pointer while the button was
        // held); a move without the button then ends the capture, so no drag follows a free pointer.
        if (service_.hasCapture() && !(motion.state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK))) {
            InputMessage ended;
            ended.kind = InputKind::CaptureChanged;
            dispatch(ended);
        }
        // The pointer moved: the rest it must make before the tooltip starts again.
        if (hoverArmed_) restartHoverTimer();
        dispatch(message);
        return true;
    }
    case GDK_LEAVE_NOTIFY:
        // While a button holds the mouse the object keeps it, also outside the window.
        if (event->crossing.detail == GDK_NOTIFY_INFERIOR || service_.hasCapture()) return false;
        message.kind = InputKind::MouseLeave;
        dispatch(message);
        return false;
    case GDK_SCROLL: {
        const GdkEventScroll& scroll = event->scroll;
        int delta = 0;
        if (scroll.direction == GDK_SCROLL_UP)
            delta = 120;
        else if (scroll.direction == GDK_SCROLL_DOWN)
            delta = -120;
        else if (scroll.direction == GDK_SCROLL_SMOOTH) {
            smoothScroll_ -= scroll.delta_y * 120;
            const int notches = static_cast<int>(smoothScroll_ / 120);
            delta = notches * 120;
            smoothScroll_ -= delta;
        }
        if (delta == 0) return true;
        message.kind = InputKind::Wheel;
        message.wheelDelta = delta;
        message.x = static_cast<int>(std::floor(scroll.x));
        message.y = static_cast<int>(std::floor(scroll.y));
        message.screenX = static_cast<int>(scroll.x_root);
        message.screenY = static_cast<int>(scroll.y_root);
        message.modifiers = modifiersOf(scroll.state);
        dispatch(message);
        return true;
    }
    case GDK_KEY_PRESS: return keyPress(event);
    case GDK_KEY_RELEASE: {
        const unsigned key = virtualKeyOf(event->key);
        keysDown_.erase(key);
        message.kind = InputKind::KeyUp;
        message.key = key;
        message.modifiers = modifiersOf(event->key.state);
        dispatch(message);
        return true;
    }
    case GDK_FOCUS_CHANGE:
        if (event->focus_change.in) {
            if (service_.focus() && service_.imeState().associated) gtk_im_context_focus_in(inputMethod_);
            message.kind = InputKind::Activate;
            message.active = true;
            dispatch(message);
        } else {
            gtk_im_context_focus_out(inputMethod_);
            keysDown_.clear();
            message.kind = InputKind::Activate;
            message.active = false;
            dispatch(message);
            message.kind = InputKind::KillFocus;
            dispatch(message);
        }
        return false;
    case GDK_GRAB_BROKEN:
        // Someone else took the mouse (a menu, another window): the capture is over.
        if (!service_.hasCapture()) return false;
        message.kind = InputKind::CaptureChanged;
        dispatch(message);
        return false;
    default: return false;
    }
}

bool GdkInput::keyPress(GdkEvent* event) {
    const GdkEventKey& key = event->key;
    const unsigned virtualKey = virtualKeyOf(key);
    keysDown_.insert(virtualKey);
    const bool system = isSystemKey(key);
    InputMessage message;
    message.kind = system ? InputKind::SysKeyDown : InputKind::KeyDown;
    message.key = virtualKey;
    message.modifiers = modifiersOf(key.state);
    message.x = lastX_;
    message.y = lastY_;
    service_.takeCharactersDiscarded();
    bool taken = virtualKey != 0 && dispatch(message);
    // The context-menu key and Shift+F10 open the context menu at the pointer when nothing took them.
    const bool menuKey = key.keyval == GDK_KEY_Menu || (key.keyval == GDK_KEY_F10 && (key.state & GDK_SHIFT_MASK));
    if (!taken && menuKey && !ListBox::isShown()) {
        message.kind = InputKind::ContextMenu;
        dispatch(message);
        return true;
    }
    if (service_.takeCharactersDiscarded()) return true;
    // Composed text comes through the input method, for the object that has the focus.
    if (!system && service_.focus() && service_.imeState().associated &&
        gtk_im_context_filter_keypress(inputMethod_, &event->key))
        return true;
    const std::u16string text = System::characterFromKey(key.keyval, (key.state & GDK_CONTROL_MASK) != 0);
    for (char16_t unit : text) {
        InputMessage character;
        character.kind = system ? InputKind::SysChar : InputKind::Char;
        character.key = unit;
        character.modifiers = message.modifiers;
        taken = dispatch(character) || taken;
    }
    // Keys stay with the drawing area, so that Tab does not move GTK's focus away from it. A
    // system key no command took goes on to the window (the menu bar's access keys).
    return system ? taken : true;
}

void GdkInput::commit(const char* text) {
    InputMessage message;
    message.kind = InputKind::ImeComposition;
    message.text = System::utf8ToWide(text);
    dispatch(message);
}

std::int64_t GdkInput::tickCount() { return g_get_monotonic_time() / 1000; }

bool GdkInput::nextKeyDownIs(unsigned key) {
    GdkEvent* next = gdk_event_peek();
    if (!next) return false;
    const bool same = next->type == GDK_KEY_PRESS && virtualKeyOf(next->key) == key;
    gdk_event_free(next);
    return same;
}

void GdkInput::restartHoverTimer() {
    stopHoverTimer();
    hoverTimer_ = g_timeout_add(hoverTime, GdkInputSignals::hover, this);
}

void GdkInput::stopHoverTimer() {
    if (hoverTimer_) g_source_remove(hoverTimer_);
    hoverTimer_ = 0;
}

void GdkInput::trackMouse(bool track) {
    hoverArmed_ = track;
    if (track)
        restartHoverTimer();
    else
        stopHoverTimer();
}

void GdkInput::hoverElapsed() {
    // One notice per request, as the system's hover tracking gives; trackMouseEvent asks again.
    hoverArmed_ = false;
    if (shadowed_) return;
    InputMessage message;
    message.kind = InputKind::MouseHover;
    message.x = lastX_;
    message.y = lastY_;
    dispatch(message);
}

void GdkInput::setKeyboardFocus() {
    if (area_ && !gtk_widget_has_focus(area_)) gtk_widget_grab_focus(area_);
}

ScreenPoint GdkInput::pointerPosition() {
    if (!area_) return {lastScreenX_, lastScreenY_};
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(area_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return {lastScreenX_, lastScreenY_};
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return {x, y};
}

void GdkInput::warpPointer(ScreenPoint point) {
    if (!area_) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(area_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) gdk_device_warp(pointer, gtk_widget_get_screen(area_), point.x, point.y);
}

std::optional<PickedColour> GdkInput::screenPixel(ScreenPoint point) {
    // Only X lets a program read the screen; elsewhere the pick is a cancel.
    GdkDisplay* display = area_ ? gtk_widget_get_display(area_) : nullptr;
    if (!display || std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkX11Display") return std::nullopt;
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), point.x, point.y, 1, 1);
    if (!pixel) return std::nullopt;
    const guchar* bytes = gdk_pixbuf_get_pixels(pixel);
    const PickedColour colour{bytes[0], bytes[1], bytes[2]};
    g_object_unref(pixel);
    return colour;
}

namespace {

GdkCursor* programCursor(GdkDisplay* display, int id) {
    const CursorPicture picture = drawCursorResource(id);
    return gdk_cursor_new_from_surface(display, picture.surface.get(), picture.hotX, picture.hotY);
}

} // namespace

GdkCursor* GdkInput::cursorFor(const MouseCursor& cursor) {
    // The arrow is the window's own: no cursor of the area, as before any was set.
    if (&cursor == &MouseCursor::arrow || !area_) return nullptr;
    const auto found = cursors_.find(&cursor);
    if (found != cursors_.end()) return found->second;
    GdkDisplay* display = gtk_widget_get_display(area_);
    GdkCursor* made =
        cursor.system ? gdk_cursor_new_from_name(display, cursorName(cursor)) : programCursor(display, cursor.id);
    cursors_[&cursor] = made;
    return made;
}

void GdkInput::applyCursor(const MouseCursor& cursor) {
    GdkWindow* window = area_ ? gtk_widget_get_window(area_) : nullptr;
    if (window) gdk_window_set_cursor(window, cursorFor(cursor));
}

void GdkInput::setInputMethodArea(int x, int y, int width, int height) {
    const GdkRectangle area{x, y, width, height};
    gtk_im_context_set_cursor_location(inputMethod_, &area);
}

void GdkInput::associateInputMethod(bool associate) {
    if (associate)
        gtk_im_context_focus_in(inputMethod_);
    else
        gtk_im_context_focus_out(inputMethod_);
}

bool GdkInput::isKeyDown(unsigned key) {
    // The modifiers as the keyboard has them now, also when their press went to another window.
    if (area_ && key >= 0x10 && key <= 0x12) {
        const unsigned mask = key == 0x10 ? GDK_SHIFT_MASK : key == 0x11 ? GDK_CONTROL_MASK : GDK_MOD1_MASK;
        return gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(gtk_widget_get_display(area_))) & mask;
    }
    return keysDown_.count(key) != 0;
}

bool GdkInput::isForeground() {
    GtkWidget* top = area_ ? gtk_widget_get_toplevel(area_) : nullptr;
    return !top || gtk_window_is_active(GTK_WINDOW(top));
}

void GdkInput::bringToForeground() {
    GtkWidget* top = area_ ? gtk_widget_get_toplevel(area_) : nullptr;
    if (top) gtk_window_present(GTK_WINDOW(top));
}

} // namespace Window
