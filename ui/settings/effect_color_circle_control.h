#pragma once
// The hue ring around a saturation/value square of the colour window, and the rendering of its
// picture. The picture is rebuilt only when the size, the kept hue or the base angle changes,
// since a hue drag renders it on every move. Main thread only.
#include "media/image_buffer.h"
#include "ui/window/window_control.h"

#include <memory>

namespace Component {

class EffectColorSettingComponent;

// The wheel's geometry inside a control of W x H: diameter d, ring width r, square side n, the
// square's offset q inside the wheel's box and the box origin. d is 0 when no wheel fits.
struct ColorCircleGeometry {
    int d = 0;
    int r = 0;
    int n = 0;
    int q = 0;
    int bx = 0;
    int by = 0;
    bool operator==(const ColorCircleGeometry&) const = default;
};
ColorCircleGeometry computeColorCircleGeometry(int width, int height);

// Renders the ring (hue `angle` degrees at the top, growing clockwise) and the square of the hue
// into a d x d R8G8B8A8 image; edge pixels of the ring carry their coverage as alpha, premultiplied.
void renderColorCircle(Media::ImageBuffer& image, const ColorCircleGeometry& geometry, float hue, int angle);

// 0 none, 1 ring, 2 square: the part within 9 pixels of the point, the nearer one (the square on a tie).
int colorCircleHoverPart(const ColorCircleGeometry& geometry, int x, int y);

class EffectColorCircleControl : public Window::WindowControlRenderTarget {
public:
    EffectColorCircleControl(EffectColorSettingComponent& window, Window::LayoutFrame& frame);

    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procKeyRelease() override;
    void procLeftDown(int x, int y) override;
    void procLeave() override;
    void procCaptureEnd() override;
    void procPaint() override;
    void procMove() override;

    // Renders again when needed (size, hue, or an invalidated hue of -1).
    void buildImage();
    void pickColor(int x, int y);
    void endDrag();
    void invalidate() { imageHue = -1; }

    EffectColorSettingComponent& window;
    Media::ImageBuffer image;
    float imageHue = -1;
    ColorCircleGeometry geometry;
    int dragPart = 0;
    int hoverPart = 0;
    int renderCount = 0; // how often the picture was rendered

private:
    void setHover(int part);
};

} // namespace Component
