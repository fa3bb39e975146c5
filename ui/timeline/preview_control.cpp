#include "ui/timeline/preview_control.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <cairo.h>

#include "foundation/format.h"
#include "foundation/parallel_rows.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "media/direct3d_service.h"
#include "media/frame_fit.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "model/edit_service.h"
#include "ui/timeline/preview_level_meter.h"
#include "ui/window/layout_control.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

namespace Component {

namespace {

// Bytes B, G, R and A or X: the native words of an opaque Cairo surface.
bool blueFirst(Media::DxgiFormat format) {
    return format == Media::DxgiFormat::B8G8R8A8Unorm || format == Media::DxgiFormat::B8G8R8X8Unorm;
}

} // namespace

void SurfaceDeleter::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

void imageToSurface(const Media::ImageBuffer& image, SurfacePointer& surface) {
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    if (width <= 0 || height <= 0) {
        surface.reset();
        return;
    }
    if (!surface || cairo_image_surface_get_width(surface.get()) != width ||
        cairo_image_surface_get_height(surface.get()) != height)
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_surface_flush(surface.get());
    auto* target = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Bytes R, G, B, A become the native word 0xXXRRGGBB; the alpha is ignored (Cairo leaves the top
    // byte of RGB24 unused). Blue-first bytes already are that word: a still frame whose rows are
    // padded beyond Cairo's stride (a width that is no multiple of 8) comes this way. One pass over
    // words, which the compiler vectorises, its rows shared out between the row helpers: a played
    // 1080p frame takes about two milliseconds on one core.
    const bool inOrder = blueFirst(image.format);
    Worker::inParallelRowRanges(height, 32, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto* in = image.row(static_cast<std::uint32_t>(y));
            auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * stride);
            if (inOrder) {
                std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                std::uint32_t word;
                std::memcpy(&word, in + x * 4, 4); // little-endian: 0xAABBGGRR
                out[x] = (word & 0x0000ff00u) | (word >> 16 & 0xffu) | (word & 0xffu) << 16 | 0xff000000u;
            }
        }
    });
    cairo_surface_mark_dirty(surface.get());
}

std::optional<PreviewImageRect> previewFitRect(int areaWidth, int areaHeight, int frameWidth, int frameHeight,
                                               int zoom) {
    if (areaWidth <= 0 || areaHeight <= 0 || frameWidth <= 0 || frameHeight <= 0 || zoom >= 100) return std::nullopt;
    const PreviewImageRect rect = previewImageRect(areaWidth, areaHeight, frameWidth, frameHeight, zoom, 0, 0);
    if (rect.scrollBars || rect.right - rect.left >= static_cast<float>(frameWidth) ||
        rect.bottom - rect.top >= static_cast<float>(frameHeight) || rect.right <= rect.left || rect.bottom <= rect.top)
        return std::nullopt;
    return rect;
}

bool multiSampled(const PreviewImageRect& rect, int frameWidth, int frameHeight) {
    return std::min((rect.right - rect.left) / frameWidth, (rect.bottom - rect.top) / frameHeight) < 0.5;
}

void setFitArea(PreviewFrameHolder& holder, int areaWidth, int areaHeight, int zoom) {
    std::lock_guard guard(holder.mutex);
    holder.areaWidth = areaWidth;
    holder.areaHeight = areaHeight;
    holder.zoom = zoom;
}

bool copyFrameForPreview(PreviewFrameHolder& holder, Media::RenderBuffer& frame, std::uint64_t request) {
    // The GPU lock keeps the workers' reads one at a time.
    auto lock = Media::Direct3DService::get().lock();
    return copyFrameForPreview(holder, static_cast<int>(frame.width), static_cast<int>(frame.height), request,
                               [&frame](Media::ImageBuffer& image, const Media::FrameFit* fit) {
                                   if (fit)
                                       frame.readOpaqueFittedInto(image, *fit);
                                   else
                                       frame.readOpaqueInto(image);
                               });
}

