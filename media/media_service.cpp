#include "media/media_service.h"

#include "foundation/log.h"
#include "platform/media/ffmpeg_log.h"

namespace Media {

MediaService::MediaService() {
    Ffmpeg::setLogSink([](const std::string& line) { System::Log::write(System::Log::VERBOSE, "FFmpeg", line); });
}

MediaService::~MediaService() { Ffmpeg::setLogSink({}); }

} // namespace Media
