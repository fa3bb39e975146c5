#pragma once
// The movie player: plays the current scene in real time. On the main thread a 12 ms timer (served
// by the window's message loop) runs the tick: it asks the render workers for frames and audio
// blocks (kind 2) ahead of the playback clock, shows each prepared frame when its time comes,
// feeds the audio output and stops 0.05 s after the scene's end. The render callbacks fill the
// prepared queues on the workers' coordinating threads.
//
// Locks, in order: the audio queue lock before the level meter lock. The frame listeners run
// without the video lock (they read the shown frame through getShownFrame, which takes it), and
// must not start or stop the player.
#include "foundation/config.h"
#include "foundation/sync.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Edit {
class Scene;
class SectionOwner;
} // namespace Edit
namespace Media {
class AudioBuffer;
struct CpuImageHolder;
class XAudio2Service;
} // namespace Media
namespace System {
class AlignedBuffer;
class IniFile;
} // namespace System

namespace Render {

// What the player asks of the render workers; the render service's workers in the program.
class PlaybackWorkers {
public:
    virtual ~PlaybackWorkers() = default;
    // Kind-2 requests; the results come back through MoviePlayer::onVideoFrame / onAudioBlock.
    virtual void requestVideo(int frame) = 0;
    virtual void requestAudio(int frame) = 0;
    // Kind-2 requests queued on each coordinating thread and not yet started.
    virtual int queuedVideo() = 0;
    virtual int queuedAudio() = 0;
    // Both coordinating threads have nothing queued and nothing running.
    virtual bool idle() = 0;
    // Video frames behind it are skipped by the worker.
    virtual void setPlaybackPosition(int frame) = 0;
    // Drops the queued kind-2 requests and waits for the running one.
    virtual void cancelVideo() = 0;
    virtual void cancelAudio() = 0;
};

// What the player needs of the program around it; each may be empty.
struct PlayerSeams {
    // Seconds of a monotonic counter; the steady clock when empty.
    std::function<double()> counter;
    // Serve the timer in the main loop while playing (the window's handle table); while empty,
    // nothing ticks by itself (tests call tick()).
    std::function<void(Sync::Timer& timer, std::function<void()> tick)> registerTimer;
    std::function<void(Sync::Timer& timer)> unregisterTimer;
    std::function<void()> refreshCursor;
};

// The display menu's playback commands; each starts playback when stopped and stops it when
// playing.
enum class PlayerCommand {
    PlayStop, // "プレビュー再生・停止": start without filling / stop, back to the start
    PlayPause, // "プレビュー再生・一時停止": start without filling / stop where it is
    PlayFilled, // "再生バッファの最大まで取得して再生": start once the buffer is full / stop, back to the start
};

// One level meter entry: the frame, then for the left and the right channel the falling peak, the
// average and the held peak in dB, and -60.
struct LevelMeterEntry {
    int frame = 0;
    std::array<float, 8> values{};
};

class MoviePlayer {
public:
    // Loads "Player" from the main ini (written back when the player goes), registers the stop
    // on object changes and scene switches and installs the edit sections' playback stop.
    MoviePlayer(Edit::SectionOwner& sections, Media::XAudio2Service& audio, System::IniFile& mainIni,
                PlaybackWorkers& workers, PlayerSeams seams = {});
    // Stops playback (the cursor stays) and removes the edit sections' stop.
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Plays the current scene from its cursor; with fillBuffer the clock waits until the play
    // buffer is full and rendered. Nothing when it already plays.
    void start(bool fillBuffer);
    // The cursor goes back to where playback started with returnToStart, else to the frame last
    // shown. Nothing when not playing.
    void stop(bool returnToStart);
    void runCommand(PlayerCommand command);
    // The timer's work: video step, audio step, end of scene.
    void tick();
    bool isPlaying() const { return playing_.load(); }
    // Installed by the program once its window exists; not while playing.
    void setSeams(PlayerSeams seams);
    const PlayerSeams& seams() const { return seams_; }

    // Render callbacks, on the workers' threads. `fill` copies the rendered frame into a holder.
    void onVideoFrame(int frame, const std::function<void(Media::CpuImageHolder&)>& fill);
    void onAudioBlock(int frame, const Media::AudioBuffer& block);

    // The playback clock in seconds (scene time).
    double clock() const;
    int getVideoBufferLength() const { return videoBufferLength_; }
    int getAudioBufferLength() const { return audioBufferLength_; }
    // The frame last shown; it stays after stop.
    std::shared_ptr<Media::CpuImageHolder> getShownFrame();
    // The level entries so far (the level meter control takes those up to the playing frame).
    std::vector<LevelMeterEntry> getLevelEntries();
    // Drops the entries up to the frame and answers the last of them (none when none was due), so
    // that the queue stays as short as the meter is behind.
    std::optional<LevelMeterEntry> takeLevelEntriesUpTo(int frame);
    std::size_t getLevelEntryCount();
    std::size_t getPreparedFrameCount();
    std::size_t getPreparedBlockCount();

    // "Player".
    int volume = 100;
    int bufferTime = 500; // milliseconds of video look-ahead; negative counts as 0
    int visibleLevelMeter = 1;
    int levelMeterOnlyPlayback = 0;
    int levelMeterThresholdRed = -3;
    int levelMeterThresholdYellow = -20;
    System::Config config{"Player"};

private:
    struct PreparedFrame {
        int frame;
        std::shared_ptr<Media::CpuImageHolder> holder;
    };
    struct PreparedBlock {
        int frame;
        std::unique_ptr<System::AlignedBuffer> samples;
    };
    struct ChannelMeter {
        float falling = -60, held = -60, fallStep = 0;
        int heldFrame = 0, holdLength = 1;
        std::size_t ring = 0;
        std::vector<float> window;
    };

    double frameTime(int frame) const;
    void setClock(double reading);
    void videoStep();
    void audioStep();
    void trySnapClock(); // with the video lock held
    void prepareLevelMeter();
    void resetLevelMeter();
    void updateLevelMeter(int frame, const Media::AudioBuffer& block);

    Edit::SectionOwner& sections_;
    Media::XAudio2Service& audio_;
    PlaybackWorkers& workers_;
    PlayerSeams seams_;

    std::mutex videoMutex_;
    std::mutex audioMutex_;
    std::mutex meterMutex_;

    std::shared_ptr<Edit::Scene> scene_; // the scene playing, main thread
    int rate_ = 30, scale_ = 1;
    int nextVideoFrame_ = 0, nextAudioFrame_ = 0, startFrame_ = 0, lastFrame_ = 0;
    double startTime_ = 0, endTime_ = 0;
    double audioStartTime_ = 0; // where the audio voice starts; moved on by an underrun
    int videoBufferLength_ = 2, audioBufferLength_ = 2;
    std::atomic<double> startCount_{0};
    std::atomic<bool> playing_{false};
    bool audioStarted_ = false;

    std::array<ChannelMeter, 2> meters_;
    std::deque<LevelMeterEntry> levelEntries_;
    std::deque<PreparedFrame> frames_;
    std::deque<PreparedBlock> blocks_;
    std::shared_ptr<Media::CpuImageHolder> shown_;

    Sync::Timer timer_;
    // The listeners hold it weakly, so that they do nothing once the player is gone.
    std::shared_ptr<MoviePlayer*> self_;
};

} // namespace Render
