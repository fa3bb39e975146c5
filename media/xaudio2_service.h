#pragma once
// The preview's audio output: one voice that plays interleaved float stereo at the scene's rate,
// and the list of blocks handed to it and not yet finished (oldest first), which keeps every
// block allocated while the voice may still read it. The movie player drives it from its timer on
// the main thread; every call is made there. The program entry creates it empty; the sound system
// is first touched by createPlayer, and while it is not up every createPlayer tries again.
#include "foundation/aligned_buffer.h"
#include "platform/audio/source_voice.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Media {

class XAudio2Service {
public:
    // Over SDL's audio (the driver that SDL_AUDIODRIVER names), or over the given engine.
    XAudio2Service();
    explicit XAudio2Service(std::unique_ptr<Audio::AudioEngine> engine);
    // stop, clearBuffer, then the voice and the engine go.
    ~XAudio2Service();
    XAudio2Service(const XAudio2Service&) = delete;
    XAudio2Service& operator=(const XAudio2Service&) = delete;

    static XAudio2Service& acquire();
    static void release();
    static XAudio2Service& get();
    static bool exists();

    // Makes the voice ready for the rate (a ready voice only changes its rate). Failures are logged
    // ("audio player initialize failed.") and swallowed: playback then runs without sound.
    void createPlayer(std::uint32_t sampleRate);
    // stop, clearBuffer, then the voice goes (the engine stays).
    void releasePlayer();
    // Start and stop the voice; each logs once per change of state, nothing without a voice.
    void play();
    void stop();
    // Percent, clamped to 0..100; nothing without a voice.
    void setVolume(int volume);
    // Forgets the voice's queue, then frees every listed block: total 0, list empty.
    void clearBuffer();
    // Frees the oldest blocks beyond those the voice still has queued.
    void releaseFinishedBuffers();
    // Appends a block to the list (no voice involved) and answers it.
    System::AlignedBuffer& pushBuffer(std::unique_ptr<System::AlignedBuffer> block);
    // Lists the block and hands it to the voice; without a voice it is dropped.
    void submitBuffer(std::unique_ptr<System::AlignedBuffer> block);

    // The voice's state as the player reads it.
    bool hasVoice() const { return voice_ != nullptr; }
    bool isPlaying() const { return playing_; }
    std::size_t getQueuedBufferCount() const { return blocks_.size(); }
    std::uint32_t getQueuedByteTotal() const { return queuedBytes_; }
    // Blocks the voice has not finished (0 without a voice).
    std::size_t getVoiceQueuedBuffers() const { return voice_ ? voice_->queuedBuffers() : 0; }
    std::uint32_t getSampleRate() const { return sampleRate_; }
    Audio::SourceVoice* voice() const { return voice_.get(); }

    // The player feeds while fewer blocks and bytes than these are queued (10 s of 48 kHz stereo).
    static constexpr std::size_t maxQueuedBuffers = 64;
    static constexpr std::uint32_t maxQueuedBytes = 3840000;

private:
    std::deque<std::unique_ptr<System::AlignedBuffer>> blocks_;
    std::uint32_t queuedBytes_ = 0;
    bool playing_ = false;
    std::unique_ptr<Audio::AudioEngine> engine_;
    std::unique_ptr<Audio::SourceVoice> voice_;
    std::uint32_t sampleRate_ = 0;
};

} // namespace Media
