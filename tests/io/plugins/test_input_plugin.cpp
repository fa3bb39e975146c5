// A native input plug-in for the tests: "*.tpic" files are generated pictures and a tone whose
// description the test sets through the exported control. The build makes several libraries from
// this file: the flags of the table and a few broken variants are chosen by definitions.
#include "io/plugin/input_plugin_abi.h"
#include "tests/io/plugins/test_plugin_control.h"

#include <array>
#include <cstring>
#include <stdexcept>

#ifndef TEST_PLUGIN_FLAGS
#define TEST_PLUGIN_FLAGS (INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO)
#endif
#ifndef TEST_PLUGIN_NAME
#define TEST_PLUGIN_NAME u"Test picture and tone"
#endif

namespace {

// One instance serves every open handle. The fields of media are plain data without a lock, so a
// test must change them only while no call is running.
TestPlugin::Control control;
TestPlugin::Media& media = control.media;

struct File {
    int videoTrack = 0;
    int audioTrack = 0;
};

// Counts the calls running at once.
struct Inside {
    Inside() {
        int now = ++control.inside;
        int most = control.mostInside.load();
        // A failed exchange reloads most, so the loop ends once this call's count is stored or
        // another thread has recorded one at least as high.
        while (now > most && !control.mostInside.compare_exchange_weak(most, now)) {}
    }
    // Runs on a throw as well as on a return, so throwInOpen leaves the count balanced.
    ~Inside() { --control.inside; }
};

template <typename T>
void crashWith() {
    volatile T* volatile nowhere = nullptr; // not known to be null, so the write stays
    *nowhere = T{1};
}

// Counts the call before any fault or refusal, so opens can exceed the number of handles given
// out. The file itself is never touched and need not exist.
INPUT_HANDLE openFile(const char16_t* path) {
    Inside inside;
    ++control.opens;
    if (media.fault == TestPlugin::Fault::nullInOpen) crashWith<int>();
    if (media.fault == TestPlugin::Fault::throwInOpen) throw std::runtime_error("thrown by the plug-in");
    // Only files named "*.tpic" that do not say "missing".
    std::size_t length = 0;
    while (path[length]) ++length;
    std::u16string_view name(path, length);
    // The suffix is case-sensitive, while "missing" is looked for in the whole path: a directory
    // of that name refuses every file below it.
    if (!name.ends_with(u".tpic") || name.find(u"missing") != std::u16string_view::npos) return nullptr;
    // The caller owns the handle until it passes it to closeFile, which deletes it.
    return new File;
}

bool closeFile(INPUT_HANDLE handle) {
    Inside inside;
    ++control.closes;
    if (media.fault == TestPlugin::Fault::nullInClose) crashWith<int>();
    delete static_cast<File*>(handle);
    return true;
}

// Static because infoGet hands out their addresses, which must outlive the call. Every handle
// shares them, and the next infoGet overwrites them.
BITMAPINFOHEADER format;
WAVEFORMATEX audioFormat;

bool infoGet(INPUT_HANDLE, INPUT_INFO* info) {
    Inside inside;
    if (media.fault == TestPlugin::Fault::divideInInfo) {
        // Volatile operands keep the compiler from working out the division itself, so it happens
        // at run time.
        volatile int zero = 0, hundred = 100, quotient = 0;
        quotient = hundred / zero;
        (void)quotient;
    }
    // Starting from zero keeps values of an earlier call out of the fields not set below.
    format = BITMAPINFOHEADER{};
    format.biSize = sizeof format;
    format.biWidth = media.width;
    format.biHeight = media.height;
    format.biPlanes = 1;
    format.biBitCount = media.bitCount;
    format.biCompression = media.compression;
    audioFormat = WAVEFORMATEX{};
    audioFormat.wFormatTag = media.audioTag;
    audioFormat.nChannels = media.channels;
    audioFormat.nSamplesPerSec = media.sampleRate;
    audioFormat.wBitsPerSample = media.bits;
    // Bytes of one sample position over all channels: 2 channels of 16 bits give 4.
    audioFormat.nBlockAlign = static_cast<std::uint16_t>(media.channels * media.bits / 8);
    info->flag = media.infoFlag;
    info->rate = media.rate;
    info->scale = media.scale;
    info->frame_num = media.frameNum;
    info->format = &format;
    info->audio_sample_num = media.sampleNum;
    info->audio_format = &audioFormat;
    return media.infoAnswer;
}

// Only the default case looks at bitCount; the listed codes have a fixed size whatever depth the
// test sets.
int bytesPerPixel() {
    switch (media.compression) {
    case INPUT_FOURCC_YUY2: return 2;
    case INPUT_FOURCC_PA64:
    case INPUT_FOURCC_HF64: return 8;
    case INPUT_FOURCC_YC48: return 6;
    default: return media.bitCount / 8;
    }
}

[[maybe_unused]] std::int32_t readVideo(INPUT_HANDLE, std::int32_t frame, void* buffer) {
    Inside inside;
    // The hook runs while Inside is counting, so a test that blocks in it holds the call open and
    // can see whether others overlap.
    if (control.duringRead) control.duringRead(1);
    if (media.fault == TestPlugin::Fault::nullInReadVideo) crashWith<int>();
    const int bytes = bytesPerPixel();
    // Bytes of one component. 24-bit RGB then has 3 / 1 = 3 components and YC48 6 / 2 = 3;
    // component() has values for at most 4.
    const int size = media.compression == INPUT_COMPRESSION_RGB || media.compression == INPUT_FOURCC_YUY2 ? 1 : 2;
    const int components = bytes / size;
    // Rounds the row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, padded to 16.
    const int pitch = (media.width * bytes + 3) / 4 * 4;
    const bool bottomUp = media.compression == INPUT_COMPRESSION_RGB;
    const int rows = media.rowsWritten < 0 ? media.height : media.rowsWritten;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (int y = 0; y < rows; ++y) {
        // RGB rows are stored last row first: with height 6, y = 0 lands in row 5. A partial RGB
        // picture therefore fills the end of the buffer, other layouts the start.
        std::uint8_t* row = out + (bottomUp ? media.height - 1 - y : y) * pitch;
        for (int x = 0; x < media.width; ++x)
            for (int c = 0; c < components; ++c) {
                // One-byte components keep the low 8 bits, so frame 300 is stored as 44. Two-byte
                // ones take the first two bytes of the value, its low half on a little-endian
                // machine.
                const std::uint32_t value = TestPlugin::component(c, frame, x, y);
                if (size == 1)
                    row[x * bytes + c] = static_cast<std::uint8_t>(value);
                else
                    std::memcpy(row + x * bytes + c * 2, &value, 2);
            }
    }
    // Reports the full frame size even when rowsWritten left rows untouched.
    return pitch * media.height;
}

std::int32_t readAudio(INPUT_HANDLE, std::int32_t start, std::int32_t length, void* buffer) {
    Inside inside;
    if (control.duringRead) control.duringRead(2);
    control.lastAudioStart = start;
    control.lastAudioLength = length;
    auto* out = static_cast<std::int16_t*>(buffer);
    int written = 0;
    // The 64-bit sum cannot overflow near the end of the int32 range. Reading stops at sampleNum:
    // with 96000 samples, start 95990 and length 100 return 10, and a start past the end returns
    // 0.
    for (std::int64_t n = start; n < std::int64_t{start} + length && n < media.sampleNum; ++n, ++written)
        for (int c = 0; c < media.channels; ++c) out[written * media.channels + c] = TestPlugin::toneSample(n, c);
    return written;
}

bool config(void*, void*) {
    ++control.configs;
    return true;
}

std::int32_t setTrack(INPUT_HANDLE, std::int32_t type, std::int32_t index) {
    Inside inside;
    // The atomic increment gives each call its own slot. Calls after the 16th are still counted
    // but not recorded.
    int at = control.setTrackCount++;
    if (at < 16) {
        control.setTrackCalls[at][0] = type;
        control.setTrackCalls[at][1] = index;
    }
    // Index -1 asks for the number of tracks; any other index selects one and is echoed plus the
    // offset, so a nonzero offset answers with a different track than asked.
    if (index == -1) return type == INPUT_TRACK_VIDEO ? media.videoTracks : media.audioTracks;
    return index + media.trackAnswerOffset;
}

[[maybe_unused]] std::int32_t timeToFrame(INPUT_HANDLE, double time) {
    // Fixed at 1000 frames a second whatever media.rate says, and cut toward zero: 0.5 gives 500,
    // where 30 frames a second would give 15.
    return static_cast<std::int32_t>(time * 1000.0);
}

#ifdef TEST_PLUGIN_LONG_INFORMATION
// 65536 units without an end: one more than a text may have.
constexpr auto longInformation = [] {
    std::array<char16_t, 65536> text{};
    text.fill(u'x');
    return text;
}();
#endif

// The initialisers go by position, so each variant must put a nullptr in the place of what it
// removes, or the later entries would shift.
INPUT_PLUGIN_TABLE table = {
    TEST_PLUGIN_FLAGS,
    0,
#ifdef TEST_PLUGIN_NULL_NAME
    nullptr,
#else
    TEST_PLUGIN_NAME,
#endif
    u"Test picture (*.tpic)\0*.tpic\0",
#ifdef TEST_PLUGIN_LONG_INFORMATION
    longInformation.data(),
#else
    u"test input plugin 1.0",
#endif
    openFile,
    closeFile,
    infoGet,
#ifdef TEST_PLUGIN_NULL_READ_VIDEO
    nullptr,
#else
    readVideo,
#endif
    readAudio,
    config,
    setTrack,
#ifdef TEST_PLUGIN_NO_TIME_TO_FRAME
    nullptr,
#else
    timeToFrame,
#endif
};

} // namespace

extern "C" {

#ifdef TEST_PLUGIN_NO_EXPORT
// The library still loads, but a lookup of GetInputPluginTable finds nothing.
__attribute__((visibility("default"))) INPUT_PLUGIN_TABLE* GetSomeOtherTable() { return &table; }
#else
INPUT_PLUGIN_TABLE* GetInputPluginTable() {
#ifdef TEST_PLUGIN_FAULT_IN_TABLE
    crashWith<int>();
#endif
    return &table;
}
#endif

// The pointer refers to static storage of this library and is valid only while it stays loaded.
__attribute__((visibility("default"))) TestPlugin::Control* test_plugin_control() { return &control; }
}
