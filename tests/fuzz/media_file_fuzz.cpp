// The general media reader over FFmpeg: any bytes as a media file. An opened file must describe
// what the reader can deliver, and every read must answer that or nothing, or raise.
#include "io/media_file_reader.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/input_file_checks.h"

#include <algorithm>
#include <cstdint>
#include <exception>

extern "C" {
#include <libavutil/log.h>
}

using FuzzSupport::checkBlock;
using FuzzSupport::checkFrame;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    FuzzSupport::MemoryFile memory(FuzzSupport::asText(data, size));
    Plugin::MediaFileReader reader;
    auto file = reader.openFile(memory.path(), 0);
    if (!file) return 0;
    if (file->flag & Plugin::InputFile::hasVideo) {
        FuzzSupport::check(file->width > 0 && file->width <= 16384 && file->height > 0 && file->height <= 16384,
                           "a side the program takes");
        FuzzSupport::check(file->videoFormat == 107 || file->videoFormat == 88, "YUY2 or BGRX");
        FuzzSupport::check(file->rate > 0 && file->scale > 0, "a frame rate");
        checkFrame(*file, 0);
        checkFrame(*file, file->frameNum / 2);
        // Past the end, where there is room past it: a reader may describe INT32_MAX frames.
        checkFrame(*file, int(std::min<std::int64_t>(std::int64_t{file->frameNum} + 5, INT32_MAX)));
        // And back: a stream that cannot seek reads itself again from its start.
        checkFrame(*file, 0);
    }
    if (file->flag & Plugin::InputFile::hasAudio) {
        FuzzSupport::check(file->audioFormat == 3 && file->audioBits == 32, "float samples");
        FuzzSupport::check(file->audioChannels == 1 || file->audioChannels == 2, "one or two channels");
        FuzzSupport::check(file->audioRate > 0 && file->audioRate <= 3072000, "a rate the blocks can hold");
        checkBlock(*file, 0);
        checkBlock(*file, 1);
    }
    return 0;
}
