#pragma once
// The window's backing surface: a Cairo image surface that panels draw into at any time, inside
// nested begin/end pairs. The first begin opens a drawing context, the last end closes it and
// asks the window to show the surface. Draw areas nest inside: each sets a clip and moves the
// origin to its top-left corner, so panels draw in their own coordinates.
#include <functional>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace Window {

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Colour&) const = default;
};

class WindowRenderTarget {
public:
    WindowRenderTarget();
    ~WindowRenderTarget();
    WindowRenderTarget(const WindowRenderTarget&) = delete;
    WindowRenderTarget& operator=(const WindowRenderTarget&) = delete;

    // Replaces the surface with one of the new size (cleared); nothing when the size is the same.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t* surface() const { return surface_; }

    void beginDraw();
    void endDraw();
    int drawDepth() const { return depth_; }

    // Opens a nested draw with the area (left, top)-(right, bottom), absolute or relative to
    // the current origin; its top-left becomes the origin and it clips what is drawn.
    void beginDrawArea(int left, int top, int right, int bottom, bool absolute);
    void endDrawArea();
    int originX() const { return originX_; }
    int originY() const { return originY_; }
    int areaWidth() const { return areaWidth_; }
    int areaHeight() const { return areaHeight_; }

    void fillRectangle(int left, int top, int right, int bottom, const Colour& colour);
    // Outlines the rectangle with its edges moved half the stroke inwards, so it stays inside.
    void drawRectangle(int left, int top, int right, int bottom, const Colour& colour, double strokeWidth);

    // The drawing context while a draw is open, else null.
    cairo_t* context() const { return context_; }

    // Called when the last end closes a draw: the window shows the surface.
    void setPresentHandler(std::function<void()> handler) { present_ = std::move(handler); }

private:
    struct SavedArea {
        int originX, originY, width, height;
    };
    cairo_surface_t* surface_ = nullptr;
    cairo_t* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    int areaWidth_ = 0;
    int areaHeight_ = 0;
    std::vector<SavedArea> areas_;
    std::function<void()> present_;
};

} // namespace Window
