#pragma once
// Decoded video frames into the packed layouts the program works with. YUV pictures are only
// repacked (chroma resampled, depth cut to 8 bits, no colour matrix and no range change), so that
// the user's YUV setting decides their colours as for any YUY2 source; RGB, palette and grey
// pictures become 32-bit BGR with X = 255. Shared by every reader that decodes with libavcodec.
#include "platform/media/ffmpeg_objects.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Ffmpeg {

enum class PixelLayout {
    Yuy2, // Y0 U Y1 V, 2 bytes per pixel
    Bgrx32, // B G R 255
    Bgr24, // B G R
};

unsigned bytesPerPixel(PixelLayout layout);

// The layout a decoded format is delivered in: YUV families as YUY2, RGB, palette and grey
// pictures as BGRX; nothing for formats libswscale cannot read (hardware frames, for one).
std::optional<PixelLayout> deliveredLayout(AVPixelFormat format);

// The row length in bytes of a picture `width` pixels wide: YUY2 rows hold whole pairs.
std::size_t packedPitch(PixelLayout layout, int width);

// Converts frames of one stream, keeping its scaler while the frame format stays the same.
class FrameConverter {
public:
    // libswscale writes rows in whole blocks of its vector width: up to this many bytes after the
    // last row may be written, and the target must have them.
    static constexpr std::size_t trailingBytes = 256;

    // Writes the frame at its own size into rows `pitch` bytes apart from `target`, top row first;
    // pitch is at least packedPitch. Throws when the frame cannot be converted.
    void convert(const AVFrame& frame, PixelLayout layout, std::uint8_t* target, std::size_t pitch) {
        convert(frame, layout, target, pitch, frame.width, frame.height);
    }
    // The same at width x height: a frame of another size (a stream that changes its size midway)
    // is scaled to it.
    void convert(const AVFrame& frame, PixelLayout layout, std::uint8_t* target, std::size_t pitch, int width,
                 int height);

private:
    Scaler scaler_;
};

} // namespace Ffmpeg
