#pragma once
// The decoders behind the codes a RIFF file names: a video stream's four-character code and an
// audio stream's wave format tag, looked up in libavformat's RIFF tag tables (letter case of a
// four-character code does not matter there).
#include "platform/media/ffmpeg_objects.h"

#include <cstdint>

namespace Ffmpeg {

// The decoder libavcodec has for the code, or null.
const AVCodec* videoDecoderForFourCC(std::uint32_t code);
const AVCodec* audioDecoderForTag(std::uint32_t tag);

} // namespace Ffmpeg
