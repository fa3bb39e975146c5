#include "platform/media/frame_converter.h"

#include "platform/media/ffmpeg_error.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Ffmpeg {
namespace {

constexpr const char* convertPlace = "Ffmpeg::FrameConverter::convert";

// The limited-range twin of a full-range ("J") format: the bytes stay as stored and the range is
// left to the user's YUV setting.
AVPixelFormat storedRange(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

AVPixelFormat outputFormat(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Yuy2: return AV_PIX_FMT_YUYV422;
    case PixelLayout::Bgrx32: return AV_PIX_FMT_BGR0;
    case PixelLayout::Bgr24: return AV_PIX_FMT_BGR24;
    }
    return AV_PIX_FMT_NONE;
}

// libswscale's own repacking of 8-bit planar 4:2:0 and 4:2:2 pictures leaves the lone last pixel
// of an odd width unwritten; it is filled here from the planes.
void fillLastPixel(const AVFrame& frame, AVPixelFormat source, std::uint8_t* target, std::size_t pitch) {
    if (frame.width % 2 == 0 || (source != AV_PIX_FMT_YUV420P && source != AV_PIX_FMT_YUV422P)) return;
    int chromaShift = source == AV_PIX_FMT_YUV420P ? 1 : 0;
    int x = frame.width - 1;
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t* pixel = target + y * pitch + static_cast<std::size_t>(x) * 2;
        int chromaRow = y >> chromaShift;
        pixel[0] = frame.data[0][y * frame.linesize[0] + x];
        pixel[1] = frame.data[1][chromaRow * frame.linesize[1] + x / 2];
        pixel[2] = pixel[0];
        pixel[3] = frame.data[2][chromaRow * frame.linesize[2] + x / 2];
    }
}

// libswscale copies a source's alpha into the X byte.
void setOpaque(std::uint8_t* target, std::size_t pitch, int width, int height) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = target + y * pitch;
        for (int x = 0; x < width; ++x) row[x * 4 + 3] = 255;
    }
}

} // namespace

unsigned bytesPerPixel(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Yuy2: return 2;
    case PixelLayout::Bgrx32: return 4;
    case PixelLayout::Bgr24: return 3;
    }
    return 0;
}

std::optional<PixelLayout> deliveredLayout(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) || !sws_isSupportedInput(format)) return {};
    bool rgb = descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER);
    bool grey = descriptor->nb_components <= 2; // grey, grey with alpha
    return rgb || grey ? PixelLayout::Bgrx32 : PixelLayout::Yuy2;
}

std::size_t packedPitch(PixelLayout layout, int width) {
    std::size_t pixels = layout == PixelLayout::Yuy2 ? (static_cast<std::size_t>(width) + 1) / 2 * 2 : width;
    return pixels * bytesPerPixel(layout);
}

void FrameConverter::convert(const AVFrame& frame, PixelLayout layout, std::uint8_t* target, std::size_t pitch,
                             int width, int height) {
    auto source = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    if (!descriptor) throw buildError("av_pix_fmt_desc_get", convertPlace, AVERROR(EINVAL));
    if (layout == PixelLayout::Yuy2) source = storedRange(source);
    bool sameSize = frame.width == width && frame.height == height;
    // The faster YUV to RGB paths also skip the last pixel of odd widths; the exact one does not.
    int flags = !sameSize ? SWS_BILINEAR : layout == PixelLayout::Yuy2 ? SWS_POINT : SWS_POINT | SWS_ACCURATE_RND;
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, source, width, height,
                                       outputFormat(layout), flags, nullptr, nullptr, nullptr));
    if (!scaler_) throw buildError("sws_getCachedContext", convertPlace, AVERROR(EINVAL));
    // Rows are written top-down, so what one row writes past its end is overwritten by the next.
    std::uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
    check(sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides), "sws_scale",
          convertPlace);
    if (layout == PixelLayout::Yuy2 && sameSize) fillLastPixel(frame, source, target, pitch);
    if (layout == PixelLayout::Bgrx32 && (descriptor->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)))
        setOpaque(target, pitch, width, height);
}

} // namespace Ffmpeg
