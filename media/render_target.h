#pragma once
// Drawing of panels and controls into the main window's backing Cairo surface. A RenderTarget is
// a view with its own drawing area and origin: a control draws in its own coordinates and is
// clipped to its own rectangle. All views of one window share one draw state (the nesting counter
// and the Cairo context), so that the window's batch around all panels and a single control's
// redraw each open and close the drawing context exactly once. Main thread only.
//
// Also here: the saved strip of the window (WindowTemporaryImage), geometry drawing into a work
// image's Cairo surface (RenderTargetDirect3D), and two small utilities.
#include "media/com_resource.h"

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace Media {

enum class CapStyle { Flat, Square, Round };
enum class LineJoin { Miter, Bevel, Round };
enum class DashStyle { Solid, Dash, Custom };

// How lines are stroked. Cairo has one cap for line ends and dashes alike.
struct StrokeStyle {
    CapStyle cap = CapStyle::Flat;
    LineJoin join = LineJoin::Miter;
    // The longest miter, in half stroke widths (Cairo counts whole widths).
    float miterLimit = 10;
    DashStyle dash = DashStyle::Solid;
    std::vector<float> dashes; // Custom: dash and gap lengths in stroke widths
};

// Sets the line width and the stroke style (none: flat caps, miter joins up to 10, solid).
void applyStrokeStyle(cairo_t* context, double width, const StrokeStyle* style);

// What every view of one window shares. The surface belongs to the window.
struct WindowDrawState {
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr; // open while nesting > 0
    int nesting = 0;
    unsigned contextSerial = 0; // counts the contexts opened, so that a clip is popped where it was pushed
    std::function<void()> present; // called when the outermost end closes a draw
};

// A rectangle in window pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct PointF {
    float x = 0;
    float y = 0;
};

class RenderTarget;

// A nested draw restricted to a rectangle, opened by RenderTarget::beginDrawArea; closes itself
// when it goes out of scope, on every path.
class DrawAreaScope {
public:
    DrawAreaScope() = default;
    ~DrawAreaScope();
    DrawAreaScope(const DrawAreaScope&) = delete;
    DrawAreaScope& operator=(const DrawAreaScope&) = delete;
    bool isOpen() const { return target_ != nullptr; }
    bool clipped() const { return clipped_; }

private:
    friend class RenderTarget;
    RenderTarget* target_ = nullptr;
    unsigned clippedContext_ = 0; // the serial of the context the clip was pushed on
    PixelRect area_;
    int originX_ = 0;
    int originY_ = 0;
    bool clipped_ = false;
};

class RenderTarget {
public:
    RenderTarget() = default;
    // A view of the whole surface of the state.
    explicit RenderTarget(WindowDrawState& state);
    virtual ~RenderTarget() = default;
    RenderTarget(const RenderTarget&) = default;
    RenderTarget& operator=(const RenderTarget&) = default;

    void setDrawState(WindowDrawState* state) { state_ = state; }
    WindowDrawState* drawState() const { return state_; }
    // The drawing area in window pixels; setting it puts the origin at its top-left corner.
    const PixelRect& area() const { return area_; }
    void setArea(const PixelRect& area);
    int originX() const { return originX_; }
    int originY() const { return originY_; }

    // The plain begin and end: the outermost begin opens the context, the outermost end closes it
    // and presents. A drawing error never leaves the end as an exception: it is shown in the
    // error box once the counter is back at 0.
    void beginDraw();
    void endDraw() noexcept;
    int drawNesting() const { return state_ ? state_->nesting : 0; }
    // The drawing context while a draw is open, else null.
    cairo_t* context() const { return state_ ? state_->context : nullptr; }

    // Opens a nested draw restricted to (left, top)-(right, bottom): absolute window pixels, or
    // relative to the current area. Its top-left becomes the origin; an aliased clip keeps what is
    // drawn inside, except for an absolute area equal to the current one, which pushes none.
    void beginDrawArea(DrawAreaScope& scope, int left, int top, int right, int bottom, bool absolute);
    // Pops the clip, restores the area and origin, then the plain end. A closed scope: nothing.
    static void endDrawArea(DrawAreaScope& scope) noexcept;

