// The WAV reader and the RIFF walk under it: any bytes as a .wav file. An opened file must describe
// audio the reader can deliver, and its blocks must be whole seconds, silent past the data.
#include "io/shared_buffers.h"
#include "io/wave_file_reader.h"
#include "media/audio_buffer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/input_file_checks.h"

#include <exception>

using FuzzSupport::checkBlock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static System::ServiceReference<Plugin::SharedAudioBlockBuffer> staging;
    FuzzSupport::MemoryFile memory(FuzzSupport::asText(data, size));
    Plugin::WaveFileReader reader;
    auto file = reader.openFile(memory.path(), 0);
    if (!file) return 0;
    FuzzSupport::check(file->flag == Plugin::InputFile::hasAudio, "a WAV file has audio only");
    FuzzSupport::check(file->audioChannels == 1 || file->audioChannels == 2, "one or two channels");
    FuzzSupport::check(file->audioRate > 0 && file->audioRate <= 3072000, "a rate the blocks can hold");
    FuzzSupport::check((file->audioFormat == 1 && (file->audioBits == 16 || file->audioBits == 24)) ||
                           (file->audioFormat == 3 && file->audioBits == 32),
                       "a format read directly");
    // A compressed format may code a sample in fewer bits than a byte, never in less than one.
    FuzzSupport::check(file->sampleNum > 0 && file->sampleNum <= static_cast<std::int64_t>(size) * 8,
                       "no more samples than bits");
    // Large rates cost megabytes per block: the first and the one past the end are enough.
    const auto last = static_cast<int>(file->sampleNum / file->audioRate);
    checkBlock(*file, 0);
    checkBlock(*file, last + 1);
    return 0;
}
