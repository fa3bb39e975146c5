/*
 * Paints the gauge and turns presses, drags and wheel turns into zoom requests, which all end in
 * setZoom. The answer comes back through showZoom, which derives the lit cells and repaints. Hit
 * testing and painting share the cell geometry from procMove, so both constructors call it before
 * either can run.
 */
#include "ui/timeline/zoom_gauge_control.h"

#include "ui/window/brush_set.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_service.h"

#include <algorithm>

namespace Control {
namespace {

// These are positions in BrushSet::table() and must move with its entries.
constexpr std::size_t zoomGauge = 24; // "ZoomGauge", then "ZoomGaugeHover", "ZoomGaugeOff", "ZoomGaugeOffHover"
constexpr std::size_t zoomGaugeHover = 25;
constexpr std::size_t zoomGaugeOff = 26;
constexpr std::size_t zoomGaugeOffHover = 27;

} // namespace

ZoomGaugeControl::ZoomGaugeControl(Window::LayoutFrame& frame, int x, int y, int width, int height)
    : WindowControlRenderTarget(frame, x, y, width, height) {
    wheelTarget = true;
    procMove();
}

ZoomGaugeControl::ZoomGaugeControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height) {
    wheelTarget = true;
    procMove();
}

// Leftover pixels are split between both sides: 10 cells in 107 pixels are 10 wide with an offset
// of 3. A control narrower than its cell count gets 1-pixel cells and may get a negative offset.
void ZoomGaugeControl::procMove() {
    cellWidth = std::max(controlRect.width / levelCount, 1);
    leftOffset = (controlRect.width - levelCount * cellWidth) / 2;
}

int ZoomGaugeControl::levelAt(int x) const { return std::clamp((x - leftOffset) / cellWidth + 1, 0, levelCount); }

void ZoomGaugeControl::setZoom(const Edit::FrameZoom& wanted) {
    if (wanted.get() == zoom.get() || !changeHandler) return;
    // Calls a copy, so the handler may replace changeHandler while it is running.
    const auto handler = changeHandler;
    handler(*this, wanted);
}

void ZoomGaugeControl::showZoom(const Edit::FrameZoom& shown) {
    zoom = shown;
    const auto& levels = Edit::FrameZoom::levels;
    const auto found = std::find(levels.begin(), levels.end(), zoom.get());
    // There is one cell fewer than levels, so the level's index is also the number of lit cells:
    // level 0 lights none, the last lights all.
    litCells = found == levels.end() ? -1 : static_cast<int>(found - levels.begin());
    procPaint();
}

void ZoomGaugeControl::selectAt(int x) {
    Edit::FrameZoom wanted;
    wanted = Edit::FrameZoom::levels[static_cast<std::size_t>(levelAt(x))];
    setZoom(wanted);
}

void ZoomGaugeControl::procLeftDown(int x, int) {
    pressed = true;
    selectAt(x);
}

void ZoomGaugeControl::procHover(int x, int) {
    // Repeated hovers over the level already shown end in setZoom, which drops them.
    if (pressed) selectAt(x);
}

void ZoomGaugeControl::procWheel(int, int, int delta) {
    setZoom(Component::stepFrameZoom(zoom.get(), delta > 0 ? 1 : -1));
}

void ZoomGaugeControl::procToolTip() { Window::ToolTips::showAtCursor("レイヤー表示の拡大率を変更"); }

void ZoomGaugeControl::procPaint() {
    // showZoom and the enter and leave events paint directly, so each condition for drawing is
    // checked here.
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    auto& brushes = Window::WindowService::get().brushes();
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    fillRectangle(0, 0, controlRect.width, controlRect.height, brushes[Window::BrushSet::background]);
    for (int i = 0; i < levelCount; ++i) {
        const bool lit = i < litCells;
        const std::size_t brush =
            hovered ? (lit ? zoomGaugeHover : zoomGaugeOffHover) : (lit ? zoomGauge : zoomGaugeOff);
        const int left = i * cellWidth + leftOffset;
        // The cell ends one pixel before the next: a gap between cells.
        fillRectangle(left, 2, left + cellWidth - 1, controlRect.height - 2, brushes[brush]);
    }
}

} // namespace Control
