/*
 * Carries integers to pixels in three stages: the setters clamp the value and the sub-ranges into
 * the range, fraction() turns them into shares of it, and updateBar() turns the shares into
 * positions that procPaint() draws from. A setter must therefore refresh its fractions before it
 * calls updateBar(). In the other direction a press goes through valueAt() and setValue() to
 * changeHandler, and the knob stays put until setPosition() is called. The knob is a mouse target
 * of its own whose area updateBar() keeps in step with the bar.
 */
#include "ui/window/track_bar_control.h"

#include "ui/window/brush_set.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace Control {
namespace {

constexpr std::size_t trackBarRange = 23; // "TrackBarRange"

// "FrameRangeSelect" of the shared brush set.
std::size_t frameRangeSelectBrush() {
    // The table is searched once, on the first call, and the index is kept for later paints.
    static const std::size_t index = [] {
        const auto& table = Window::BrushSet::table();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (std::string_view(table[i].key) == "FrameRangeSelect") return i;
        // Without that key the secondary range shares the brush of the primary one, so the index
        // can still be used.
        return trackBarRange;
    }();
    return index;
}

} // namespace

TrackBarControl::TrackBarControl(Window::LayoutFrame& frame, int x, int y, int width, int height)
    : WindowControlRenderTarget(frame, x, y, width, height), knob(*this) {
    // The base constructor has already placed controlRect, so the knob gets its area before any
    // relayout.
    updateBar();
}

TrackBarControl::TrackBarControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height), knob(*this) {
    updateBar();
}

// The added 1 keeps the divisor above zero and the result below 1 for positions inside the range:
// 0..0 gives 0 / 1 = 0, and 99 in 0..99 gives 99 / 100 = 0.99. The 64-bit parameter keeps the
// subtraction from overflowing.
double TrackBarControl::fraction(long long position) const {
    const long long top = std::max(maximum, minimum);
    return static_cast<double>(position - minimum) / static_cast<double>(top - minimum + 1);
}

// Each start is clamped before its end, because the end is then raised to at least the start. In a
// range of 0..100, a request of 40..20 becomes 40..40 and 150..120 becomes 100..100; procPaint()
// draws neither, as both are empty.
void TrackBarControl::clampRanges() {
    const int top = std::max(minimum, maximum);
    primaryStart = std::clamp(primaryStart, minimum, top);
    primaryEnd = std::max(std::min(primaryEnd, top), primaryStart);
    secondaryStart = std::clamp(secondaryStart, minimum, top);
    secondaryEnd = std::max(std::min(secondaryEnd, top), secondaryStart);
    primaryStartFraction = fraction(primaryStart);
    primaryEndFraction = fraction(primaryEnd);
    secondaryStartFraction = fraction(secondaryStart);
    secondaryEndFraction = fraction(secondaryEnd);
}

// Zero is part of the range whatever is passed: 500 gives 0..500 and -5 gives -5..0. Unlike the
// other setters this one does not paint, so a caller that wants the change seen must do so.
void TrackBarControl::setRange(int newMaximum) {
    minimum = std::min(newMaximum, 0);
    maximum = std::max(newMaximum, 0);
    value = std::clamp(value, minimum, maximum);
    valueFraction = fraction(value);
    updateBar();
    clampRanges();
    // clampRanges() has just changed the sub-range fractions, and their pixel positions follow
    // only here.
    updateBar();
}

void TrackBarControl::setPosition(int newValue) {
    value = std::clamp(newValue, minimum, std::max(minimum, maximum));
    valueFraction = fraction(value);
    updateBar();
    procPaint();
}

void TrackBarControl::setPrimaryRange(int start, int end) {
    primaryStart = start;
    primaryEnd = end;
    clampRanges();
    updateBar();
    procPaint();
}

void TrackBarControl::setSecondaryRange(int start, int end) {
    secondaryStart = start;
    secondaryEnd = end;
    clampRanges();
    updateBar();
    procPaint();
}

void TrackBarControl::setValue(long long requested) {
    // The clamp runs in 64 bits, so the narrowing to int cannot wrap.
    const int wanted = static_cast<int>(std::clamp<long long>(requested, minimum, std::max(minimum, maximum)));
    if (wanted == value || !changeHandler) return;
    // The call goes through a copy because a handler may replace changeHandler or destroy the bar
    // while it runs. Nothing of the bar is touched after the call.
    const auto handler = changeHandler;
    handler(*this, wanted);
}

// With a range of 0..1000, a margin of 3 and a usable width of 194, x = 100 gives 1000 * 97 / 194
// = 500. The result is not clamped (x left of the margin can give a negative one); setValue() does
// that. A bar without usable width answers its current value.
long long TrackBarControl::valueAt(int x) const {
    if (usableWidth <= 0) return value;
    const double range = static_cast<double>(maximum) - minimum;
    return static_cast<long long>(std::trunc(range * (x - static_cast<double>(margin)) / usableWidth));
}

