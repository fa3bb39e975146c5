#pragma once
// The audio output over SDL2: the engine is SDL's audio subsystem (brought up at the first voice,
// so that a program that never plays never touches the sound system), a voice is one SDL device
// in callback mode. The callback reads the queued blocks in place on SDL's audio thread, applies
// the volume and fills silence when nothing is queued; everything it reads is guarded by the
// device lock, which SDL holds around the callback.
#include "platform/audio/source_voice.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Audio {

class SdlAudioEngine : public AudioEngine {
public:
    SdlAudioEngine() = default;
    // Quits the subsystem if this engine brought it up.
    ~SdlAudioEngine() override;
    SdlAudioEngine(const SdlAudioEngine&) = delete;
    SdlAudioEngine& operator=(const SdlAudioEngine&) = delete;

    // SDL_InitSubSystem for audio with the driver SDL_AUDIODRIVER names.
    void initialize() override;
    bool isInitialized() const override { return initialized_; }
    std::unique_ptr<SourceVoice> createVoice(std::uint32_t rate) override;

private:
    bool initialized_ = false;
};

class SdlVoice : public SourceVoice {
public:
    // Opens the device at the rate, paused; raises "SDL_OpenAudioDevice" with SDL's text.
    explicit SdlVoice(std::uint32_t rate);
    ~SdlVoice() override;
    SdlVoice(const SdlVoice&) = delete;
    SdlVoice& operator=(const SdlVoice&) = delete;

    // An SDL device cannot change its rate: the device is closed and opened again at the new
    // rate, keeping the queue and the play state.
    void setSampleRate(std::uint32_t rate) override;
    void start() override;
    void stop() override;
    void setVolume(float volume) override;
    void flush() override;
    void submit(const float* frames, std::size_t bytes) override;
    std::size_t queuedBuffers() override;

    std::uint32_t sampleRate() const { return rate_; }
    // Devices opened by this voice, the first included.
    int openCount() const { return openCount_; }

private:
    struct Pending {
        const float* samples;
        std::size_t count; // floats
    };
    static void callback(void* self, std::uint8_t* stream, int length);
    void fill(float* out, std::size_t count) noexcept;
    void open(std::uint32_t rate);
    void close();

    std::uint32_t device_ = 0;
    std::uint32_t rate_ = 0;
    int openCount_ = 0;
    bool playing_ = false;
    std::atomic<float> volume_{1.0f};
    // Under the device lock: a ring of the queued blocks, oldest at head_, and the read position in
    // the oldest. The ring grows only on the main thread, so the callback never allocates or frees.
    std::vector<Pending> ring_;
    std::size_t head_ = 0;
    std::size_t queued_ = 0;
    std::size_t position_ = 0;
};

} // namespace Audio
