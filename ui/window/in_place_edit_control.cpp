/*
 * Runs the opening and closing of a value editor through its owner's handler. A request for the
 * focus only asks the owner to open; closing goes through the loss of focus, which reports back to
 * the owner.
 */
#include "ui/window/in_place_edit_control.h"

#include "ui/window/virtual_keys.h"
#include "ui/window/window_mouse_service.h"

namespace Control {

InPlaceEditControl::InPlaceEditControl(Window::WindowControl& owner, Resource::TextFormat& format, ShowHandler show)
    : EditControl(owner, 0, 0), owner_(owner), show_(std::move(show)) {
    visible = false;
    centerHorizontally = true;
    centerVertically = true;
    textFormat = &format;
    updateLayout();
}

bool InPlaceEditControl::procKeyDown(unsigned key) {
    if (key == Key::enter || key == Key::escape) {
        if (focused && service) service->releaseFocus(nullptr);
        // Both keys count as handled even without the focus, so the base editor does not see them.
        return true;
    }
    return EditControl::procKeyDown(key);
}

void InPlaceEditControl::procFocusLost(Window::WindowMouse* next) {
    EditControl::procFocusLost(next);
    show(false);
}

void InPlaceEditControl::show(bool open) {
    // A copy runs: the owner's handler may destroy this editor with the owner.
    if (const ShowHandler handler = show_) handler(open);
}

void InPlaceEditControl::setFocus(bool focus) {
    if (focus) {
        show(true);
    } else if (service && service->focus() == this) {
        service->releaseFocus(nullptr);
    } else {
        // With no focus to release, the loss is played through directly, so the owner is still
        // told to close.
        procFocusLost(nullptr);
    }
}

// Asks the owner's state, since the editor itself starts hidden.
bool InPlaceEditControl::canFocus() { return owner_.visible && owner_.enabled; }

void InPlaceEditControl::beginTyping() {
    selectAll();
    updateScroll();
    restartCaret();
}

void InPlaceEditControl::dropFocus() {
    if (service && service->focus() == this) service->releaseFocus(nullptr);
}

} // namespace Control
