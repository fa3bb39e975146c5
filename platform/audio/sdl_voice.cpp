/*
 * Plays queued blocks of float samples through an SDL device that pulls them by callback.
 * Submitted blocks wait in a ring; SDL's audio thread enters through the callback and copies them
 * out, scaled by the volume, dropping a block once it is used up. The ring and its positions
 * change under the device lock, while the volume is atomic and needs none. The engine has to be
 * initialized before a voice is made, since SDL opens devices only on a running audio subsystem.
 */
#include "platform/audio/sdl_voice.h"

#include "foundation/exception.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace Audio {
namespace {

// The device lock for one scope; SDL holds the same lock around the callback.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
        // An id of 0 means that no device is open. No callback can run then, so the queue may be
        // touched without a lock.
        if (device_) SDL_LockAudioDevice(device_);
    }
    ~DeviceLock() {
        if (device_) SDL_UnlockAudioDevice(device_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

System::Exception sdlFailure(const char* call, const char* place) {
    // Call this right after the failure, as a further SDL call may replace the error text.
    return System::buildLibraryErrorException(call, place, -1, SDL_GetError());
}

} // namespace

SdlAudioEngine::~SdlAudioEngine() {
    if (initialized_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioEngine::initialize() {
    if (initialized_) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw sdlFailure("SDL_InitSubSystem", "Audio::SdlAudioEngine::initialize");
    initialized_ = true;
}

std::unique_ptr<SourceVoice> SdlAudioEngine::createVoice(std::uint32_t rate) {
    return std::make_unique<SdlVoice>(rate);
}

SdlVoice::SdlVoice(std::uint32_t rate) { open(rate); }

SdlVoice::~SdlVoice() { close(); }

void SdlVoice::open(std::uint32_t rate) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // Counted in frames: 1024 stereo frames make a callback of 2048 floats, or 8192 bytes.
    want.samples = 1024;
    want.callback = &SdlVoice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the hardware takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) throw sdlFailure("SDL_OpenAudioDevice", "Audio::SdlVoice::open");
    // Reached only after a successful open. On a throw device_ stays 0, and the queue calls still
    // work.
    device_ = device;
    rate_ = rate;
    ++openCount_;
    // SDL opens a device paused, so a voice that was playing has to be resumed after a reopen.
    if (playing_) SDL_PauseAudioDevice(device_, 0);
}

void SdlVoice::close() {
    if (!device_) return;
    // Waits for a running callback; afterwards nothing reads the queue.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlVoice::setSampleRate(std::uint32_t rate) {
    // Testing the device as well lets a call at the same rate try again after a failed open left
    // none.
    if (rate == rate_ && device_) return;
    close();
    open(rate);
}

void SdlVoice::start() {
    playing_ = true;
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlVoice::stop() {
    playing_ = false;
    if (device_) SDL_PauseAudioDevice(device_, 1);
}

void SdlVoice::setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }

void SdlVoice::flush() {
    DeviceLock lock(device_);
    head_ = 0;
    queued_ = 0;
    position_ = 0;
}

void SdlVoice::submit(const float* frames, std::size_t bytes) {
    DeviceLock lock(device_);
    // Also true for the empty ring at the start. Blocks are copied oldest first: with 16 of them
    // and head_ at 5, slots 5 to 15 come first, then 0 to 4.
    if (queued_ == ring_.size()) {
        std::vector<Pending> grown;
        grown.reserve(std::max<std::size_t>(16, ring_.size() * 2));
        for (std::size_t i = 0; i < queued_; ++i) grown.push_back(ring_[(head_ + i) % ring_.size()]);
        // Turns the reserved room into real slots, which the modulo indexing counts through
        // size().
        grown.resize(grown.capacity());
        ring_.swap(grown);
        head_ = 0;
    }
    ring_[(head_ + queued_) % ring_.size()] = {frames, bytes / sizeof(float)};
    ++queued_;
}

std::size_t SdlVoice::queuedBuffers() {
    DeviceLock lock(device_);
    return queued_;
}

void SdlVoice::callback(void* self, std::uint8_t* stream, int length) {
    static_cast<SdlVoice*>(self)->fill(reinterpret_cast<float*>(stream),
                                       static_cast<std::size_t>(std::max(length, 0)) / sizeof(float));
}

void SdlVoice::fill(float* out, std::size_t count) noexcept {
    const float volume = volume_.load(std::memory_order_relaxed);
    std::size_t written = 0;
    while (written < count && queued_ > 0) {
        const Pending& block = ring_[head_];
        // With 2048 floats wanted and blocks of 3000, the first call stops at position 2048; the
        // next takes the remaining 952 and then 1096 of the following block.
        const std::size_t run = std::min(count - written, block.count - position_);
        const float* from = block.samples + position_;
        for (std::size_t i = 0; i < run; ++i) out[written + i] = from[i] * volume;
        written += run;
        position_ += run;
        // A block without samples ends here too, so it cannot stall the loop.
        if (position_ >= block.count) {
            head_ = (head_ + 1) % ring_.size();
            --queued_;
            position_ = 0;
        }
    }
    if (written < count) std::memset(out + written, 0, (count - written) * sizeof(float));
}

} // namespace Audio
