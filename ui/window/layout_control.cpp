/*
 * Places an invisible frame by fractions of its nominal rectangle, recomputed from that rectangle
 * at each update so that the fractions do not compound.
 */
#include "ui/window/layout_control.h"

#include "ui/window/window_mouse_service.h"

namespace Control {

LayoutControl::LayoutControl(Window::WindowControl& parent, int x, int y, int width, int height, float left, float top,
                             float right, float bottom)
    : WindowControl(parent, x, y, width, height), left(left), top(top), right(right), bottom(bottom) {
    if (service) service->unregisterMouse(*this);
    // The base constructor cannot reach this class's override, so the fractions are applied here,
    // once they are set.
    updatePosition();
}

LayoutControl::LayoutControl(Window::LayoutFrame& frame, int x, int y, int width, int height, float left, float top,
                             float right, float bottom)
    : WindowControl(frame, x, y, width, height), left(left), top(top), right(right), bottom(bottom) {
    if (service) service->unregisterMouse(*this);
    updatePosition();
}

void LayoutControl::updatePosition() {
    WindowControl::updatePosition();
    const Media::PixelRect nominal = controlRect;
    const auto at = [](int origin, int size, float fraction) {
        // With origin 10, size 101 and fraction 0.5 the edge is 10 + 50 = 60.
        return origin + static_cast<int>(static_cast<double>(size) * fraction);
    };
    const int l = at(nominal.x, nominal.width, left);
    const int t = at(nominal.y, nominal.height, top);
    const int r = at(nominal.x, nominal.width, right);
    const int b = at(nominal.y, nominal.height, bottom);
    // Crossed edges collapse to zero size at the left or top edge instead of giving a negative
    // one.
    setRect(l, t, r > l ? r : l, b > t ? b : t);
}

} // namespace Control
