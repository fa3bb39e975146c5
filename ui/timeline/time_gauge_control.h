#pragma once
// The ruler above the timeline's object area: time labels, ticks, the selected frame range and the
// cursor. Presses and the wheel go to the object area at the same screen point (a negative y
// there), so that the ruler moves the cursor and a double click clears the range. Main thread only.
#include "ui/window/window_control.h"

namespace Component {

class EditComponent;

class TimeGaugeControl : public Window::WindowControlRenderTarget {
public:
    TimeGaugeControl(EditComponent& owner, Window::WindowControl& parent, int x, int y, int width, int height);

    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;

private:
    EditComponent& owner_;
};

// The UI scale of the ticks: the system's DPI scale with "HighDpiMode", else 1.
float timelineUiScale();

} // namespace Component
