#pragma once
// The scroll bar of panels and lists. It only asks: its arrows, track, thumb and the wheel call
// the change handler with the first visible position wanted, and the bar moves when its owner
// answers with setPosition. Positions are inclusive on both ends. Main thread only.
#include "ui/window/button_control.h"

#include <functional>
#include <memory>

namespace Control {

class ScrollBarControl : public Window::WindowControlRenderTarget {
public:
    // A vertical bar over the parent's full height, with arrows.
    ScrollBarControl(Window::LayoutFrame& frame, int x, int y, int width);
    // Vertical with up and down arrows when height ≤ 0; else horizontal with left and right arrows
    // when width ≤ 0; else vertical exactly when narrower than high, with arrows without icons.
    ScrollBarControl(Window::WindowControl& parent, int x, int y, int width, int height);
    ~ScrollBarControl() override;

    void procPaint() override;
    void procMove() override;
    void procLeftDown(int x, int y) override;
    void procWheel(int x, int y, int delta) override;

    // Stores the visible part (clamped into the range) and places the thumb; asks nothing.
    void setPosition(int first, int last);
    // Asks the owner for this first position, kept inside the range with the span unchanged;
    // nothing when that is the current first.
    void scrollTo(int first);
    // Centres the visible span on the fraction of the range and moves there at once.
    void scrollToRatio(float fraction);

    // Shows or hides the bar with its arrows and thumb (hidden, none of them takes the mouse).
    void setShown(bool shown);

    // What scrollTo asks for a request: the span kept, inside [minimum, maximum].
    int allowedFirst(long long requested) const;

    class BarMouse : public Window::WindowMouse {
    public:
        explicit BarMouse(ScrollBarControl& bar);
        void procLeftDown(int x, int y) override;
        void procDrag(int x, int y) override;
        void procEnter() override { bar_.procPaint(); }
        void procLeave() override { bar_.procPaint(); }
        void procCaptureEnd() override { bar_.procPaint(); }
        Media::PixelRect area;

    private:
        ScrollBarControl& bar_;
    };

    std::size_t backgroundBrush = 0; // "Background"
    int minimum = 0;
    int maximum = 0;
    int first = 0;
    int last = 0;
    int step = 1;
    bool vertical = true;
    int arrowSize = 0;
    int trackLength = 0;
    float thumbStartFraction = 0;
    float thumbEndFraction = 1;
    float thumbStart = 0;
    float thumbEnd = 0;
    int dragOrigin = 0;
    std::function<void(ScrollBarControl&, int)> changeHandler;
    std::unique_ptr<RepeatClickButtonControl> firstArrow;
    std::unique_ptr<RepeatClickButtonControl> secondArrow;
    BarMouse thumb;

private:
    void createArrows(bool icons);
    void updateThumb();
};

// The arrow size of a bar `thickness` across and `length` along: its thickness, but never more
// than length ÷ 2 − 3 (0 when that is negative).
int scrollArrowSize(int thickness, int length);

} // namespace Control
