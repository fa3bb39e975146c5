#pragma once
// The seek bar of the player controls: a value on a range, with two highlighted sub-ranges (the
// playing section and the selected frames). It only asks: a press or a knob drag calls the change
// handler with the value wanted, and the bar moves when its owner sets the position. Products of
// the range and a pixel distance are taken in 64 bits or double: a scene of millions of frames on
// a bar of a thousand pixels overflows 32 bits and lands a frame off in float. Main thread only.
#include "ui/window/window_control.h"

#include <functional>
#include <memory>

namespace Control {

class TrackBarControl : public Window::WindowControlRenderTarget {
public:
    TrackBarControl(Window::LayoutFrame& frame, int x, int y, int width, int height);
    TrackBarControl(Window::WindowControl& parent, int x, int y, int width, int height);
    ~TrackBarControl() override { *alive_ = false; }

    void procPaint() override;
    void procMove() override { updateBar(); }
    void procLeftDown(int x, int y) override;

    // The range min(maximum, 0)..max(maximum, 0); the value and the sub-ranges are kept inside it.
    void setRange(int maximum);
    // Shows the value (clamped); asks nothing.
    void setPosition(int value);
    void setPrimaryRange(int start, int end);
    void setSecondaryRange(int start, int end);
    // Asks the owner for the value, clamped; nothing when it is the current one.
    void setValue(long long requested);
    void updateBar();
    // The value a press at x asks for: (maximum − minimum) × (x − margin) ÷ usable width, truncated.
    long long valueAt(int x) const;

    class BarMouse : public Window::WindowMouse {
    public:
        explicit BarMouse(TrackBarControl& bar);
        void procLeftDown(int x, int y) override;
        void procDrag(int x, int y) override;
        void procEnter() override { bar_.procPaint(); }
        void procLeave() override { bar_.procPaint(); }
        void procCaptureEnd() override { bar_.procPaint(); }
        Media::PixelRect area;

    private:
        TrackBarControl& bar_;
    };

    int minimum = 0;
    int maximum = 0;
    int value = 0;
    int primaryStart = 0, primaryEnd = 0, secondaryStart = 0, secondaryEnd = 0;
    int usableWidth = 0;
    float margin = 3;
    float markerSize = 0;
    double valueFraction = 0;
    float knobPosition = 0;
    int dragOrigin = 0;
    double primaryStartFraction = 0, primaryEndFraction = 0;
    float primaryStartPosition = 0, primaryEndPosition = 0;
    double secondaryStartFraction = 0, secondaryEndFraction = 0;
    float secondaryStartPosition = 0, secondaryEndPosition = 0;
    std::function<void(TrackBarControl&, int)> changeHandler;
    BarMouse knob;

private:
    // The fraction of a position: (position − minimum) ÷ (maximum − minimum + 1); a range set upside
    // down counts as one position.
    double fraction(long long position) const;
    void clampRanges();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // tells a press its handler destroyed the bar
};

} // namespace Control
