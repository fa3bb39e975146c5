#pragma once
// The audio output as the player sees it: one engine that makes voices, and one voice that plays
// interleaved 32-bit float stereo blocks in the order they were submitted, reading each block in
// place until it reports it finished. The SDL implementation is sdl_voice.h; tests give doubles.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Audio {

class SourceVoice {
public:
    virtual ~SourceVoice() = default;

    // The rate of the frames submitted from now on; blocks still queued keep their place.
    virtual void setSampleRate(std::uint32_t rate) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // A factor applied to every sample as it is played, 0.0 to 1.0.
    virtual void setVolume(float volume) = 0;
    // Forgets every queued block at once: once it returns, no block is read any more.
    virtual void flush() = 0;
    // Queues a block; the memory must stay valid until the voice reports it finished (or until
    // flush returns).
    virtual void submit(const float* frames, std::size_t bytes) = 0;
    // Blocks submitted and not finished.
    virtual std::size_t queuedBuffers() = 0;
};

class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    // Brings the audio system up; raises, naming the failing call, and may be tried again later.
    virtual void initialize() = 0;
    virtual bool isInitialized() const = 0;
    // A stopped voice at the rate, at volume 1.0; raises naming the failing call.
    virtual std::unique_ptr<SourceVoice> createVoice(std::uint32_t rate) = 0;
};

} // namespace Audio
