#pragma once
// What a test tells the test input plug-in and what the plug-in saw, shared by the plug-in and the
// tests (built by the same compiler). The plug-in exports `test_plugin_control`; a test reaches it
// with dlopen(path, RTLD_NOLOAD) on the library the program loaded. Each copy of the library
// under another name is loaded on its own and has its own control.
#include <atomic>
#include <cstdint>

namespace TestPlugin {

// Which call does something bad.
enum class Fault : int {
    none,
    nullInOpen, // a null dereference in func_open
    nullInClose,
    nullInReadVideo,
    throwInOpen, // a C++ exception leaves func_open
    divideInInfo, // an integer division by zero in func_info_get
};

// What func_info_get describes, and how the plug-in answers; copyable, so a test resets it.
struct Media {
    std::int32_t infoFlag = 3; // video and audio
    std::int32_t rate = 30;
    std::int32_t scale = 1;
    std::int32_t frameNum = 10;
    std::int32_t width = 8;
    std::int32_t height = 6;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint16_t audioTag = 1;
    std::uint16_t channels = 2;
    std::uint16_t bits = 16;
    std::uint32_t sampleRate = 48000;
    std::int32_t sampleNum = 48000 * 2;
    bool infoAnswer = true;
    // Multi-track: the track counts, and what selecting a track answers (the index asked + offset).
    std::int32_t videoTracks = 1;
    std::int32_t audioTracks = 1;
    std::int32_t trackAnswerOffset = 0;
    // Frame rows written by func_read_video; -1 for all.
    std::int32_t rowsWritten = -1;
    Fault fault = Fault::none;
};

struct Control {
    Media media;

    // What the plug-in saw.
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> configs{0};
    std::int32_t setTrackCalls[16][2] = {}; // type, index
    std::atomic<int> setTrackCount{0};
    std::int32_t lastAudioStart = -1;
    std::int32_t lastAudioLength = -1;
    // Calls running inside the plug-in right now, and the most seen at once.
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    // Called inside every frame read (kind 1) and audio read (kind 2) when set.
    void (*duringRead)(int kind) = nullptr;
};

// A frame pixel's components: frame number, x, y and 7, in the component size of the layout.
inline std::uint32_t component(int index, int frame, int x, int y) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(frame), static_cast<std::uint32_t>(x),
                                    static_cast<std::uint32_t>(y), 7};
    return values[index];
}

// The tone: a sample of one channel at a sample position.
inline std::int16_t toneSample(std::int64_t position, int channel) {
    return static_cast<std::int16_t>((channel == 0 ? 1000 : -1000) + position % 100);
}

} // namespace TestPlugin

extern "C" using TestPluginControlFunction = TestPlugin::Control * (*)();
