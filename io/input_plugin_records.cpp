/*
 * Turns the raw records of an input plug-in into the program's own types in two separate paths.
 * For texts, copyUnits makes a bounded copy, and parseFilterList then works on such a copy of a
 * filter list. For media, describeMedia checks the headers and fills an InputFile, with
 * videoFormatOf choosing the frame format. The functions share no state, and bad records are
 * answered by return values.
 */
#include "io/input_plugin_records.h"

#include "foundation/string_util.h"
#include "media/dxgi_format.h"

#include <limits>

namespace Plugin::InputPluginRecords {
namespace {

constexpr std::int32_t maxFrameSide = 16384;
// One second of audio is one staging block.
constexpr std::int64_t maxAudioBlock = std::int64_t{1} << 31;

} // namespace

std::int64_t copyUnits(const char16_t* text, char16_t* out, bool list) noexcept {
    for (std::size_t i = 0; i < textLimit; ++i) {
        // Copying before the test puts the final NUL into the output too and lets the list test
        // look back at out[i - 1]. No unit past the terminator is read.
        out[i] = text[i];
        // A list ends in an empty string: a NUL at its start or right after another NUL.
        if (text[i] == 0 && (!list || i == 0 || out[i - 1] == 0)) return static_cast<std::int64_t>(i);
    }
    return -1;
}

System::FileFilter parseFilterList(std::u16string_view units) {
    System::FileFilter filter;
    std::size_t at = 0;
    auto next = [&]() -> std::u16string_view {
        std::size_t end = units.find(u'\0', at);
        if (end == std::u16string_view::npos) end = units.size();
        auto piece = units.substr(at, end - at);
        // Without a closing NUL this lands one past the size, where substr would throw, so callers
        // must check the position before each call.
        at = end + 1;
        return piece;
    };
    while (at < units.size()) {
        auto label = next();
        // For "A", NUL, "*.a", NUL the label ends with the position at 2 and the patterns with it
        // at 6, the size. For "A", NUL alone the position is already 2 of 2, so the label is
        // dropped.
        if (label.empty() || at >= units.size()) break;
        auto patterns = next();
        filter.push_back({System::wideToUtf8(label), System::wideToUtf8(patterns)});
    }
    return filter;
}

int videoFormatOf(const BITMAPINFOHEADER& format) {
    using Media::DxgiFormat;
    DxgiFormat result = DxgiFormat::Unknown;
    switch (format.biCompression) {
    case INPUT_COMPRESSION_RGB:
        // The result has four bytes per pixel, so it does not tell the source's pixel size.
        if (format.biBitCount == 24) result = DxgiFormat::B8G8R8X8Unorm;
        if (format.biBitCount == 32) result = DxgiFormat::B8G8R8A8Unorm;
        break;
    case INPUT_FOURCC_YUY2: result = DxgiFormat::Yuy2; break;
    case INPUT_FOURCC_PA64: result = DxgiFormat::R16G16B16A16Unorm; break;
    case INPUT_FOURCC_HF64: result = DxgiFormat::R16G16B16A16Float; break;
    case INPUT_FOURCC_YC48: result = DxgiFormat::R16G16B16A16Snorm; break;
    default: break;
    }
    return static_cast<int>(result);
}

bool describeMedia(const INPUT_INFO& info, const BITMAPINFOHEADER* format, const WAVEFORMATEX* audioFormat,
                   InputFile& file) {
    if (info.flag & INPUT_INFO_FLAG_VIDEO) {
        file.flag |= InputFile::hasVideo;
        if (!format) return false;
        file.frameNum = info.frame_num;
        file.rate = static_cast<std::uint32_t>(info.rate);
        file.scale = static_cast<std::uint32_t>(info.scale);
        file.width = format->biWidth;
        file.height = format->biHeight;
        file.videoFormat = videoFormatOf(*format);
        if (file.videoFormat == 0) return false;
        if (info.frame_num < 0 || info.rate <= 0 || info.scale <= 0) return false;
        if (format->biWidth <= 0 || format->biWidth > maxFrameSide) return false;
        // Negative heights, which mark top-down bitmaps, are refused here as well.
        if (format->biHeight <= 0 || format->biHeight > maxFrameSide) return false;
    }
    if (info.flag & INPUT_INFO_FLAG_AUDIO) {
        file.flag |= InputFile::hasAudio;
        if (!audioFormat) return false;
        file.sampleNum = info.audio_sample_num;
        file.audioFormat = audioFormat->wFormatTag;
        file.audioBits = audioFormat->wBitsPerSample;
        file.audioChannels = audioFormat->nChannels;
        // Checked before the cast, which could otherwise give a negative rate.
        if (audioFormat->nSamplesPerSec > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return false;
        file.audioRate = static_cast<int>(audioFormat->nSamplesPerSec);
        if (file.audioFormat != INPUT_WAVE_FORMAT_PCM && file.audioFormat != INPUT_WAVE_FORMAT_IEEE_FLOAT) return false;
        if (info.audio_sample_num < 0 || file.audioRate == 0 || file.audioChannels == 0) return false;
        if (file.audioBits == 0 || file.audioBits % 8 != 0) return false;
        // Bytes per second: 2 channels of 16 bits at 48000 Hz give 192000. The 64-bit product
        // cannot overflow, even with every field at its maximum.
        const std::int64_t block = std::int64_t{file.audioChannels} * (file.audioBits / 8) * file.audioRate;
        if (block > maxAudioBlock) return false;
    }
    if (info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME) file.flag |= InputFile::exactTime;
    // Also reached when neither media flag is set, so success does not promise video or audio.
    return true;
}

} // namespace Plugin::InputPluginRecords