bool copyFrameForPreview(PreviewFrameHolder& holder, int frameWidth, int frameHeight, std::uint64_t request,
                         const PreviewFrameRead& read) {
    std::shared_ptr<Media::ImageBuffer> image;
    std::optional<PreviewImageRect> rect;
    {
        std::lock_guard guard(holder.mutex);
        if (request < holder.request) return false;
        // The image is written over outside the lock. A frame not taken yet is an earlier
        // request's: this one replaces it.
        image = std::move(holder.image);
        holder.fresh = false;
        rect = previewFitRect(holder.areaWidth, holder.areaHeight, frameWidth, frameHeight, holder.zoom);
    }
    if (!image) image = std::make_shared<Media::ImageBuffer>();
    // Opaque blue-first bytes: the main thread shows them as they are (an opaque Cairo surface
    // ignores the alpha). A rendered frame's float texels are converted on the processor, far
    // cheaper than a copy drawn by a software rasteriser.
    image->format = Media::DxgiFormat::B8G8R8X8Unorm;
    if (rect) {
        // Shown scaled down whole: each band of frame rows is fitted as it is read, into an image of
        // the shown size whose rows are Cairo's stride (the surface goes over them as they are).
        const Media::FrameFit fit(static_cast<std::uint32_t>(frameWidth), static_cast<std::uint32_t>(frameHeight),
                                  rect->left, rect->top, rect->right, rect->bottom,
                                  multiSampled(*rect, frameWidth, frameHeight) ? Media::FitFilter::Box
                                                                               : Media::FitFilter::Bilinear);
        image->getDefaultPitchSize(fit.width(), fit.height(), fit.width() * 4);
        read(*image, &fit);
    } else {
        image->getDefaultPitchSize(static_cast<std::uint32_t>(frameWidth), static_cast<std::uint32_t>(frameHeight), 0);
        read(*image, nullptr);
    }
    std::lock_guard guard(holder.mutex);
    if (request < holder.request) {
        // A blank frame asked for later was left meanwhile; the image stays, to be written over.
        if (!holder.image) holder.image = std::move(image);
        return false;
    }
    holder.request = request;
    holder.blank = false;
    holder.image = std::move(image);
    holder.frameWidth = frameWidth;
    holder.frameHeight = frameHeight;
    holder.fitted = rect.has_value();
    if (rect) holder.fitRect = *rect;
    holder.fresh = true;
    return true;
}

void letSpareFrameGo(PreviewFrameHolder& holder) {
    std::lock_guard guard(holder.mutex);
    if (!holder.fresh) holder.image.reset();
}

void leaveBlankFrame(PreviewFrameHolder& holder, int width, int height, std::uint64_t request) {
    std::lock_guard guard(holder.mutex);
    holder.request = std::max(holder.request, request);
    holder.blank = true;
    holder.blankWidth = width;
    holder.blankHeight = height;
    holder.fresh = true;
}

bool FrameSurface::take(PreviewFrameHolder& holder) {
    std::lock_guard lock(holder.mutex);
    if (!holder.fresh || (!holder.blank && !holder.image)) return false;
    holder.fresh = false;
    fitted_ = false;
    if (holder.blank) {
        if (blank_ && width() == holder.blankWidth && height() == holder.blankHeight) return true;
        surface_.reset();
        pixels_.reset();
        blank_ = false;
        frameWidth_ = holder.blankWidth;
        frameHeight_ = holder.blankHeight;
        if (holder.blankWidth <= 0 || holder.blankHeight <= 0) return true;
        // Cairo's zeroed memory: pages the kernel gives zeroed stay unwritten, so a large empty
        // frame costs next to nothing until something is drawn.
        surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, holder.blankWidth, holder.blankHeight));
        blank_ = true;
        return true;
    }
    blank_ = false;
    const auto& image = *holder.image;
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    const auto keepFit = [&] {
        // A frame left without its size (by a caller of its own) is the image's.
        frameWidth_ = holder.frameWidth > 0 ? holder.frameWidth : width;
        frameHeight_ = holder.frameHeight > 0 ? holder.frameHeight : height;
        fitted_ = holder.fitted;
        fitRect_ = holder.fitRect;
    };
    if (!blueFirst(image.format) || width <= 0 || height <= 0 ||
        static_cast<int>(image.pitch) != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width)) {
        copy(image);
        keepFit();
        return true;
    }
    keepFit();
    surface_.reset();
    std::swap(pixels_, holder.image);
    surface_.reset(cairo_image_surface_create_for_data(pixels_->data.data(), CAIRO_FORMAT_RGB24, width, height,
                                                       static_cast<int>(pixels_->pitch)));
    return true;
}

