/*
 * Lays out, paints and handles input for a scroll bar made of two arrow buttons, a track and a
 * thumb. Input ends in scrollTo, which limits the request with allowedFirst and calls the change
 * handler without moving anything; the owner answers with setPosition. setPosition stores the
 * range as fractions, updateThumb turns these into pixels, and procPaint draws them. procMove
 * recomputes the arrow and track sizes and then the thumb, so pixel values follow a resize while
 * the fractions stay. scrollToRatio is the exception that moves the bar without asking the owner.
 */
#include "ui/window/scroll_bar_control.h"

#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Control {
namespace {

constexpr int thumbOverhang = 3; // pixels the thumb reaches past its exact span at each end

} // namespace

// At 16 across and 100 along the limit is 47, so the arrows get 16; at 30 along it is 12, so they
// shrink to 12 and leave 30 - 24 = 6 pixels of track.
int scrollArrowSize(int thickness, int length) {
    const int half = length / 2 - 3;
    if (length / 2 < 3) return 0;
    return thickness >= half ? half : thickness;
}

// Takes 64 bits so that a caller's arithmetic cannot overflow, and limits the value before the
// cast; allowedFirst then narrows it to the range.
void ScrollBarControl::BarMouse::ask(long long wanted) {
    bar_.scrollTo(static_cast<int>(std::clamp<long long>(wanted, INT32_MIN, INT32_MAX)));
}

ScrollBarControl::ScrollBarControl(Window::LayoutFrame& frame, int x, int y, int width)
    : WindowControlRenderTarget(frame, x, y, width, 0), thumb(*this) {
    // Has to be set before createArrows, which chooses the icons and the layout by it.
    vertical = true;
    createArrows(true);
}

ScrollBarControl::ScrollBarControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height), thumb(*this) {
    bool icons = true;
    if (height <= 0)
        vertical = true;
    else if (width <= 0)
        vertical = false;
    else {
        // A bar of 12 by 200 becomes vertical; 200 by 12 and also a square one become horizontal.
        vertical = width < height;
        icons = false;
    }
    createArrows(icons);
}

ScrollBarControl::~ScrollBarControl() = default;

// Shared end of both constructors; vertical must already be decided.
void ScrollBarControl::createArrows(bool icons) {
    wheelTarget = true;
    using Window::Icon;
    // Null shapes stay null for a bar given both sizes, whose arrows then carry no icon.
    const Window::IconShape* one = nullptr;
    const Window::IconShape* two = nullptr;
    if (icons) {
        one = &Window::iconShape(vertical ? Icon::Up : Icon::Left);
        two = &Window::iconShape(vertical ? Icon::Down : Icon::Play);
    }
    firstArrow = std::make_unique<RepeatClickButtonControl>(*this, one);
    secondArrow = std::make_unique<RepeatClickButtonControl>(*this, two);
    // Each click asks from the position of that moment, so a held arrow keeps scrolling.
    firstArrow->clickHandler = [this](ButtonControl&) { scrollTo(first - step); };
    secondArrow->clickHandler = [this](ButtonControl&) { scrollTo(first + step); };
    // Run here because the arrows exist only now and still need their places.
    procMove();
}

// A vertical bar of 16 by 200 gets arrows of 16 and a track of 200 - 32 = 168 pixels.
void ScrollBarControl::procMove() {
    const int thickness = vertical ? controlRect.width : controlRect.height;
    const int length = vertical ? controlRect.height : controlRect.width;
    arrowSize = scrollArrowSize(thickness, length);
    trackLength = std::max(length - 2 * arrowSize, 0);
    // Without the arrows only the sizes and the thumb are worked out.
    if (firstArrow && secondArrow) {
        if (vertical) {
            // The 0 for the width lets the arrow span the full thickness of the bar.
            firstArrow->placement = {0, 0, 0, arrowSize};
            secondArrow->placement = {0, length - arrowSize, 0, arrowSize};
        } else {
            firstArrow->placement = {0, 0, arrowSize, 0};
            secondArrow->placement = {length - arrowSize, 0, arrowSize, 0};
        }
        // A size of 0 would reach the far edge: bars too short for arrows have none.
        firstArrow->visible = secondArrow->visible = visible && arrowSize > 0;
        firstArrow->updatePosition();
        secondArrow->updatePosition();
    }
    updateThumb();
}

// Pixels count from the start of the track. With a track of 168 and fractions 0 and 0.25 the thumb
// runs from -3 to 45, and its mouse area is 49 long.
void ScrollBarControl::updateThumb() {
    thumbStart = static_cast<float>(trackLength) * thumbStartFraction - thumbOverhang;
    thumbEnd = static_cast<float>(trackLength) * thumbEndFraction + thumbOverhang;
    const int start = roundHalfAway(thumbStart);
    const int size = roundHalfAway(thumbEnd - thumbStart) + 1;
    Media::PixelRect full =
        vertical ? Media::PixelRect{controlRect.x, controlRect.y + arrowSize + start, controlRect.width, size}
                 : Media::PixelRect{controlRect.x + arrowSize + start, controlRect.y, size, controlRect.height};
    // Only the part inside the bar's visible rectangle takes the mouse.
    const int left = std::max(full.x, visibleRect.x);
    const int top = std::max(full.y, visibleRect.y);
    const int right = std::min(full.x + full.width, visibleRect.x + visibleRect.width);
    const int bottom = std::min(full.y + full.height, visibleRect.y + visibleRect.height);
    // A thumb scrolled wholly out of view gets an empty rectangle instead of one with a negative
    // size.
    thumb.area =
        right > left && bottom > top ? Media::PixelRect{left, top, right - left, bottom - top} : Media::PixelRect{};
}

