/*
 * Places controls against a reference rectangle, cuts them to a clip, and lays out and paints them
 * by frame. Controls keep pointers to their parent's rectangles, not copies, so a parent that
 * moved is seen at the next updatePosition(). This relies on the list order: a parent joins the
 * frame before its children and is therefore placed before them.
 */
#include "ui/window/window_control.h"

#include "ui/window/tool_tips.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace Window {

// The control points into the frame (its rect and its list), so the frame must stay at its address
// and outlive the control, whose destructor still uses it.
WindowControl::WindowControl(LayoutFrame& frame, int x, int y, int width, int height)
    : WindowMouse(&visibleRect, frame.depth + 1),
      frame(&frame),
      placement{x, y, width, height},
      clip(frame.clip),
      reference(&frame.rect) {
    frame.controls.push_back(this);
    WindowControl::updatePosition();
}

// reference and clip point into the parent, which must outlive this control's last re-placement.
WindowControl::WindowControl(WindowControl& parent, int x, int y, int width, int height)
    : WindowMouse(&visibleRect, parent.depth + 1),
      frame(parent.frame),
      placement{x, y, width, height},
      clip(&parent.visibleRect),
      reference(&parent.controlRect) {
    frame->controls.push_back(this);
    WindowControl::updatePosition();
}

WindowControl::~WindowControl() { std::erase(frame->controls, this); }

void WindowControl::updatePosition() {
    const Media::PixelRect& p = placement;
    const Media::PixelRect& r = *reference;
    // With a reference at x = 100 and 200 wide, a placement of x = -50 and width = -10 gives left
    // = 250 and right = 290, so the control is 40 wide.
    const int left = p.x >= 0 ? p.x + r.x : p.x + r.x + r.width;
    const int top = p.y >= 0 ? p.y + r.y : p.y + r.y + r.height;
    const int right = p.width > 0 ? left + p.width : r.x + r.width + p.width;
    const int bottom = p.height > 0 ? top + p.height : r.y + r.height + p.height;
    // A reference too small for the placement would put the far edge before the near one; the
    // control then becomes empty instead.
    setRect(left, top, std::max(right, left), std::max(bottom, top));
}

void WindowControl::setRect(int left, int top, int right, int bottom) {
    controlRect = {left, top, right - left, bottom - top};
    if (!clip) {
        visibleRect = controlRect;
        return;
    }
    const Media::PixelRect& c = *clip;
    // A control from 90 to 150 in a clip from 100 to 140 shows 100 to 140. One wholly to the left
    // has both edges clamped to 100 and so has no width. The clip's own size must not be negative,
    // as std::clamp needs ordered bounds.
    const int vl = std::clamp(left, c.x, c.x + c.width);
    const int vt = std::clamp(top, c.y, c.y + c.height);
    const int vr = std::clamp(right, c.x, c.x + c.width);
    const int vb = std::clamp(bottom, c.y, c.y + c.height);
    visibleRect = {vl, vt, vr - vl, vb - vt};
}

void relayoutChildren(LayoutFrame& frame) {
    // A source at y = 100 with an origin of 30 puts the frame at 70, which scrolls its controls
    // up. Without a source the rectangle stays as its owner set it.
    if (frame.source)
        frame.rect = {frame.source->x - frame.originX, frame.source->y - frame.originY, frame.source->width,
                      frame.source->height};
    // By index: a control's procMove may add controls to this frame.
    for (std::size_t i = 0; i < frame.controls.size(); ++i) {
        // procMove() comes second so that it sees the new rectangle. It must not remove this
        // control or an earlier one: the list would close up and the next control would be passed
        // over.
        WindowControl* control = frame.controls[i];
        control->updatePosition();
        control->procMove();
    }
}

namespace {

// The visible controls of the frame placed on `reference`, in creation order.
void paintPlacedOn(LayoutFrame& frame, const Media::PixelRect* reference) {
    // A copy: a paint may add controls to the frame or drop some.
    const std::vector<WindowControl*> controls = frame.controls;
    for (WindowControl* control : controls)
        if (control->reference == reference && std::ranges::find(frame.controls, control) != frame.controls.end() &&
            control->visible)
            control->procPaint();
}

} // namespace

void paintChildren(LayoutFrame& frame) { paintPlacedOn(frame, &frame.rect); }

void paintChildren(WindowControl& parent) {
    if (parent.frame) paintPlacedOn(*parent.frame, &parent.controlRect);
}

Media::WindowDrawState* windowDrawState() {
    return WindowService::exists() ? WindowService::get().renderTarget().drawState() : nullptr;
}

WindowControlRenderTarget::WindowControlRenderTarget(LayoutFrame& frame, int x, int y, int width, int height)
    : WindowControl(frame, x, y, width, height) {
    setDrawState(windowDrawState());
}

WindowControlRenderTarget::WindowControlRenderTarget(WindowControl& parent, int x, int y, int width, int height)
    : WindowControl(parent, x, y, width, height) {
    setDrawState(windowDrawState());
}

void WindowControlRenderTarget::beginDrawArea(Media::DrawAreaScope& scope, int left, int top, int right, int bottom,
                                              bool absolute) {
    Media::RenderTarget::beginDrawArea(scope, left, top, right, bottom, absolute);
    cairo_t* cr = context();
    // Without a clip of its own the scope keeps the open area, which was clipped when it opened.
    if (!scope.clipped() || !cr) return;
    const cairo_antialias_t antialias = cairo_get_antialias(cr);
    // Antialiasing is off only while the clip is set, so that its edge cuts whole pixels; the
    // drawing that follows gets the former setting back. cairo_clip() intersects with the clip
    // already there, so it can only narrow the area.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, visibleRect.x, visibleRect.y, visibleRect.width, visibleRect.height);
    cairo_clip(cr);
    cairo_set_antialias(cr, antialias);
}

ScreenPoint WindowControl::screenPoint(int x, int y) const {
    // Client points are the drawing area's.
    int originX = 0;
    int originY = 0;
    // Without a service or a GDK window the origin stays 0 and the result is the client point.
    if (WindowService::exists())
        if (GdkWindow* area = gtk_widget_get_window(WindowService::get().drawingArea()))
            gdk_window_get_origin(area, &originX, &originY);
    return {originX + controlRect.x + x, originY + controlRect.y + y};
}

void WindowControl::showToolTip(std::string_view text) const {
    const ScreenPoint at = screenPoint(controlRect.width + 2, 0);
    ToolTips::show(at.x, at.y, text, 0);
}

} // namespace Window