void FrameSurface::copy(const Media::ImageBuffer& image) {
    blank_ = false;
    fitted_ = false;
    frameWidth_ = static_cast<int>(image.width);
    frameHeight_ = static_cast<int>(image.height);
    if (pixels_) {
        // The surface was over taken pixels: it gets memory of its own.
        surface_.reset();
        pixels_.reset();
    }
    imageToSurface(image, surface_);
}

namespace {

// The surface drawn scaled into the rectangle; with `rows` (first, end), only within those rows of
// user space.
void paintScaled(cairo_t* context, cairo_surface_t* surface, const PreviewImageRect& rect, cairo_filter_t filter,
                 const std::array<double, 2>* rows = nullptr) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_save(context);
    cairo_rectangle(context, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    cairo_clip(context);
    if (rows) {
        cairo_rectangle(context, rect.left, (*rows)[0], rect.right - rect.left, (*rows)[1] - (*rows)[0]);
        cairo_clip(context);
    }
    cairo_translate(context, rect.left, rect.top);
    cairo_scale(context, (rect.right - rect.left) / width, (rect.bottom - rect.top) / height);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(context);
    cairo_pattern_set_filter(pattern, filter);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_restore(context);
}

// A scaled paint of a large frame into an image surface shared out by rows between the caller and
// the row helpers: one filtered pass over a 1080p frame takes about a millisecond on one core.
// Each range paints through Cairo objects of its own over the same pixels (Cairo's are not to be
// shared between threads), with the context's transform and clip, so its samples lie where the
// paint in one piece puts them (up to the rounding of that paint's fixed-point steps from row to
// row). False, with nothing drawn, where that cannot be done: a target that is not an image, a
// transform other than a shift by whole rows, a clip that is no set of rectangles, or too little
// to share.
bool paintInRanges(cairo_t* context, cairo_surface_t* surface, const PreviewImageRect& rect, cairo_filter_t filter) {
    constexpr double sharedArea = 1 << 17; // painted pixels below which one thread is sooner
    constexpr int rowsPerTake = 24;
    cairo_surface_t* target = cairo_get_target(context);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0 ||
        matrix.y0 + offsetY != std::floor(matrix.y0 + offsetY))
        return false;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(context);
    struct ClipList {
        cairo_rectangle_list_t* list;
        ~ClipList() { cairo_rectangle_list_destroy(list); }
    } kept{clip};
    if (clip->status != CAIRO_STATUS_SUCCESS || clip->num_rectangles <= 0) return false;
    double clipTop = clip->rectangles[0].y, clipBottom = clipTop;
    for (int i = 0; i < clip->num_rectangles; ++i) {
        clipTop = std::min(clipTop, clip->rectangles[i].y);
        clipBottom = std::max(clipBottom, clip->rectangles[i].y + clip->rectangles[i].height);
    }
    // Whole rows of user space, which are whole rows of the target.
    const double top = std::floor(std::max<double>(rect.top, clipTop));
    const double bottom = std::ceil(std::min<double>(rect.bottom, clipBottom));
    if (bottom <= top || (bottom - top) * (rect.right - rect.left) < sharedArea) return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    unsigned char* pixels = cairo_image_surface_get_data(target);
    const int targetWidth = cairo_image_surface_get_width(target);
    const int targetHeight = cairo_image_surface_get_height(target);
    const int targetStride = cairo_image_surface_get_stride(target);
    unsigned char* sourcePixels = cairo_image_surface_get_data(surface);
    if (!pixels || !sourcePixels) return false;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const cairo_format_t sourceFormat = cairo_image_surface_get_format(surface);
    // What the context drew so far lies in the pixels before the ranges write them.
    cairo_surface_flush(target);
    cairo_surface_flush(surface);
    Worker::inParallelRowRanges(static_cast<int>(bottom - top), rowsPerTake, [&](int first, int end) {
        SurfacePointer ownTarget(
            cairo_image_surface_create_for_data(pixels, format, targetWidth, targetHeight, targetStride));
        SurfacePointer source(cairo_image_surface_create_for_data(sourcePixels, sourceFormat, width, height, stride));
        cairo_surface_set_device_offset(ownTarget.get(), offsetX, offsetY);
        cairo_t* range = cairo_create(ownTarget.get());
        cairo_set_matrix(range, &matrix);
        for (int i = 0; i < clip->num_rectangles; ++i) {
            const cairo_rectangle_t& part = clip->rectangles[i];
            cairo_rectangle(range, part.x, part.y, part.width, part.height);
        }
        cairo_clip(range);
        const std::array<double, 2> rows{top + first, top + end};
        paintScaled(range, source.get(), rect, filter, &rows);
        cairo_destroy(range);
    });
    cairo_surface_mark_dirty(target);
    return true;
}

} // namespace

