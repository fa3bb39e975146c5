#pragma once
// The timeline's zoom selector: a row of cells, one per step between the zoom levels, lit up to
// the current level. It only asks: a press, a drag or the wheel calls the change handler with the
// zoom wanted, and the gauge shows it once the owner copies it back. Main thread only.
#include "model/frame_zoom.h"
#include "ui/window/window_control.h"

#include <functional>

namespace Control {

class ZoomGaugeControl : public Window::WindowControlRenderTarget {
public:
    ZoomGaugeControl(Window::LayoutFrame& frame, int x, int y, int width, int height);
    ZoomGaugeControl(Window::WindowControl& parent, int x, int y, int width, int height);

    void procPaint() override;
    void procMove() override;
    void procLeftDown(int x, int y) override;
    void procHover(int x, int y) override;
    void procWheel(int x, int y, int delta) override;
    void procEnter() override { procPaint(); }
    void procLeave() override { procPaint(); }
    void procCaptureEnd() override { procPaint(); }
    void procToolTip() override;

    // Asks the owner for the zoom when it differs from the current one.
    void setZoom(const Edit::FrameZoom& wanted);
    // The level under x: (x − left offset) ÷ cell width + 1 truncated toward zero, clamped, so
    // only a full cell left of the first gives level 0.
    int levelAt(int x) const;
    // The owner's copy of the zoom, and the lit cells set to its level (−1 when not a level).
    void showZoom(const Edit::FrameZoom& shown);

    Edit::FrameZoom zoom;
    std::function<void(ZoomGaugeControl&, const Edit::FrameZoom&)> changeHandler;
    int levelCount = static_cast<int>(Edit::FrameZoom::levels.size()) - 1;
    int cellWidth = 1;
    int leftOffset = 0;
    int litCells = -1;

private:
    void selectAt(int x);
};

} // namespace Control
