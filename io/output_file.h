#pragma once
// One file output job: the path, the frames and audio samples to write, the flags that the window
// and the writer exchange (abort, completion notice), the progress counters, and the way a writer
// obtains rendered frames and audio: the output service's two caches, which ask the render
// workers for output requests and load a few items ahead. Every saver derives its job from this
// class and writes the file in save(). The job is made on the main thread; save() and the
// get calls run on the worker "OutputFileWorker".
#include "foundation/preload_cache.h"
#include "io/output_source.h"
#include "media/audio_buffer.h"
#include "media/dxgi_format.h"
#include "media/image_buffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Plugin {

class OutputService;

// A rendered frame is kept per pixel format and conversion, so that a writer asking one frame in
// two forms gets each form.
struct OutputFrameKey {
    int frame = 0;
    Media::DxgiFormat format = Media::DxgiFormat::Unknown;
    int flag = 0; // 1: 8-bit colour with straight alpha
    bool operator==(const OutputFrameKey&) const = default;
};
struct OutputFrameKeyHash {
    std::size_t operator()(const OutputFrameKey& key) const {
        return std::hash<std::uint64_t>()(std::uint64_t(std::uint32_t(key.frame)) << 32 ^
                                          std::uint64_t(Media::toNumber(key.format)) << 1 ^ std::uint64_t(key.flag));
    }
};
// A frame's audio block per sample format (WAVE format tag).
struct OutputAudioKey {
    int frame = 0;
    int tag = 0;
    bool operator==(const OutputAudioKey&) const = default;
};
struct OutputAudioKeyHash {
    std::size_t operator()(const OutputAudioKey& key) const {
        return std::hash<std::uint64_t>()(std::uint64_t(std::uint32_t(key.frame)) << 32 ^ std::uint32_t(key.tag));
    }
};

// Every entry weighs 1, so a cache's limit is its number of entries.
using OutputFrameCache = System::PreLoadCache<OutputFrameKey, Media::ImageBuffer, OutputFrameKeyHash>;
using OutputAudioCache = System::PreLoadCache<OutputAudioKey, Media::RawAudioBuffer, OutputAudioKeyHash>;

class OutputFile {
public:
    // Written by the writer's thread, read by the main thread's progress display.
    struct Progress {
        std::atomic<int> done{0};
        std::atomic<int> total{0};
        std::atomic<std::int64_t> startTick{0}; // monotonic milliseconds, set when the job starts
    };

    // Reads the current scene through the service's source, empties the service's caches and
    // sets the range to write: the scene's frame range when it has one, else every frame.
    OutputFile(OutputService& service, std::string path, bool notifyFlag);
    virtual ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the file; false when it was not written (an abort, or a failure the writer reported).
    virtual bool save() = 0;

    // How many entries a cache keeps; below 2 (negative included) keeps 1. Evicts at once.
    void setVideoPreload(int count);
    void setAudioPreload(int count);

    // The frame (clamped into the scene) in the pixel format, 8-bit colour with straight alpha
    // for flag 1; the frames up to preload / 2 ahead are asked for as well. Empty when the frame
    // could not be rendered or converted.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int frame, Media::DxgiFormat format, int flag);
    // The frame's audio as interleaved stereo: 16-bit integers for tag 1, 32-bit float otherwise.
    std::shared_ptr<Media::RawAudioBuffer> getAudioBlock(int frame, int tag);
    // Fills the target with `count` samples from `first` on, put together from the frames'
    // blocks; its sample count says how many came (fewer at the end of the scene or after a
    // block that did not come). A negative first sample delivers none.
    void getAudioSamples(Media::RawAudioBuffer& target, std::int64_t first, int count, int tag);

    // Main thread: the progress text in the footer with the busy text "ファイル出力中".
    void updateProgress();
    // "%3.2f%% (%d/%d)", and once 15 seconds and 15 frames have passed the remaining time and
    // the speed behind it; at most 512 characters.
    static std::string formatProgress(int done, int total, std::int64_t elapsedMs);

    // The first sample of the frame's audio block.
    std::int64_t frameAudioStart(std::int64_t frame) const;

    const std::string path;
    int startFrame = 0;
    int frameCount = 0;
    std::int64_t audioStart = 0;
    std::int64_t audioCount = 0;
    // Set by the main thread once the user confirms the abort; never cleared during a job.
    std::atomic<bool> abortFlag{false};
    const bool notifyFlag;
    Progress progress;
    // The scene as it was when the job was made; the window takes no edits while a job runs.
    const OutputScene scene;
    const int lastFrame;
    int videoPreload = 1;
    int audioPreload = 1;

private:
    OutputService& service_;
    int lastLoadedFrame_ = -2; // the frame cache's loader thread only
    OutputFrameCache& frameCache_;
    OutputAudioCache& audioCache_;
};

} // namespace Plugin
