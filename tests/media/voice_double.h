#pragma once
// An audio engine whose voice only records what it is asked; the test says how many submitted
// blocks are still unfinished. For the audio output's bookkeeping and the player's feeding.
#include "media/xaudio2_service.h"
#include "platform/audio/source_voice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VoiceDouble {

using Media::XAudio2Service;

// Records what the service asks of its voice; the test says how many blocks are unfinished.
struct VoiceLog {
    int submitted = 0;
    int starts = 0;
    std::size_t unfinished = 0;
    float volume = -1;
    int flushes = 0;
    std::size_t listedAtFlush = 0;
    std::vector<std::uint32_t> rates;
    const XAudio2Service* service = nullptr;
};

class DoubleVoice : public Audio::SourceVoice {
public:
    explicit DoubleVoice(VoiceLog& log) : log_(log) {}
    void setSampleRate(std::uint32_t rate) override { log_.rates.push_back(rate); }
    void start() override { ++log_.starts; }
    void stop() override {}
    void setVolume(float volume) override { log_.volume = volume; }
    void flush() override {
        ++log_.flushes;
        log_.listedAtFlush = log_.service ? log_.service->getQueuedBufferCount() : 0;
        log_.unfinished = 0;
    }
    void submit(const float*, std::size_t) override {
        ++log_.unfinished;
        ++log_.submitted;
    }
    std::size_t queuedBuffers() override { return log_.unfinished; }

private:
    VoiceLog& log_;
};

class DoubleEngine : public Audio::AudioEngine {
public:
    explicit DoubleEngine(VoiceLog& log) : log_(log) {}
    void initialize() override { initialized_ = true; }
    bool isInitialized() const override { return initialized_; }
    std::unique_ptr<Audio::SourceVoice> createVoice(std::uint32_t rate) override {
        log_.rates.push_back(rate);
        return std::make_unique<DoubleVoice>(log_);
    }

private:
    VoiceLog& log_;
    bool initialized_ = false;
};

} // namespace VoiceDouble
