#include "platform/media/ffmpeg_log.h"

#include "foundation/hook.h"

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace Ffmpeg {
namespace {

System::Hook<std::shared_ptr<const LogSink>> installedSink{
    {"Ffmpeg::setLogSink", "media service", "FFmpeg prints its lines to standard error"}};
// Keeps FFmpeg's callback and the installed sink switching together.
std::mutex switchMutex;

// FFmpeg hands over pieces of lines; each thread gathers its own until the line feed.
thread_local std::string pendingLine;
thread_local int printPrefix = 1;

// Our log cuts its lines at this length anyway.
constexpr std::size_t longestLine = 1023;

void callback(void* object, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) return;
    char piece[longestLine + 1];
    int length = av_log_format_line2(object, level, format, arguments, piece, sizeof(piece), &printPrefix);
    pendingLine += piece;
    // A piece cut short lost its line feed; a line gathered from many pieces is cut as well.
    if (length >= static_cast<int>(sizeof(piece)) ||
        (pendingLine.size() >= longestLine && pendingLine.find('\n') == std::string::npos))
        pendingLine += '\n';
    auto receiver = installedSink.get();
    for (std::size_t end; (end = pendingLine.find('\n')) != std::string::npos;) {
        std::string line = pendingLine.substr(0, std::min(end, longestLine));
        pendingLine.erase(0, end + 1);
        if (receiver && !line.empty()) (*receiver)(line);
    }
}

} // namespace

void setLogSink(LogSink sink) {
    std::lock_guard lock(switchMutex);
    if (sink) {
        installedSink.set(std::make_shared<const LogSink>(std::move(sink)));
        av_log_set_callback(callback);
    } else {
        installedSink.set(nullptr);
        av_log_set_callback(av_log_default_callback);
    }
}

} // namespace Ffmpeg
