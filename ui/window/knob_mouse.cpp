#include "ui/window/knob_mouse.h"

#include "ui/window/window_mouse_service.h"

namespace Control {
namespace {

constexpr std::size_t buttonBody = 17;
constexpr std::size_t buttonBodyHover = 18;
constexpr std::size_t buttonBodyPress = 19;
constexpr std::size_t buttonBodyDisable = 20;

} // namespace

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
    ask(dragOrigin + range() * along(x, y) / length);
}

std::size_t KnobMouse::stateBrush() const {
    if (!enabled) return buttonBodyDisable;
    if (pressed) return buttonBodyPress;
    if (hovered) return buttonBodyHover;
    return buttonBody;
}

} // namespace Control
