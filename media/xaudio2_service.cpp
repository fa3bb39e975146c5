/*
 * Keeps one voice supplied with float audio and owns the blocks it reads. createPlayer comes
 * first, because submitBuffer drops its block while there is no voice. Each submit frees what the
 * voice has finished, stores the new block at the back and gives the voice a pointer into it, so
 * `blocks_` has to follow the order of submission.
 */
#include "media/xaudio2_service.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/service.h"
#include "platform/audio/sdl_voice.h"

#include <algorithm>

namespace Media {
namespace {

using Instance = System::Service<XAudio2Service>;

} // namespace

XAudio2Service::XAudio2Service() : XAudio2Service(std::make_unique<Audio::SdlAudioEngine>()) {}

XAudio2Service::XAudio2Service(std::unique_ptr<Audio::AudioEngine> engine) : engine_(std::move(engine)) {}

XAudio2Service::~XAudio2Service() {
    try {
        releasePlayer();
    } catch (...) {
        // Going down: the voice and the blocks go below either way.
    }
    voice_.reset();
    engine_.reset();
}

XAudio2Service& XAudio2Service::acquire() { return Instance::acquire(); }
void XAudio2Service::release() { Instance::release(); }
XAudio2Service& XAudio2Service::get() { return Instance::get(); }
bool XAudio2Service::exists() { return Instance::exists(); }

void XAudio2Service::createPlayer(std::uint32_t sampleRate) {
    try {
        if (!engine_->isInitialized()) engine_->initialize();
        if (voice_) {
            if (sampleRate != sampleRate_) {
                voice_->setSampleRate(sampleRate);
                sampleRate_ = sampleRate;
            }
            return;
        }
        voice_ = engine_->createVoice(sampleRate);
        sampleRate_ = sampleRate;
    } catch (...) {
        System::Log::warn("Media::XAudio2Service::createPlayer", "audio player initialize failed.");
        // Frees the queued blocks too, so a failed rate change leaves no voice and the next call
        // starts again with createVoice.
        releasePlayer();
    }
}

void XAudio2Service::releasePlayer() {
    // Must run while the voice still exists: without one it returns early, `playing_` would stay
    // true and play would ignore the next voice.
    stop();
    clearBuffer();
    voice_.reset();
}

void XAudio2Service::play() {
    if (!voice_ || playing_) return;
    playing_ = true;
    System::Log::info("Media::XAudio2Service::play", "start audio player");
    voice_->start();
}

void XAudio2Service::stop() {
    if (!voice_ || !playing_) return;
    playing_ = false;
    System::Log::info("Media::XAudio2Service::stop", "stop audio player");
    voice_->stop();
}

void XAudio2Service::setVolume(int volume) {
    if (!voice_) return;
    voice_->setVolume(static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f);
}

void XAudio2Service::clearBuffer() {
    // The voice lets go of every block before any is freed: its thread may be reading one.
    if (voice_) voice_->flush();
    blocks_.clear();
    blocks_.shrink_to_fit();
    queuedBytes_ = 0;
}

void XAudio2Service::releaseFinishedBuffers() {
    const std::size_t unfinished = getVoiceQueuedBuffers();
    // With 5 blocks listed and 2 unfinished, the 3 oldest go; without a voice the count is 0 and
    // the whole list goes.
    while (blocks_.size() > unfinished) {
        queuedBytes_ -= blocks_.front()->size();
        blocks_.pop_front();
    }
}

System::AlignedBuffer& XAudio2Service::pushBuffer(std::unique_ptr<System::AlignedBuffer> block) {
    // Read before the move, which leaves `block` null.
    queuedBytes_ += block->size();
    blocks_.push_back(std::move(block));
    return *blocks_.back();
}

void XAudio2Service::submitBuffer(std::unique_ptr<System::AlignedBuffer> block) {
    if (!voice_) return;
    // Has to precede pushBuffer: with 3 blocks listed and 3 queued, a fourth listed first would
    // make the oldest look finished and free it while the voice may be reading it.
    releaseFinishedBuffers();
    auto& stored = pushBuffer(std::move(block));
    voice_->submit(reinterpret_cast<const float*>(stored.data()), stored.size());
}

} // namespace Media