// Works from the height: 40 gives a markerSize of 5, a margin of 6 and a knob 12 wide, which
// leaves 200 usable pixels of a width of 212. At a fraction of 0.5 the knob starts at 100 and its
// centre is at 106; the sub-range positions have the margin added so that they line up with that
// centre.
void TrackBarControl::updateBar() {
    const int width = controlRect.width;
    const int height = controlRect.height;
    markerSize = static_cast<float>(height) * 0.125f;
    margin = std::max((static_cast<float>(height) - 2 * markerSize) * 0.2f, 3.0f);
    const int knobWidth = roundHalfAway(2.0 * margin);
    usableWidth = width - knobWidth;
    knobPosition = static_cast<float>(usableWidth * valueFraction);
    primaryStartPosition = static_cast<float>(usableWidth * primaryStartFraction) + margin;
    primaryEndPosition = static_cast<float>(usableWidth * primaryEndFraction) + margin;
    secondaryStartPosition = static_cast<float>(usableWidth * secondaryStartFraction) + margin;
    secondaryEndPosition = static_cast<float>(usableWidth * secondaryEndFraction) + margin;
    const Media::PixelRect full{controlRect.x + roundHalfAway(knobPosition), controlRect.y, knobWidth, height};
    // Only the part inside the bar's visible rectangle takes the mouse.
    const int left = std::max(full.x, visibleRect.x);
    const int top = std::max(full.y, visibleRect.y);
    const int right = std::min(full.x + full.width, visibleRect.x + visibleRect.width);
    const int bottom = std::min(full.y + full.height, visibleRect.y + visibleRect.height);
    // A knob wholly outside the visible rectangle gets an empty area instead of one with a
    // negative size.
    knob.area =
        right > left && bottom > top ? Media::PixelRect{left, top, right - left, bottom - top} : Media::PixelRect{};
}

void TrackBarControl::procLeftDown(int x, int y) {
    if (usableWidth <= 0) return;
    pressed = true;
    // This copy keeps the flag readable after the bar is gone. It has to be taken before
    // setValue(), whose handler may destroy the bar.
    const std::shared_ptr<bool> alive = alive_;
    setValue(valueAt(x));
    if (!*alive) return;
    // The press goes on as the knob's, so that the knob can be dragged at once.
    if (pressed && service) {
        service->passPress(knob);
        // Converts from the bar's coordinates to the knob's: with the bar at 10, x = 100 and the
        // area at 104, the knob gets 6. The area is read after the handler ran, since a
        // setPosition() there moves it.
        knob.procLeftDown(controlRect.x + x - knob.area.x, controlRect.y + y - knob.area.y);
    }
}

void TrackBarControl::procPaint() {
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    auto& brushes = Window::WindowService::get().brushes();
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    const double width = controlRect.width;
    const double height = controlRect.height;
    const auto fill = [&](double left, double top, double right, double bottom, std::size_t brush) {
        cairo_new_path(cr);
        cairo_rectangle(cr, originX_ + left, originY_ + top, right - left, bottom - top);
        cairo_set_source(cr, brushes[brush]);
        cairo_fill(cr);
    };
    // A vertical line with a triangle at each end pointing inwards. At a height of 40 the upper
    // one runs from 0 to 5 and the lower one from 40 to 35; at 8 or less only the line is drawn.
    const auto marker = [&](double x) {
        cairo_set_source(cr, brushes[Window::BrushSet::buttonBodyDisable]);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, originX_ + x, originY_);
        cairo_line_to(cr, originX_ + x, originY_ + height);
        cairo_stroke(cr);
        const double m = markerSize;
        if (m <= 1) return;
        for (const auto& [edge, tip] : {std::array<double, 2>{0, m}, std::array<double, 2>{height, height - m}}) {
            cairo_move_to(cr, originX_ + x - m, originY_ + edge);
            cairo_line_to(cr, originX_ + x + m, originY_ + edge);
            cairo_line_to(cr, originX_ + x, originY_ + tip);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    };
    // The order is the stacking: each later shape covers the ones before it, and the knob comes
    // last.
    fill(0, 0, width, height, Window::BrushSet::background);
    if (primaryEnd > primaryStart) {
        fill(primaryStartPosition, 1, primaryEndPosition, height - 1, trackBarRange);
        marker(primaryStartPosition);
        marker(primaryEndPosition);
    }
    // The band is as thick as the margin and centred: 17 to 23 for a height of 40 and a margin of
    // 6.
    const double bandTop = (height - margin) / 2;
    const double bandBottom = (height + margin) / 2;
    fill(margin, bandTop, width - margin, bandBottom, Window::BrushSet::buttonBodyDisable);
    if (secondaryEnd > secondaryStart)
        fill(secondaryStartPosition, bandTop, secondaryEndPosition, bandBottom, frameRangeSelectBrush());
    const std::size_t state = knob.stateBrush();
    fill(knobPosition, markerSize - 1, knobPosition + 2 * margin, height - markerSize + 1, state);
}

} // namespace Control
