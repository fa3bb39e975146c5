/*
 * Plays the current scene against a clock derived from a steady counter. start sets the clock a
 * little before the first frame and registers a timer; each tick requests frames and blocks from
 * the workers, shows the pictures that are due and feeds the audio voice. The workers' results
 * come in through onVideoFrame and onAudioBlock and wait in two queues, each under its own mutex.
 * The level meter has a third mutex, which is taken inside the audio one and never the other way
 * round. stop undoes all this and settles the cursor.
 */
#include "render/movie_player.h"

#include "foundation/aligned_buffer.h"
#include "foundation/event_service.h"
#include "media/audio_buffer.h"
#include "media/render_buffer.h"
#include "media/xaudio2_service.h"
#include "model/edit_section.h"
#include "model/scene.h"
#include "render/render_worker_base.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace Render {
namespace {

// An upper bound rather than a usual delay: trySnapClock ends the wait as soon as enough is
// prepared.
constexpr double fillWait = 600.0; // seconds the clock starts early while the buffer fills
constexpr double startWait = 0.333;
constexpr double earlyWindow = 0.016; // a frame this close is waited for by spinning
constexpr double endMargin = 0.05;
constexpr int requestsPerTick = 4;
constexpr int framesPerTick = 4;
constexpr std::uint32_t tickMilliseconds = 12;
constexpr float silentDb = -60.0f;
constexpr int stillClockReads = 1000;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

float clampDb(double db) { return static_cast<float>(std::clamp(db, -60.0, 60.0)); }

} // namespace

MoviePlayer::MoviePlayer(Edit::SectionOwner& sections, Media::XAudio2Service& audio, System::IniFile& mainIni,
                         PlaybackWorkers& workers, PlayerSeams seams)
    : sections_(sections),
      audio_(audio),
      workers_(workers),
      seams_(std::move(seams)),
      self_(std::make_shared<MoviePlayer*>(this)) {
    if (!seams_.counter) seams_.counter = steadySeconds;
    config.addInt("Volume", volume, 100);
    config.addInt("BufferTime", bufferTime, 500);
    config.addInt("VisibleLevelMeter", visibleLevelMeter, 1);
    config.addInt("LevelMeterOnlyPlayback", levelMeterOnlyPlayback, 0);
    config.addInt("LevelMeterThresholdRed", levelMeterThresholdRed, -3);
    config.addInt("LevelMeterThresholdYellow", levelMeterThresholdYellow, -20);
    config.attach(mainIni);
    for (auto& meter : meters_) meter.falling = meter.held = silentDb;
    // The listeners hold a weak pointer, so one raised after the destructor has reset self_ does
    // nothing instead of reaching a dead player.
    std::weak_ptr<MoviePlayer*> weak = self_;
    const auto stopOn = [weak] {
        if (auto self = weak.lock()) (*self)->stop(false);
    };
    if (auto* events = sections_.eventService) {
        events->objectListeners.add([stopOn](const Event::EventService::ObjectHandle&) { stopOn(); });
        events->sceneListeners.add([stopOn](int) { stopOn(); });
    }
    sections_.sectionSeams.stopPlayback = stopOn;
}

MoviePlayer::~MoviePlayer() {
    sections_.sectionSeams.stopPlayback = {};
    try {
        stop(false);
    } catch (...) {
        // Going down: the queues go with the player.
    }
    self_.reset();
}

void MoviePlayer::setSeams(PlayerSeams seams) {
    seams_ = std::move(seams);
    if (!seams_.counter) seams_.counter = steadySeconds;
}

// The rate is divided by the scale to get frames per second: at 30000 / 1001, frame 90 is due at
// 90 * 1001 / 30000 = 3.003 seconds.
double MoviePlayer::frameTime(int frame) const { return static_cast<double>(frame) * scale_ / rate_; }

double MoviePlayer::clock() const { return seams_.counter() - startCount_.load(); }

// startCount_ is the counter reading at which the clock shows zero, so setting the clock moves
// only that origin. It may lie in the future, which makes the clock negative.
void MoviePlayer::setClock(double reading) { startCount_.store(seams_.counter() - reading); }

