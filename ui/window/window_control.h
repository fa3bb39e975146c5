#pragma once
// Widgets: rectangles placed relative to a parent (a panel's layout frame or another control) and
// clipped to it, and the frames that group them. A render-target control draws into the main
// window's surface through a view bound to the window's draw state; it owns nothing of it.
#include "ui/window/window_mouse.h"
#include "ui/window/window_mouse_service.h"

#include <string_view>
#include <vector>

namespace Window {

class WindowControl;

// The parent of a group of controls, embedded in panels and composite widgets.
struct LayoutFrame {
    int originX = 0; // a scroll offset subtracted from the source rectangle
    int originY = 0;
    int depth = 0; // the controls created in it get depth + 1
    const Media::PixelRect* clip = nullptr; // what the controls are clipped to
    const Media::PixelRect* source = nullptr; // the rectangle the frame follows
    Media::PixelRect rect; // the source shifted by minus the origin; controls are placed relative to it
    std::vector<WindowControl*> controls; // in creation order
};

class WindowControl : public WindowMouse {
public:
    // Depth = frame depth + 1, clipped to the frame's clip and placed relative to its rectangle.
    WindowControl(LayoutFrame& frame, int x, int y, int width, int height);
    // Depth = parent depth + 1; joins the parent's frame after it, clipped to the parent's
    // visible rectangle and placed relative to its full rectangle.
    WindowControl(WindowControl& parent, int x, int y, int width, int height);
    // Leaves the frame's list; the order of the others is kept.
    ~WindowControl() override;

    virtual void procPaint() = 0;
    // After every re-placement.
    virtual void procMove() {}
    // The rectangle from the placement: a negative x or y counts from the reference's right or
    // bottom edge, a width or height of 0 or less reaches its far edge less the magnitude.
    virtual void updatePosition();
    // The full rectangle, and the visible one clamped to the clip (empty outside it, and so never hit).
    void setRect(int left, int top, int right, int bottom);
    // The tooltip right of the control (its right edge + 2, its top), until replaced or hidden:
    // the value a drag on the control sets.
    void showToolTip(std::string_view text) const;
    // A point of the control's own coordinates on the screen.
    ScreenPoint screenPoint(int x, int y) const;

    LayoutFrame* frame;
    Media::PixelRect visibleRect; // the mouse rectangle
    Media::PixelRect controlRect;
    Media::PixelRect placement; // relative to the parent, as given or set later by the owner
    const Media::PixelRect* clip;
    const Media::PixelRect* reference;
};

// Copies the frame's source (less the origin) into its rectangle, then re-places every control
// of the frame in list order (updatePosition, then procMove).
void relayoutChildren(LayoutFrame& frame);
// Paints the visible controls placed on the frame itself in creation order; a control placed on
// another one is that one's to paint.
void paintChildren(LayoutFrame& frame);
// Paints the visible controls placed on `parent` in creation order: what a composite calls after
// painting its own background.
void paintChildren(WindowControl& parent);

// A control that draws into the main window's surface.
class WindowControlRenderTarget : public WindowControl, public Media::RenderTarget {
public:
    WindowControlRenderTarget(LayoutFrame& frame, int x, int y, int width, int height);
    WindowControlRenderTarget(WindowControl& parent, int x, int y, int width, int height);

    // The view's nested draw, also clipped to the visible rectangle: a control larger than the frame
    // that holds it never paints over its neighbours.
    void beginDrawArea(Media::DrawAreaScope& scope, int left, int top, int right, int bottom, bool absolute);
};

// The window's draw state that render-target views bind to; null without a window service.
Media::WindowDrawState* windowDrawState();

} // namespace Window
