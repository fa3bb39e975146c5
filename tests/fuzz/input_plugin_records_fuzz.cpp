// What a native input plug-in hands over: any bytes as its INPUT_INFO with the frame and audio
// headers it points at, followed by UTF-16 units as its texts and filter list. An accepted
// description must be one the readers can serve; texts are never read past their limit.
#include "io/input_plugin_records.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace Plugin::InputPluginRecords;
using FuzzSupport::check;

void checkDescription(const std::uint8_t* data, std::size_t size) {
    INPUT_INFO info{};
    BITMAPINFOHEADER format{};
    WAVEFORMATEX audioFormat{};
    std::memcpy(&info, data, std::min(size, sizeof info));
    if (size > sizeof info) std::memcpy(&format, data + sizeof info, std::min(size - sizeof info, sizeof format));
    const std::size_t waveAt = sizeof info + sizeof format;
    if (size > waveAt) std::memcpy(&audioFormat, data + waveAt, std::min(size - waveAt, sizeof audioFormat));
    // The pointers' low bits say whether the records are there at all.
    const bool hasFormat = reinterpret_cast<std::uintptr_t>(info.format) & 1;
    const bool hasAudioFormat = reinterpret_cast<std::uintptr_t>(info.audio_format) & 1;

    Plugin::InputFile file;
    if (!describeMedia(info, hasFormat ? &format : nullptr, hasAudioFormat ? &audioFormat : nullptr, file)) return;
    if (file.flag & Plugin::InputFile::hasVideo) {
        check(file.width > 0 && file.width <= 16384 && file.height > 0 && file.height <= 16384,
              "a frame size in range");
        check(file.rate > 0 && file.rate <= 0x7FFFFFFF && file.scale > 0 && file.scale <= 0x7FFFFFFF, "a frame rate");
        check(file.frameNum >= 0, "no negative frame count");
        const int accepted[] = {88, 87, 107, 11, 10, 13};
        check(std::find(std::begin(accepted), std::end(accepted), file.videoFormat) != std::end(accepted),
              "an accepted frame format");
    }
    if (file.flag & Plugin::InputFile::hasAudio) {
        check(file.audioFormat == 1 || file.audioFormat == 3, "PCM or float");
        check(file.audioChannels > 0 && file.audioRate > 0 && file.audioBits > 0 && file.audioBits % 8 == 0,
              "a sample layout");
        check(std::int64_t{file.audioChannels} * (file.audioBits / 8) * file.audioRate <= (std::int64_t{1} << 31),
              "a second fits a staging block");
        check(file.sampleNum >= 0, "no negative sample count");
    }
}

void checkTexts(const std::uint8_t* data, std::size_t size) {
    // The plug-in's memory: the units of the input, then zeros up to the limit, so that a text
    // without its end inside the input still ends somewhere readable.
    std::vector<char16_t> memory(textLimit + 1, u'\0');
    const std::size_t units = std::min(size / 2, textLimit + 1);
    std::memcpy(memory.data(), data, units * 2);
    std::vector<char16_t> out(textLimit);
    for (bool list : {false, true}) {
        const std::int64_t length = copyUnits(memory.data(), out.data(), list);
        check(length >= -1 && length < static_cast<std::int64_t>(textLimit), "a length within the limit");
        if (length < 0) continue;
        check(out[length] == 0, "the copy ends at its terminator");
        if (!list) continue;
        for (const auto& entry : parseFilterList(std::u16string_view(out.data(), length)))
            check(!entry.description.empty(), "every filter entry has a label");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkDescription(data, size);
    constexpr std::size_t records = sizeof(INPUT_INFO) + sizeof(BITMAPINFOHEADER) + sizeof(WAVEFORMATEX);
    if (size > records) checkTexts(data + records, size - records);
    return 0;
}