void paintFrameSurface(cairo_t* context, cairo_surface_t* surface, const PreviewImageRect& rect, bool smooth) {
    if (!surface) return;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0 || rect.right <= rect.left || rect.bottom <= rect.top) return;
    // Below half size a bilinear sample would skip texels: the multi-sample filter averages them.
    // Between half and full size bilinear samples already cover each pixel's footprint, at a
    // fraction of the cost.
    const cairo_filter_t filter = !smooth                             ? CAIRO_FILTER_NEAREST
                                  : multiSampled(rect, width, height) ? CAIRO_FILTER_GOOD
                                                                      : CAIRO_FILTER_BILINEAR;
    if (filter != CAIRO_FILTER_NEAREST && paintInRanges(context, surface, rect, filter)) return;
    paintScaled(context, surface, rect, filter);
}

namespace {

// The fitted surface pixel for pixel, its first pixel at (left, top), clipped to the rectangle: the
// clip blends the fractional edges as the scaled paint's does. A copy: one thread is as soon as
// several (a fitted 1080p frame's rows are some 3 MB).
void paintFitted(cairo_t* context, cairo_surface_t* surface, const PreviewImageRect& rect, double left, double top) {
    cairo_save(context);
    cairo_rectangle(context, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    cairo_clip(context);
    cairo_set_source_surface(context, surface, left, top);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_restore(context);
}

} // namespace

void paintFrame(cairo_t* context, const FrameSurface& frame, const PreviewImageRect& rect, int x, int y, bool smooth) {
    cairo_surface_t* surface = frame.get();
    if (!surface || frame.width() <= 0 || frame.height() <= 0 || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    PreviewImageRect placed = rect;
    placed.left += static_cast<float>(x);
    placed.right += static_cast<float>(x);
    placed.top += static_cast<float>(y);
    placed.bottom += static_cast<float>(y);
    const PreviewImageRect* fit = frame.fitted();
    if (!fit) {
        paintFrameSurface(context, surface, placed, smooth);
        return;
    }
    // The fitted pixels start at the whole pixel the rectangle starts in.
    const double fitLeft = std::floor(fit->left), fitTop = std::floor(fit->top);
    if (smooth && *fit == rect) {
        paintFitted(context, surface, placed, fitLeft + x, fitTop + y);
        return;
    }
    // Fitted for another rectangle (until a frame read for this one comes): scaled from that.
    cairo_save(context);
    cairo_rectangle(context, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top);
    cairo_clip(context);
    cairo_translate(context, placed.left, placed.top);
    cairo_scale(context, (rect.right - rect.left) / (fit->right - fit->left),
                (rect.bottom - rect.top) / (fit->bottom - fit->top));
    cairo_translate(context, fitLeft - fit->left, fitTop - fit->top);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_restore(context);
}

PreviewVideoControl::PreviewVideoControl(PreviewControl& owner, Window::WindowControl& parent, Edit::EditService* edit)
    : WindowControlRenderTarget(parent, 0, 0, 0, 0), AnchorControl(edit), owner_(owner) {
    // A right press drags the camera's view; the context menu still comes to the panel.
    rightButtonTarget = true;
}

void PreviewVideoControl::layoutAnchors() {
    setImageRect(imageRect.left, imageRect.top, imageRect.right, imageRect.bottom,
                 static_cast<float>(controlRect.width), static_cast<float>(controlRect.height));
    AnchorControl::layoutAnchors();
}

bool PreviewVideoControl::keyHeld(unsigned key) const { return service && service->platform().isKeyDown(key); }

bool PreviewVideoControl::isDoubleClick() const { return service && service->isDoubleClick(); }

void PreviewVideoControl::startMouseDrag(bool dragCursor) {
    if (!service) return;
    // Moves come to procDrag as offsets from the press point.
    service->beginDrag(pressX_, pressY_, dragCursor ? &Window::MouseCursor::sizeAll : service->currentCursor);
}

void PreviewVideoControl::cancelMouseDrag() {
    if (service) service->cancelDrag();
}

void PreviewVideoControl::showDragRefused(bool refused) {
    if (!service) return;
    service->currentCursor = refused ? &Window::MouseCursor::no : &Window::MouseCursor::sizeAll;
    service->updateWindowCursor();
}

void PreviewVideoControl::procHover(int x, int y) {
    Anchor::AnchorItem* item = findAnchorAt(x, y);
    if (setHoverAnchor(item)) procPaint();
    if (item) trackMouseEvent();
}

void PreviewVideoControl::procDrag(int x, int y) { moveAnchorDrag(x, y); }

void PreviewVideoControl::procDragCancel() { endAnchorDrag(); }

bool PreviewVideoControl::procDragKey(unsigned key) { return nudgeAnchorDrag(key); }

void PreviewVideoControl::procKeyRelease() {
    endAnchorDrag();
    if (edit_) edit_->clearSelectionByClick(this);
}

void PreviewVideoControl::procLeftDown(int x, int y) {
    pressX_ = x;
    pressY_ = y;
    // The press goes to what is under it now, also when no move announced it.
    if (setHoverAnchor(findAnchorAt(x, y))) procPaint();
    pressAnchor(x, y);
}

void PreviewVideoControl::procRightDown(int x, int y) {
    pressX_ = x;
    pressY_ = y;
    beginAnchorDrag(x, y, 2, findCameraAnchor());
}

void PreviewVideoControl::procLeave() {
    if (!hoverAnchor()) return;
    clearHoverAnchor();
    procPaint();
}

void PreviewVideoControl::procCaptureEnd() {
    endAnchorDrag();
    if (edit_) edit_->clearSelectionByClick(this);
    if (service && rect) procHover(service->lastMoveX() - rect->x, service->lastMoveY() - rect->y);
}

void PreviewVideoControl::procToolTip() {
    const std::string text = toolTipText();
    if (!text.empty()) Window::ToolTips::showAtCursor(text);
}

void PreviewVideoControl::procPaint() {
    if (!visible || !drawState() || controlRect.width <= 0 || controlRect.height <= 0) return;
    const PreviewImageRect rect = owner_.getImageRect();
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    if (cairo_pattern_t* outside = Window::styleBrush(styleBrushIndex("OutsideDisplay"))) {
        cairo_set_source(cr, outside);
        cairo_rectangle(cr, originX(), originY(), controlRect.width, controlRect.height);
        cairo_fill(cr);
    }
    if (owner_.bitmap() && owner_.bitmapWidth() > 0 && owner_.bitmapHeight() > 0) {
        paintFrame(cr, owner_.frame(), rect, originX(), originY(), owner_.zoom() < 100);
        owner_.checkFit(rect);
        if (!(rect == imageRect)) {
            imageRect = rect;
            layoutAnchors();
        }
        drawAnchors(cr, static_cast<float>(originX()), static_cast<float>(originY()));
    }
}

PreviewControl::PreviewControl(Window::LayoutFrame& frame, int& zoom, int x, int y, int width, int height,
                               Edit::EditService* edit)
    : WindowControlRenderTarget(frame, x, y, width, height), zoom_(&zoom) {
    const int bar = std::max(1, Setting::Style::scrollBarSize);
    frame_.clip = &visibleRect;
    frame_.source = &controlRect;
    frame_.depth = depth;
    Window::relayoutChildren(frame_);
    whole_ = std::make_unique<Control::LayoutControl>(frame_, 0, 0, 0, 0);
    videoArea_ = std::make_unique<Control::LayoutControl>(*whole_, 0, 0, 0, 0);
    video_ = std::make_unique<PreviewVideoControl>(*this, *videoArea_, edit);
    horizontalBar_ = std::make_unique<Control::ScrollBarControl>(*whole_, 0, -bar, -bar, bar);
    verticalBar_ = std::make_unique<Control::ScrollBarControl>(*whole_, -bar, 0, bar, -bar);
    horizontalBar_->setShown(false);
    verticalBar_->setShown(false);
    horizontalBar_->changeHandler = [this](Control::ScrollBarControl&, int position) {
        scrollTo(position, verticalBar_->first);
    };
    verticalBar_->changeHandler = [this](Control::ScrollBarControl&, int position) {
        scrollTo(horizontalBar_->first, position);
    };
}

PreviewControl::~PreviewControl() {
    video_.reset();
    verticalBar_.reset();
    horizontalBar_.reset();
    videoArea_.reset();
    whole_.reset();
}

int PreviewControl::bitmapWidth() const { return bitmap_.width(); }
int PreviewControl::bitmapHeight() const { return bitmap_.height(); }

void PreviewControl::takeFrame(PreviewFrameHolder& holder, AnchorHandOver& anchors) {
    bitmap_.take(holder);
    {
        std::lock_guard lock(anchors.mutex);
        if (anchors.waiting) {
            video_->anchors.swap(anchors.list);
            anchors.list.clear();
            anchors.waiting = false;
        }
    }
    video_->layoutAnchors();
    video_->procPaint();
}

void PreviewControl::showPlayedFrame(Media::CpuImageHolder& holder) {
    {
        std::lock_guard lock(holder.mutex);
        if (holder.image) bitmap_.copy(*holder.image);
    }
    video_->anchors.clear();
    video_->layoutAnchors();
    video_->procPaint();
}

void PreviewControl::checkFit(const PreviewImageRect& rect) {
    const PreviewImageRect* fit = bitmap_.fitted();
    if (!fit || *fit == rect || refitAsked_ == rect || !refitFrame) return;
    refitAsked_ = rect;
    refitFrame();
}

PreviewImageRect PreviewControl::getImageRect() {
    if (!bitmap_.get()) {
        setScrollBars(false, 0, 0);
        return {};
    }
    PreviewImageRect rect;
    // Showing or hiding the bars changes the video control's size: the rectangle is taken again.
    for (int pass = 0; pass < 2; ++pass) {
        rect = previewImageRect(video_->controlRect.width, video_->controlRect.height, bitmapWidth(), bitmapHeight(),
                                *zoom_, horizontalBar_->first, verticalBar_->first);
        const bool changes = rect.scrollBars != scrollBarsShown_;
        setScrollBars(rect.scrollBars, rect.contentWidth, rect.contentHeight);
        if (!changes) break;
    }
    return rect;
}

float PreviewControl::centreRatio(const Control::ScrollBarControl& bar) {
    const double span = static_cast<double>(bar.maximum) - bar.minimum + 1;
    return static_cast<float>(((bar.first + bar.last + 1) / 2.0 - bar.minimum) / span);
}

void PreviewControl::placeVideoArea() {
    const int bar = std::max(1, Setting::Style::scrollBarSize);
    videoArea_->placement.width = scrollBarsShown_ ? -bar : 0;
    videoArea_->placement.height = scrollBarsShown_ ? -bar : 0;
    Window::relayoutChildren(frame_);
}

void PreviewControl::setScrollBars(bool show, int contentWidth, int contentHeight) {
    if (!show) {
        if (!scrollBarsShown_) return;
        scrollBarsShown_ = false;
        horizontalBar_->setShown(false);
        verticalBar_->setShown(false);
        placeVideoArea();
        return;
    }
    if (scrollBarsShown_ && horizontalBar_->maximum == std::max(contentWidth, 0) &&
        verticalBar_->maximum == std::max(contentHeight, 0))
        return;
    float ratioX = 0.5f, ratioY = 0.5f;
    if (scrollBarsShown_) {
        ratioX = centreRatio(*horizontalBar_);
        ratioY = centreRatio(*verticalBar_);
    } else {
        scrollBarsShown_ = true;
        horizontalBar_->setShown(true);
        verticalBar_->setShown(true);
        placeVideoArea();
    }
    const int width = video_->controlRect.width, height = video_->controlRect.height;
    horizontalBar_->minimum = std::min(contentWidth, 0);
    horizontalBar_->maximum = std::max(contentWidth, 0);
    verticalBar_->minimum = std::min(contentHeight, 0);
    verticalBar_->maximum = std::max(contentHeight, 0);
    horizontalBar_->setPosition(0, width);
    verticalBar_->setPosition(0, height);
    horizontalBar_->scrollToRatio(ratioX);
    verticalBar_->scrollToRatio(ratioY);
    horizontalBar_->procPaint();
    verticalBar_->procPaint();
}

void PreviewControl::scrollTo(int x, int y) {
    bool moved = false;
    const auto move = [&moved](Control::ScrollBarControl& bar, int wanted) {
        if (wanted == bar.first) return;
        const int page = bar.last - bar.first;
        const int position = std::max(std::min(wanted, bar.maximum - page), bar.minimum);
        if (position == bar.first) return;
        bar.setPosition(position, position + page);
        moved = true;
    };
    move(*horizontalBar_, x);
    move(*verticalBar_, y);
    if (moved) video_->procPaint();
}

void PreviewControl::buildZoomMenu(Window::BaseMenu& menu) {
    if (!System::Service<Setting::SettingService>::exists()) return;
    for (const int value : previewZoomList(Setting::SettingService::get().system.document)) {
        const std::string text = value == 0 ? std::string("WindowSize") : System::format("%d%%", value);
        auto item = menu.insertItem(text, [this, value] { setZoom(value); });
        menu.setRadioItem(item);
        Window::checkMenuItem(item, value == *zoom_);
    }
}

void PreviewControl::setZoom(int zoom) {
    *zoom_ = zoom;
    video_->procPaint();
}

void PreviewControl::procPaint() {
    if (!visible || !drawState()) return;
    Media::DrawScope batch(*this);
    // The scroll bars are shown only while the picture overflows.
    Window::paintChildren(frame_);
}

void PreviewControl::procMove() {
    const float ratioX = scrollBarsShown_ ? centreRatio(*horizontalBar_) : 0.5f;
    const float ratioY = scrollBarsShown_ ? centreRatio(*verticalBar_) : 0.5f;
    Window::relayoutChildren(frame_);
    if (!scrollBarsShown_) return;
    // The same point of the frame stays in the middle of a resized area.
    const int width = video_->controlRect.width, height = video_->controlRect.height;
    horizontalBar_->setPosition(horizontalBar_->first, horizontalBar_->first + width);
    verticalBar_->setPosition(verticalBar_->first, verticalBar_->first + height);
    horizontalBar_->scrollToRatio(ratioX);
    verticalBar_->scrollToRatio(ratioY);
}

} // namespace Component
