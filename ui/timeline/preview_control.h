#pragma once
// The preview area: holds the shown frame as a Cairo surface, decides where and how large it is
// drawn (fit or a zoom in percent), shows two scroll bars when a zoomed frame is larger than the
// area, and contains the video control, which paints the frame and keeps the frame's anchors.
// Main thread only; the frame holder and the anchor hand-over are read under their mutexes.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "effect/anchor_list.h"
#include "media/render_buffer.h"
#include "ui/timeline/preview_anchor_control.h"
#include "ui/timeline/preview_geometry.h"
#include "ui/window/window_control.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace Control {
class LayoutControl;
class ScrollBarControl;
} // namespace Control
namespace Edit {
class EditService;
}
namespace Media {
class FrameFit;
class ImageBuffer;
class RenderBuffer;
} // namespace Media
namespace Window {
class BaseMenu;
}

namespace Component {

class PreviewControl;

// The anchors the worker gathered with the last preview frame, handed to the main thread.
struct AnchorHandOver {
    std::mutex mutex;
    Anchor::AnchorList list;
    bool waiting = false;
    // The preview request the list belongs to: an earlier request's anchors, handed over late,
    // never replace a later one's (an empty frame's none).
    std::uint64_t request = 0;
};

// The frame image and, over it, the frame's anchors, which the user hovers, presses and drags.
class PreviewVideoControl : public Window::WindowControlRenderTarget, public Anchor::AnchorControl {
public:
    PreviewVideoControl(PreviewControl& owner, Window::WindowControl& parent, Edit::EditService* edit);
    void procPaint() override;
    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procDragCancel() override;
    bool procDragKey(unsigned key) override;
    void procKeyRelease() override;
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procLeave() override;
    void procCaptureEnd() override;
    void procToolTip() override;

    // Lays the anchors out again for the image rectangle.
    void layoutAnchors();

