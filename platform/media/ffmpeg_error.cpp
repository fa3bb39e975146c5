/*
 * Builds the exception for a failed FFmpeg call from its error number.
 */
#include "platform/media/ffmpeg_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace Ffmpeg {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Negative means FFmpeg has no description, so the text carries the number.
    if (av_strerror(code, text, sizeof(text)) < 0) return System::format("unknown error %d", code);
    return text;
}

System::Exception buildError(std::string_view call, std::string_view place, int code) {
    return System::buildLibraryErrorException(call, place, code, errorText(code));
}

} // namespace Ffmpeg