void MoviePlayer::start(bool fillBuffer) {
    auto scene = sections_.getCurrentScene();
    if (!scene || scene->playing) return;
    scene_ = scene;
    rate_ = scene->getRate();
    scale_ = scene->getScale();
    startFrame_ = scene->cursorFrame;
    lastFrame_ = scene->getLastFrame();
    {
        // Both queues restart together, so no step sees the new video position beside old audio
        // blocks.
        std::scoped_lock lock(videoMutex_, audioMutex_);
        nextVideoFrame_ = nextAudioFrame_ = startFrame_;
        frames_.clear();
        blocks_.clear();
    }
    startTime_ = frameTime(startFrame_);
    endTime_ = frameTime(lastFrame_);
    audioStartTime_ = startTime_;

    const double ahead = std::max(bufferTime, 0) / 1000.0;
    const double framesPerSecond = static_cast<double>(rate_) / scale_;
    // With 500 ms at 30 frames per second this is 15 frames. Audio is buffered for at least one
    // second, hence 30 blocks, and neither length goes below 2.
    videoBufferLength_ = std::max(2L, std::lround(ahead * framesPerSecond));
    audioBufferLength_ = std::max(2L, std::lround(std::max(ahead, 1.0) * framesPerSecond));

    prepareLevelMeter();
    audio_.createPlayer(static_cast<std::uint32_t>(std::max(scene->audioRate, 0)));
    audio_.setVolume(volume);
    audioStarted_ = false;

    // From frame 0 the clock starts at -600 when filling and at -0.333 otherwise; frames become
    // due once it nears zero.
    setClock(startTime_ - (fillBuffer ? fillWait : startWait));
    workers_.setPlaybackPosition(0);
    timer_.setInterval(tickMilliseconds);
    if (seams_.registerTimer) seams_.registerTimer(timer_, [this] { tick(); });

    scene->playFrame = startFrame_;
    // Set after the clock, buffers and voice are ready. A tick that comes earlier finds playing_
    // false and returns.
    scene->playing = true;
    playing_ = true;
    if (auto* events = sections_.eventService) events->playingListeners.raise(true);
    if (seams_.refreshCursor) seams_.refreshCursor();
}

void MoviePlayer::stop(bool returnToStart) {
    auto scene = scene_;
    // A repeated call, such as one from a listener raised during stopping, ends here.
    if (!scene || !scene->playing) return;
    // The flags fall before the teardown, so that ticks and worker results arriving from now on
    // are turned away at their first line.
    scene->playing = false;
    playing_ = false;

    if (seams_.unregisterTimer) seams_.unregisterTimer(timer_);
    timer_.clear();
    audio_.stop();
    workers_.cancelVideo();
    workers_.cancelAudio();
    {
        std::lock_guard lock(videoMutex_);
        frames_.clear();
    }
    {
        std::lock_guard lock(audioMutex_);
        blocks_.clear();
        resetLevelMeter();
    }
    audio_.clearBuffer();
    audioStarted_ = false;

    auto* events = sections_.eventService;
    if (events) events->playingListeners.raise(false);
    // The cursor has stayed at the start during playback, so keeping it returns there; otherwise
    // it moves to the last frame played. The inner maximum keeps the range valid when the last
    // frame is negative.
    const int cursor =
        std::clamp(returnToStart ? scene->cursorFrame : scene->playFrame.load(), 0, std::max(scene->getLastFrame(), 0));
    scene->cursorFrame = cursor;
    if (events) events->frameListeners.raise(cursor);
    if (seams_.refreshCursor) seams_.refreshCursor();
}

void MoviePlayer::runCommand(PlayerCommand command) {
    // While playing, PlayPause stops at the current frame and the other commands go back to the
    // start; while stopped, only PlayFilled waits for a full buffer.
    if (isPlaying())
        stop(command != PlayerCommand::PlayPause);
    else
        start(command == PlayerCommand::PlayFilled);
}

