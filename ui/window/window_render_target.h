#pragma once
// The window's backing surface: a Cairo image surface that panels draw into at any time. The
// window target owns the surface and the draw state that every view of the window shares, and is
// itself the view of the whole window. The outermost end of a draw asks the window to show the
// surface.
#include "media/render_target.h"

#include <functional>

namespace Window {

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Colour&) const = default;
};

// A brush of the colour, made on the spot.
Media::Brush solidBrush(const Colour& colour);

class WindowRenderTarget : public Media::RenderTarget {
public:
    WindowRenderTarget();
    ~WindowRenderTarget() override;
    WindowRenderTarget(const WindowRenderTarget&) = delete;
    WindowRenderTarget& operator=(const WindowRenderTarget&) = delete;

    // Replaces the surface with one of the new size (cleared); nothing when the size is the same.
    // A draw that is open goes on on the new surface.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t* surface() const { return state_.surface; }
    int drawDepth() const { return drawNesting(); }

    // Called when the last end closes a draw: the window shows the surface.
    void setPresentHandler(std::function<void()> handler) { state_.present = std::move(handler); }

private:
    Media::WindowDrawState state_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace Window