    // Primitives: integer coordinates relative to the origin; nothing is drawn outside a draw.
    // A width or height of 0 puts that edge of the text's box at the edge of the drawing area.
    void drawText(std::string_view text, const PangoFontDescription* format, cairo_pattern_t* brush, int x, int y,
                  int width, int height);
    // Stroked through pixel centres, so that a 1-pixel outline stays inside the bounds.
    void drawRectangle(int left, int top, int right, int bottom, cairo_pattern_t* brush, int strokeWidth = 1,
                       const StrokeStyle* style = nullptr);
    // A line of odd width is centred on the pixels it names, one of even width on their edge; a level
    // or upright line covers x1..x2 (y1..y2) exactly.
    void drawLine(int x1, int y1, int x2, int y2, cairo_pattern_t* brush, int strokeWidth = 1,
                  const StrokeStyle* style = nullptr);
    void fillRectangle(int left, int top, int right, int bottom, cairo_pattern_t* brush);
    // A horizontal gradient from the left edge to the right edge (GradientBrush).
    void fillGradientRectangle(int left, int top, int right, int bottom, cairo_pattern_t* gradient);
    // The whole bitmap scaled into the rectangle, bilinear.
    void drawBitmap(cairo_surface_t* bitmap, int left, int top, int right, int bottom, float opacity = 1);
    // A closed figure through the points.
    void drawPath(std::span<const PointF> points, cairo_pattern_t* brush, float strokeWidth,
                  const StrokeStyle* style = nullptr);
    // The triangle of the first three points; fewer draw nothing.
    void fillPath(std::span<const PointF> points, cairo_pattern_t* brush);

protected:
    WindowDrawState* state_ = nullptr;
    PixelRect area_;
    int originX_ = 0;
    int originY_ = 0;
};

// Opens a plain draw for the life of the object.
class DrawScope {
public:
    explicit DrawScope(RenderTarget& target) : target_(target) { target_.beginDraw(); }
    ~DrawScope() { target_.endDraw(); }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

private:
    RenderTarget& target_;
};

// A strip of the window saved under a control, to be put back before the control draws over it
// elsewhere (the timeline's cursor). The control's position is its drawing area's top-left,
// read again when the strip is drawn back.
class WindowTemporaryImage {
public:
    // Copies the control's pixels from x to x + width and from its top down to height.
    void pushImage(RenderTarget& control, int x, int width, int height);
    // Draws the copy back where it was taken; nothing before the first push.
    void drawToWindow();

private:
    int x_ = 0;
    int y_ = 0; // always 0: strips start at the control's top
    int width_ = 0;
    int height_ = 0;
    RenderTarget* control_ = nullptr;
    ComResource<cairo_surface_t> bitmap_;
};

// Geometry drawing into a work image's Cairo surface (the context of an open DrawSurface). The
// caller holds the drawing lock that the surface took.
class RenderTargetDirect3D {
public:
    explicit RenderTargetDirect3D(cairo_t* context) : context_(context) {}
    // The geometry moved by (x, y): the stroke when there is a stroke brush and a width above 0,
    // then the fill over it when there is a fill brush.
    void drawGeometry(const cairo_path_t* geometry, cairo_pattern_t* fill, float x, float y, cairo_pattern_t* stroke,
                      float strokeWidth, const StrokeStyle* style);

private:
    cairo_t* context_;
};

using Vector4 = std::array<float, 4>;
using Matrix4 = std::array<std::array<float, 4>, 4>; // rows; points are row vectors
struct ViewportRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// Moves a 3D point by a mouse movement of (dx, dy) pixels in the viewport: the point is taken into
// clip space by the matrix, moved there and taken back by the inverse. A matrix without an inverse
// leaves the point where it was.
void moveByViewportOffset(Vector4& out, const Vector4& point, const Matrix4& matrix, float dx, float dy,
                          const ViewportRect& viewport);

// The first element for which the predicate holds, or null.
template <typename T, typename Predicate>
T* findIf(const std::vector<T*>& list, Predicate predicate) {
    for (T* element : list) {
        if (predicate(element)) return element;
    }
    return nullptr;
}

} // namespace Media
