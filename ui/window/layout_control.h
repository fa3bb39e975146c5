#pragma once
// An invisible frame that occupies a fraction of its nominal rectangle, to parent and place other
// controls. It draws nothing of its own, only the controls placed on it, and takes no mouse
// input. Main thread only.
#include "ui/window/window_control.h"

namespace Control {

class LayoutControl : public Window::WindowControl {
public:
    LayoutControl(Window::WindowControl& parent, int x, int y, int width, int height, float left = 0, float top = 0,
                  float right = 1, float bottom = 1);
    LayoutControl(Window::LayoutFrame& frame, int x, int y, int width, int height, float left = 0, float top = 0,
                  float right = 1, float bottom = 1);

    void procPaint() override { Window::paintChildren(*this); }
    // The nominal rectangle first, then each edge at its fraction of it, truncated.
    void updatePosition() override;

    float left;
    float top;
    float right;
    float bottom;
};

} // namespace Control