void MoviePlayer::tick() {
    if (!playing_) return;
    videoStep();
    audioStep();
    // playing_ is tested again because a listener called from videoStep may have stopped playback.
    if (playing_ && clock() > endTime_ + endMargin) {
        scene_->playFrame = lastFrame_;
        stop(false);
    }
}

void MoviePlayer::trySnapClock() {
    // Moves the clock only forward to the start, and not while a worker is still busy; once
    // playback has passed the start it has no effect.
    if (clock() < startTime_ && workers_.idle()) setClock(startTime_);
}

void MoviePlayer::videoStep() {
    {
        std::lock_guard lock(videoMutex_);
        // A scene shorter than the buffer never fills it, so having requested the last frame
        // counts as filled.
        if (nextVideoFrame_ > lastFrame_) {
            trySnapClock();
        } else {
            if (static_cast<int>(frames_.size()) >= videoBufferLength_) trySnapClock();
            // Frames still queued at the workers count as present: with a length of 15, 9 ready
            // and 4 queued, 2 are wanted. A negative result requests nothing.
            const int wanted = videoBufferLength_ - static_cast<int>(frames_.size()) - workers_.queuedVideo();
            for (int i = 0; i < std::min(wanted, requestsPerTick) && nextVideoFrame_ <= lastFrame_; ++i)
                workers_.requestVideo(nextVideoFrame_++);
        }
    }
    for (int shown = 0; shown < framesPerTick; ++shown) {
        // Locked anew for each frame, since the lock is given up before the listeners run.
        std::unique_lock lock(videoMutex_);
        if (frames_.empty()) return;
        const PreparedFrame& front = frames_.front();
        const double due = frameTime(front.frame);
        double now = clock();
        // At 30 frames per second frame 60 is due at 2.000: at 1.980 it is left for a later tick,
        // at 1.990 it is waited for, and at 2.040, past frame 61's time of 2.033, it is skipped if
        // another is ready.
        if (due - now > earlyWindow) return;
        if (due > now) {
            // A clock that stands still (a test's) would hold the spin for ever.
            for (int still = 0; now < due && still < stillClockReads; _mm_pause()) {
                const double next = clock();
                still = next == now ? still + 1 : 0;
                now = next;
            }
        } else if (now > frameTime(front.frame + 1) && frames_.size() > 1) {
            // Late and a later frame is ready: skipped, never shown.
            scene_->playFrame = front.frame;
            frames_.pop_front();
            continue;
        }
        scene_->playFrame = front.frame;
        // Held apart from the queue, so the last picture can still be fetched after stop has
        // cleared the frames.
        shown_ = front.holder;
        // Copied because front refers into the queue and dies with the pop.
        const int frame = front.frame;
        frames_.pop_front();
        // The listeners read the shown frame (getShownFrame takes this lock), so they run after it.
        lock.unlock();
        if (auto* events = sections_.eventService)
            events->renderListeners.raise(static_cast<int>(RenderTaskType::Playback), frame);
        // A listener may have called stop, which has already cleared the queue.
        if (!playing_) return;
    }
}

void MoviePlayer::audioStep() {
    if (audioStarted_ && (!audio_.hasVoice() || audio_.getVoiceQueuedBuffers() == 0)) {
        // The audio ran dry: it starts again one second from now, in step with the clock, while the
        // video goes on.
        audio_.stop();
        audio_.clearBuffer();
        audioStarted_ = false;
        workers_.cancelAudio();
        std::lock_guard lock(audioMutex_);
        blocks_.clear();
        audioStartTime_ = clock() + 1.0;
        // The blocks of the coming second are left out: with the clock at 4.0 and 30 frames per
        // second, audio resumes at 5.0 with block 150.
        nextAudioFrame_ = static_cast<int>(std::lround(audioStartTime_ * rate_ / scale_));
        resetLevelMeter();
    }
    {
        std::lock_guard lock(audioMutex_);
        if (nextAudioFrame_ <= lastFrame_) {
            const int wanted = audioBufferLength_ - static_cast<int>(blocks_.size()) - workers_.queuedAudio();
            for (int i = 0; i < std::min(wanted, requestsPerTick) && nextAudioFrame_ <= lastFrame_; ++i)
                workers_.requestAudio(nextAudioFrame_++);
        }
    }
    if (!audioStarted_ && clock() >= audioStartTime_) {
        audio_.play();
        // Taken from the voice itself, so a play that did not take hold is tried again at the next
        // tick.
        audioStarted_ = audio_.isPlaying();
    }
    std::lock_guard lock(audioMutex_);
    // Not tied to audioStarted_, so that blocks are already queued at the voice when it starts.
    while (!blocks_.empty() && audio_.hasVoice()) {
        audio_.releaseFinishedBuffers();
        // At either limit the remaining blocks stay here in order until a later tick.
        if (audio_.getQueuedBufferCount() >= Media::XAudio2Service::maxQueuedBuffers ||
            audio_.getQueuedByteTotal() >= Media::XAudio2Service::maxQueuedBytes)
            break;
        audio_.submitBuffer(std::move(blocks_.front().samples));
        blocks_.pop_front();
    }
}

