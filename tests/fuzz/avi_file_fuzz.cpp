// The AVI reader and the RIFF walk under it: any bytes as a .avi file. An opened file must describe
// what it offers within its bounds; every frame it offers is an image of its size, every block one
// second, and reads of indexes the file cannot serve are reported, never faults.
#include "io/avi_file_reader.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/input_file_checks.h"

#include <exception>

using FuzzSupport::checkBlock;
using FuzzSupport::checkFrame;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static System::ServiceReference<Plugin::SharedBitmapBuffer> bitmaps;
    static System::ServiceReference<Plugin::SharedAudioBlockBuffer> blocks;
    FuzzSupport::MemoryFile memory(FuzzSupport::asText(data, size));
    Plugin::AviFileReader reader;
    auto file = reader.openFile(memory.path(), 0);
    if (!file) return 0;
    FuzzSupport::check(file->flag != 0 && (file->flag & ~3) == 0, "video, audio or both");
    if (file->flag & Plugin::InputFile::hasVideo) {
        FuzzSupport::check(file->width > 0 && file->width <= 16384 && file->height > 0 && file->height <= 16384,
                           "a size an image can have");
        FuzzSupport::check(file->frameNum > 0 && file->rate > 0 && file->scale > 0, "frames at a rate");
        checkFrame(*file, 0);
        checkFrame(*file, file->frameNum - 1);
        checkFrame(*file, file->frameNum);
    }
    if (file->flag & Plugin::InputFile::hasAudio) {
        FuzzSupport::check(file->audioChannels == 1 || file->audioChannels == 2, "one or two channels");
        FuzzSupport::check(file->audioRate > 0 && file->audioRate <= 3072000, "a rate the blocks can hold");
        checkBlock(*file, 0);
        checkBlock(*file, 1);
    }
    return 0;
}