    PreviewImageRect imageRect; // where the frame was last drawn

protected:
    bool keyHeld(unsigned key) const override;
    bool isDoubleClick() const override;
    void startMouseDrag(bool dragCursor) override;
    void cancelMouseDrag() override;
    void showDragRefused(bool refused) override;
    Window::WindowMouse* selectionControl() override { return this; }
    void repaintAnchors() override { procPaint(); }

private:
    PreviewControl& owner_;
    int pressX_ = 0;
    int pressY_ = 0;
};

// A Cairo surface owned by one holder.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
};
using SurfacePointer = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The preview frame a render worker leaves for the main thread: blue-first 8-bit pixels (the
// byte order of an opaque Cairo surface), and whether they are new since the main thread last
// took them. Guarded by the holder's mutex, which is held only to hand things over: never through
// a frame read, which the main thread's requests and paints would otherwise wait for.
struct PreviewFrameHolder : Media::CpuImageHolder {
    // Left by the main thread with each request: the video area the frame is shown in and the zoom
    // (see previewFitRect); no area, the whole frame.
    int areaWidth = 0;
    int areaHeight = 0;
    int zoom = 0;
    // The held frame's size, and whether the image is the frame fitted into `fitRect`.
    int frameWidth = 0;
    int frameHeight = 0;
    bool fitted = false;
    PreviewImageRect fitRect;
    bool fresh = false;
    // A frame with nothing drawn, left by the main thread without a render: only its size, the
    // image stays as it was.
    bool blank = false;
    int blankWidth = 0;
    int blankHeight = 0;
    // The request the held frame answers; the frame of an earlier request is not taken.
    std::uint64_t request = 0;
};

// Where a frame of the size is drawn fitted in the area at the zoom, when that is the whole frame
// scaled down and smoothed: the worker then reads it fitted, at the size it is shown. Nothing for
// no area, a zoom of 100% or more, a frame larger than the area (the scroll bars show a part) or
// one shown at its size or larger.
std::optional<PreviewImageRect> previewFitRect(int areaWidth, int areaHeight, int frameWidth, int frameHeight,
                                               int zoom);
// Whether a smoothed frame is drawn into the rectangle with Cairo's multi-sample filter (below
// half size, where a bilinear sample would skip texels) rather than its bilinear one.
bool multiSampled(const PreviewImageRect& rect, int frameWidth, int frameHeight);

// On the main thread: the area and zoom the worker fits the next frames to.
void setFitArea(PreviewFrameHolder& holder, int areaWidth, int areaHeight, int zoom);
// On the render worker (it takes the GPU lock): the frame read back into the holder, fresh:
// fitted where the holder's area and zoom show it scaled down whole (see previewFitRect), else
// whole. False when the holder has the frame of a later request, before the read or after it.
bool copyFrameForPreview(PreviewFrameHolder& holder, Media::RenderBuffer& frame, std::uint64_t request = 0);
// Reads a frame of the size into the image given, fitted to the rectangle of `fit` or whole for none.
using PreviewFrameRead = std::function<void(Media::ImageBuffer& image, const Media::FrameFit* fit)>;
// The same for a frame of that size that `read` writes: the holder's spare image and its area are
// taken before the read, the frame left after it, and the holder is free meanwhile.
bool copyFrameForPreview(PreviewFrameHolder& holder, int frameWidth, int frameHeight, std::uint64_t request,
                         const PreviewFrameRead& read);
// The image the holder keeps to be written over by the next frame goes, unless it is a frame not
// taken yet: a preview at rest then holds the frame it shows and no second one beside it.
void letSpareFrameGo(PreviewFrameHolder& holder);
// On the main thread: an empty frame of the size for the request, fresh (see FrameSurface::take).
void leaveBlankFrame(PreviewFrameHolder& holder, int width, int height, std::uint64_t request);

// The image (8-bit RGBA, or blue-first BGRA or BGRX) as an opaque Cairo surface; the surface is reused when
// its size is the same, else replaced.
void imageToSurface(const Media::ImageBuffer& image, SurfacePointer& surface);

// The shown frame: its pixels and the opaque Cairo surface over them.
class FrameSurface {
public:
    // The holder's fresh frame changes hands without a copy (the holder gets the pixels shown
    // before, to be written over); false, with nothing changed, when none is waiting. A blank frame
    // becomes a new surface of zero pixels, what a rendered frame with nothing drawn reads back
    // as: transparent black, shown black.
    bool take(PreviewFrameHolder& holder);
    // A copy of an image of another layout or pitch (the movie player's frames, whose blue-first
    // bytes go in as they are).
    void copy(const Media::ImageBuffer& image);
    cairo_surface_t* get() const { return surface_.get(); }
    // The frame's size (a fitted surface is smaller).
    int width() const { return surface_ ? frameWidth_ : 0; }
    int height() const { return surface_ ? frameHeight_ : 0; }
    // The rectangle the surface is the frame fitted into; null for the whole frame.
    const PreviewImageRect* fitted() const { return fitted_ ? &fitRect_ : nullptr; }

private:
    std::shared_ptr<Media::ImageBuffer> pixels_; // the surface's memory when taken
    SurfacePointer surface_;
    bool blank_ = false; // the surface is a blank frame's, never written since
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool fitted_ = false;
    PreviewImageRect fitRect_;
};
// Draws the surface into the rectangle of the context: nearest neighbour when not smoothed, else
// Cairo's bilinear or multi-sample filter; a large filtered paint into an image surface is shared
// out by rows between the caller and the row helpers.
void paintFrameSurface(cairo_t* context, cairo_surface_t* surface, const PreviewImageRect& rect, bool smooth);
// Draws the frame into `rect` of the video area, placed at (x, y) in the context: a frame fitted
// into that rectangle pixel for pixel (what the scaled paint of the whole frame gives), any other
// as paintFrameSurface, a fitted frame scaled from its rectangle to the new one.
void paintFrame(cairo_t* context, const FrameSurface& frame, const PreviewImageRect& rect, int x, int y, bool smooth);

class PreviewControl : public Window::WindowControlRenderTarget {
public:
    // zoom: the panel's "DisplayZoom" (0 = fit), kept by the panel.
    // edit: what the anchors' presses select, focus and change; none shows them only.
    PreviewControl(Window::LayoutFrame& frame, int& zoom, int x, int y, int width, int height,
                   Edit::EditService* edit = nullptr);
    ~PreviewControl() override;

    void procPaint() override;
    void procMove() override;

    // A rendered preview frame: the holder's image becomes the surface; waiting anchors replace
    // the video control's.
    void takeFrame(PreviewFrameHolder& holder, AnchorHandOver& anchors);
    // A played frame: the image becomes the surface and no anchors are shown.
    void showPlayedFrame(Media::CpuImageHolder& holder);
    PreviewImageRect getImageRect();
    void setScrollBars(bool show, int contentWidth, int contentHeight);
    void scrollTo(int x, int y);
    // The zoom items of the system settings' "PreviewZoom" list.
    void buildZoomMenu(Window::BaseMenu& menu);
    // Stores the zoom and repaints the video control.
    void setZoom(int zoom);

    int zoom() const { return *zoom_; }
    cairo_surface_t* bitmap() const { return bitmap_.get(); }
    const FrameSurface& frame() const { return bitmap_; }
    // Called when the shown frame was fitted for another rectangle than the one it is shown in now
    // (the area was resized or zoomed): a new frame is to be read for it. Once for each rectangle.
    std::function<void()> refitFrame;
    // Asks for the refit when the shown frame is fitted for another rectangle.
    void checkFit(const PreviewImageRect& rect);
    int bitmapWidth() const;
    int bitmapHeight() const;
    bool scrollBarsShown() const { return scrollBarsShown_; }
    PreviewVideoControl& video() const { return *video_; }
    Control::ScrollBarControl& horizontalBar() const { return *horizontalBar_; }
    Control::ScrollBarControl& verticalBar() const { return *verticalBar_; }

private:
    void placeVideoArea();
    static float centreRatio(const Control::ScrollBarControl& bar);

    int* zoom_;
    FrameSurface bitmap_;
    Window::LayoutFrame frame_;
    std::unique_ptr<Control::LayoutControl> whole_;
    std::unique_ptr<Control::LayoutControl> videoArea_;
    std::unique_ptr<PreviewVideoControl> video_;
    std::unique_ptr<Control::ScrollBarControl> horizontalBar_;
    std::unique_ptr<Control::ScrollBarControl> verticalBar_;
    bool scrollBarsShown_ = false;
    PreviewImageRect refitAsked_; // the last rectangle a refit was asked for
};

} // namespace Component