void MoviePlayer::onVideoFrame(int frame, const std::function<void(Media::CpuImageHolder&)>& fill) {
    if (!playing_) return;
    std::lock_guard lock(videoMutex_);
    const int current = static_cast<int>(std::lround(clock() * rate_ / scale_));
    workers_.setPlaybackPosition(current);
    // With the clock at frame 50, frame 48 is dropped and 49 kept. When nothing else is ready even
    // a late frame is kept, so that the picture still moves.
    if (frame + 1 < current && !frames_.empty()) return;
    auto holder = std::make_shared<Media::CpuImageHolder>();
    if (fill) fill(*holder);
    // The queue is not sorted: videoStep takes the front as the next frame, so frames have to
    // arrive in rising order.
    frames_.push_back({frame, std::move(holder)});
}

void MoviePlayer::onAudioBlock(int frame, const Media::AudioBuffer& block) {
    if (!playing_) return;
    // Done before the audio lock is taken, so measuring a block does not hold up audioStep.
    updateLevelMeter(frame, block);
    const int count = std::max(block.getSampleCount(), 0);
    auto samples = std::make_unique<System::AlignedBuffer>();
    // Two interleaved channels of floats: 801 samples take 801 * 2 * 4 = 6408 bytes, which the
    // next line rounds up to 6432, a multiple of 32.
    const auto bytes = static_cast<std::uint32_t>(count) * 2 * sizeof(float);
    samples->allocMemory((bytes + 31u) & ~31u);
    samples->allocMemory(bytes);
    auto* out = reinterpret_cast<float*>(samples->data());
    const float* left = block.getChannelBuffer(0);
    const float* right = block.getChannelBuffer(1);
    for (int i = 0; i < count; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    std::lock_guard lock(audioMutex_);
    blocks_.push_back({frame, std::move(samples)});
}

void MoviePlayer::prepareLevelMeter() {
    std::lock_guard lock(meterMutex_);
    const long fps = std::max(1L, std::lround(static_cast<double>(rate_) / scale_));
    // At 30 frames per second a peak is held for 90 frames (3 seconds), the average spans 12
    // blocks (0.4 seconds) and the falling peak drops 2 dB a block, thus 60 dB in a second.
    const int hold = std::max(1, static_cast<int>(std::lround(rate_ * 3.0 / scale_)));
    const auto window = static_cast<std::size_t>(std::max(1L, std::lround(rate_ * 0.4 / scale_)));
    for (auto& meter : meters_) {
        meter.holdLength = hold;
        meter.fallStep = 60.0f / static_cast<float>(fps);
        meter.falling = meter.held = silentDb;
        meter.heldFrame = 0;
        meter.ring = 0;
        meter.window.resize(window, 0.0f);
    }
}

void MoviePlayer::resetLevelMeter() {
    std::lock_guard lock(meterMutex_);
    // Entries of blocks that will no longer be heard must not reach the display.
    levelEntries_.clear();
    for (auto& meter : meters_) {
        meter.falling = meter.held = silentDb;
        meter.heldFrame = 0;
        meter.ring = 0;
    }
}

void MoviePlayer::updateLevelMeter(int frame, const Media::AudioBuffer& block) {
    if (!visibleLevelMeter) return;
    const int count = std::max(block.getSampleCount(), 0);
    std::array<float, 2> peakDb{}, rmsSquare{};
    for (int channel = 0; channel < 2; ++channel) {
        const float* samples = block.getChannelBuffer(channel);
        float peak = 0;
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            // The magnitude: a signal below zero is as loud as its mirror image.
            peak = std::max(peak, std::fabs(samples[i]));
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        // Silence is set apart because zero has no logarithm; a peak of 0.5 gives about -6 dB.
        peakDb[channel] = peak > 0 ? clampDb(20.0 * std::log10(peak)) : silentDb;
        // The mean square, not yet its root, so that the window below can average the blocks. An
        // empty block gives 0.
        rmsSquare[channel] = static_cast<float>(sum / std::max(count, 1));
    }
    std::lock_guard lock(meterMutex_);
    LevelMeterEntry entry;
    entry.frame = frame;
    for (int channel = 0; channel < 2; ++channel) {
        auto& meter = meters_[channel];
        // Rises at once and falls slowly: from -10 with a step of 2, a block peaking at -30 gives
        // -12.
        meter.falling = std::max(peakDb[channel], meter.falling - meter.fallStep);
        // The held peak gives way to a higher one, or when its time is up: set at frame 100 with a
        // length of 90, it is renewed at frame 191.
        if (frame > meter.heldFrame + meter.holdLength || meter.falling > meter.held) {
            meter.held = meter.falling;
            meter.heldFrame = frame;
        }
        float average = silentDb;
        if (!meter.window.empty()) {
            // The ring overwrites its oldest slot, so the window covers the latest blocks without
            // moving any values.
            meter.window[meter.ring] = rmsSquare[channel];
            meter.ring = (meter.ring + 1) % meter.window.size();
            double sum = 0;
            for (float value : meter.window) sum += value;
            if (sum > 0) average = clampDb(20.0 * std::log10(std::sqrt(sum / meter.window.size())));
        }
        // Four values a channel, the left at 0 to 3 and the right at 4 to 7: falling peak,
        // average, held peak, and a last one that stays at silence.
        entry.values[channel * 4] = meter.falling;
        entry.values[channel * 4 + 1] = average;
        entry.values[channel * 4 + 2] = meter.held;
        entry.values[channel * 4 + 3] = silentDb;
    }
    levelEntries_.push_back(entry);
}

std::shared_ptr<Media::CpuImageHolder> MoviePlayer::getShownFrame() {
    std::lock_guard lock(videoMutex_);
    // The caller shares ownership, so the picture outlives its replacement by the next frame.
    return shown_;
}

std::vector<LevelMeterEntry> MoviePlayer::getLevelEntries() {
    std::lock_guard lock(meterMutex_);
    // A copy that leaves the entries queued, unlike takeLevelEntriesUpTo.
    return {levelEntries_.begin(), levelEntries_.end()};
}

std::optional<LevelMeterEntry> MoviePlayer::takeLevelEntriesUpTo(int frame) {
    std::lock_guard lock(meterMutex_);
    std::optional<LevelMeterEntry> last;
    // Of entries 10, 11 and 12, asking for 11 removes the first two, returns 11 and leaves 12.
    // When none is old enough the answer is empty.
    while (!levelEntries_.empty() && levelEntries_.front().frame <= frame) {
        last = levelEntries_.front();
        levelEntries_.pop_front();
    }
    return last;
}

std::size_t MoviePlayer::getLevelEntryCount() {
    std::lock_guard lock(meterMutex_);
    return levelEntries_.size();
}

std::size_t MoviePlayer::getPreparedFrameCount() {
    std::lock_guard lock(videoMutex_);
    return frames_.size();
}

std::size_t MoviePlayer::getPreparedBlockCount() {
    std::lock_guard lock(audioMutex_);
    return blocks_.size();
}

} // namespace Render
