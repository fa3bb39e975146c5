/*
 * Turns a press and drag on a bar's knob into value requests, leaving the track's measures and the
 * request itself to derived classes.
 */
#include "ui/window/knob_mouse.h"

#include "ui/window/brush_set.h"
#include "ui/window/window_mouse_service.h"

namespace Control {
namespace {} // namespace

KnobMouse::KnobMouse(Window::WindowControl& bar) : WindowMouse(&area, knobDepth), bar_(bar) {}

void KnobMouse::procLeftDown(int x, int y) {
    pressed = true;
    if (service) service->beginDrag(x, y, &Window::MouseCursor::arrow);
    dragOrigin = startValue();
    bar_.procPaint();
}

void KnobMouse::procDrag(int x, int y) {
    const long long length = trackLength();
    if (length <= 0) return;
    // Counts from the press, so rounding does not build up: range 1000, track 200 and distance 50
    // ask for the origin plus 250.
    ask(dragOrigin + range() * along(x, y) / length);
}

std::size_t KnobMouse::stateBrush() const {
    if (!enabled) return Window::BrushSet::buttonBodyDisable;
    if (pressed) return Window::BrushSet::buttonBodyPress;
    if (hovered) return Window::BrushSet::buttonBodyHover;
    return Window::BrushSet::buttonBody;
}

} // namespace Control
