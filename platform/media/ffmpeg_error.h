#pragma once
// The one way a failing FFmpeg call becomes our exception: the call's name, FFmpeg's error number
// (a negative AVERROR) and the text av_strerror gives for it.
#include "foundation/exception.h"

#include <string>
#include <string_view>

namespace Ffmpeg {

// av_strerror's text for an error number.
std::string errorText(int code);

System::Exception buildError(std::string_view call, std::string_view place, int code);

// The result when it is not negative; otherwise throws buildError.
inline int check(int result, std::string_view call, std::string_view place) {
    if (result < 0) throw buildError(call, place, result);
    return result;
}

} // namespace Ffmpeg
