#pragma once
// The grab part of a bar (a scroll bar's thumb, a seek bar's knob): a press holds the mouse and
// starts a drag from the bar's value; every move then asks the bar for the value that lies the
// moved distance further, the bar's range over its track's length. The product is taken in 64
// bits: millions of frames times a thousand pixels overflow 32. Main thread only.
#include "ui/window/window_control.h"

#include <cmath>
#include <cstddef>

namespace Control {

// A position rounded half away from zero, as the bars place their knobs.
inline int roundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

class KnobMouse : public Window::WindowMouse {
public:
    static constexpr int knobDepth = 300;

    explicit KnobMouse(Window::WindowControl& bar);

    void procLeftDown(int x, int y) override;
    void procDrag(int x, int y) override;
    void procEnter() override { bar_.procPaint(); }
    void procLeave() override { bar_.procPaint(); }
    void procCaptureEnd() override { bar_.procPaint(); }

    // The body brush by the mouse flags: disabled, pressed, hovered, plain.
    std::size_t stateBrush() const;

    Media::PixelRect area;
    long long dragOrigin = 0; // the bar's value at the press

protected:
    virtual long long startValue() const = 0;
    // The distance along the track of a drag point.
    virtual long long along(int x, int /*y*/) const { return x; }
    virtual long long trackLength() const = 0;
    virtual long long range() const = 0;
    virtual void ask(long long wanted) = 0;

private:
    Window::WindowControl& bar_;
};

} // namespace Control
