#pragma once
// FFmpeg writes its own log lines (warnings of demuxers and decoders) to standard error. A sink
// set here receives them instead, one whole line at a time with FFmpeg's "[name @ address]"
// prefix, from whichever thread logged it; lines above FFmpeg's own log level are dropped as
// FFmpeg drops them, and lines are cut at 1023 characters.
#include <functional>
#include <string>

namespace Ffmpeg {

using LogSink = std::function<void(const std::string& line)>;

// Installs the sink; an empty sink gives FFmpeg its default printing back.
void setLogSink(LogSink sink);

} // namespace Ffmpeg