// Keeps the rule of procMove that a bar too short for arrows does not show them. It does not
// repaint.
void ScrollBarControl::setShown(bool shown) {
    visible = shown;
    thumb.visible = shown;
    if (firstArrow && secondArrow) firstArrow->visible = secondArrow->visible = shown && arrowSize > 0;
}

// Does not call the change handler, so an owner can call it from inside that handler without a
// loop.
void ScrollBarControl::setPosition(int newFirst, int newLast) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    const int firstClamped = std::clamp(newFirst, minimum, std::max(minimum, maximum));
    const int lastClamped = std::max(std::min(newLast, maximum), firstClamped);
    first = firstClamped;
    last = lastClamped;
    // A range set upside down is taken as a single position.
    const double span = static_cast<double>(std::max(maximum, minimum)) - minimum + 1;
    // With a range of 0 to 99 and positions 25 to 49 the fractions are 0.25 and 0.5; the + 1 below
    // counts the last position as fully visible. Doubles keep large ranges from overflowing an
    // int.
    thumbStartFraction = static_cast<float>((static_cast<double>(first) - minimum) / span);
    thumbEndFraction = static_cast<float>((static_cast<double>(last) - minimum + 1) / span);
    // Must come before the painting, which reads the pixel values set there.
    updateThumb();
    procPaint();
}

int ScrollBarControl::allowedFirst(long long requested) const {
    // The last first position that still fits the span: with maximum 99 and 25 to 49 visible it is
    // 75, so a request for 90 gives 75.
    const long long largest = static_cast<long long>(maximum) + first - last;
    long long result = std::min(requested, largest);
    // Applied last, so minimum wins when the span is wider than the range.
    result = std::max<long long>(result, minimum);
    return static_cast<int>(result);
}

void ScrollBarControl::scrollTo(int requested) {
    const int allowed = allowedFirst(requested);
    if (allowed == first || !changeHandler) return;
    // Calls a copy, so the handler may replace changeHandler while it is running.
    const auto handler = changeHandler;
    handler(*this, allowed);
}

void ScrollBarControl::scrollToRatio(float fraction) {
    const long long span = static_cast<long long>(last) - first;
    const long long range = static_cast<long long>(maximum) - minimum;
    // The whole range is already visible, so there is nothing to move.
    if (span >= range) return;
    long long wanted =
        minimum + std::llround(static_cast<double>(range + 1) * fraction - static_cast<double>(span) * 0.5);
    // For 0 to 99 with 0 to 24 visible, a fraction of 0.5 gives 50 - 12 = 38 and shows 38 to 62; a
    // fraction of 1 gives 88 and is held at 75.
    wanted = std::min(wanted, maximum - span);
    wanted = std::max<long long>(wanted, minimum);
    setPosition(static_cast<int>(wanted), static_cast<int>(wanted + span));
}

void ScrollBarControl::procLeftDown(int x, int y) {
    // One span per press; the press is not repeated.
    const float p = static_cast<float>((vertical ? y : x) - arrowSize);
    // The side of the thumb's middle decides the direction. From 25 to 49 a press before it asks
    // for 2 * 25 - 49 = 1, one after it for 49, so one position stays in view either way.
    if (p < (thumbStart + thumbEnd) / 2)
        scrollTo(static_cast<int>(std::clamp<long long>(2LL * first - last, INT32_MIN, INT32_MAX)));
    else
        scrollTo(last);
}

// Moves one step per call whatever the size of delta; 0 counts as forward.
void ScrollBarControl::procWheel(int, int, int delta) {
    scrollTo(static_cast<int>(
        std::clamp<long long>(delta <= 0 ? static_cast<long long>(first) + step : static_cast<long long>(first) - step,
                              INT32_MIN, INT32_MAX)));
}

void ScrollBarControl::procPaint() {
    if (!visible || visibleRect.width <= 0 || visibleRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    auto& brushes = Window::WindowService::get().brushes();
    // Only the part inside its parent's clip: a bar scrolled partly out of its panel (a text row's
    // bar) must not paint over what lies beyond the panel.
    Media::DrawAreaScope shown;
    beginDrawArea(shown, visibleRect.x, visibleRect.y, visibleRect.x + visibleRect.width,
                  visibleRect.y + visibleRect.height, true);
    Media::DrawAreaScope scope;
    // From here on coordinates start at the bar's own corner.
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    fillRectangle(0, 0, controlRect.width, controlRect.height, brushes[backgroundBrush]);
    // After the background, which would otherwise cover the arrows.
    Window::paintChildren(*this);
    const int thickness = vertical ? controlRect.width : controlRect.height;
    // Margin on both sides of the thumb: at a thickness of 16 it is 3.2, so the thumb is drawn
    // from 3 to 13.
    const float g = std::max(static_cast<float>(thickness) * 0.2f, 0.5f);
    const std::size_t state = thumb.stateBrush();
    Media::DrawAreaScope track;
    if (vertical) {
        // Clips to the track, so the overhang does not run into the arrows: a thumb from -3 to 45
        // shows from 0 to 45.
        beginDrawArea(track, 0, arrowSize, controlRect.width, arrowSize + trackLength, false);
        fillRectangle(roundHalfAway(g), roundHalfAway(thumbStart), roundHalfAway(thickness - g),
                      roundHalfAway(thumbEnd), brushes[state]);
    } else {
        beginDrawArea(track, arrowSize, 0, arrowSize + trackLength, controlRect.height, false);
        fillRectangle(roundHalfAway(thumbStart), roundHalfAway(g), roundHalfAway(thumbEnd),
                      roundHalfAway(thickness - g), brushes[state]);
    }
}

} // namespace Control
