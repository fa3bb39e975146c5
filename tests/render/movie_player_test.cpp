// The movie player on an injected clock at 30 fps: the test moves the clock, delivers the rendered
// frames and blocks as the workers would, and calls the ticks itself. The workers and the audio
// voice are doubles that record what the player asks.
#include "foundation/event_service.h"
#include "foundation/ini_file.h"
#include "media/audio_buffer.h"
#include "media/render_buffer.h"
#include "model/edit_section.h"
#include "render/movie_player.h"
#include "tests/captured_log.h"
#include "tests/media/voice_double.h"
#include "tests/render/render_doubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace {

using Render::MoviePlayer;

// Being a double, it makes expressions such as 40 / fps real divisions, so frame 40 begins at
// 1.3333 s. It has to agree with the rate the fixture gives the scene.
constexpr double fps = 30.0;
constexpr int lastFrame = 299;

// Requests are recorded and nothing more: no frame is rendered, and the queued counts do not grow
// by themselves. A test sets the counts and the idle flag by hand to pose a worker state, then
// reads the recorded vectors and counters.
struct FakeWorkers : Render::PlaybackWorkers {
    void requestVideo(int frame) override { videoRequests.push_back(frame); }
    void requestAudio(int frame) override { audioRequests.push_back(frame); }
    int queuedVideo() override { return queuedVideoCount; }
    int queuedAudio() override { return queuedAudioCount; }
    bool idle() override { return workersIdle; }
    void setPlaybackPosition(int frame) override { position = frame; }
    void cancelVideo() override { ++videoCancels; }
    void cancelAudio() override { ++audioCancels; }

    std::vector<int> videoRequests, audioRequests;
    int queuedVideoCount = 0, queuedAudioCount = 0;
    bool workersIdle = true;
    // Starts at -1, which is no valid frame, so a test can tell that the player has reported a
    // position.
    int position = -1;
    int videoCancels = 0, audioCancels = 0;
};

// Answers one fixed scene as the current one, so a scene switch in these tests is just the event
// being raised; the scene behind it stays the same.
class Sections : public Edit::SectionOwner {
public:
    Sections(Event::EventService* events, std::shared_ptr<Edit::Scene> scene)
        : SectionOwner(events, nullptr), scene_(std::move(scene)) {}
    std::shared_ptr<Edit::Scene> getCurrentScene() const override { return scene_; }

private:
    std::shared_ptr<Edit::Scene> scene_;
};

// Each channel has its own sample buffer, so left and right can be given different levels. At
// 48000 samples per second and 30 fps a block of 1600 samples covers one frame.
Media::AudioBuffer constantBlock(int samples, float left, float right) {
    Media::AudioBuffer block;
    block.resize(samples, 2);
    for (int i = 0; i < samples; ++i) {
        block.getChannelBuffer(0)[i] = left;
        block.getChannelBuffer(1)[i] = right;
    }
    return block;
}

class MoviePlayerTest : public ::testing::Test {
protected:
    MoviePlayerTest() {
        built.add(0, {RenderTest::source("a", &calls)}, 0, lastFrame);
        // The aliasing constructor with an empty owner gives a pointer that owns nothing and never
        // deletes. The scene is a member of `built`, which is declared earlier and so outlives
        // this pointer.
        scene = std::shared_ptr<Edit::Scene>(std::shared_ptr<void>(), &built.scene);
        scene->setFrameRate(30, 1);
        scene->audioRate = 48000;
        events.renderListeners.add([this](int kind, int frame) { shown.emplace_back(kind, frame); });
        events.playingListeners.add([this](bool playing) { playingCalls.push_back(playing); });
        events.frameListeners.add([this](int frame) { cursorCalls.push_back(frame); });
        Render::PlayerSeams seams;
        // The lambda reads the member at each call, so changing `counter` moves the player's time
        // at once. Nothing else moves it, and two ticks in a row see the same instant.
        seams.counter = [this] { return counter; };
        player.setSeams(std::move(seams));
    }

    // The clock reads `seconds` of scene time from now on.
    void setClock(double seconds) { counter += seconds - player.clock(); }
    // Playback begins at the scene's cursor, so the cursor is set first. With `fill` the player
    // waits for a full buffer before the clock reaches this frame.
    void startAt(int frame, bool fill = false) {
        scene->cursorFrame = frame;
        player.start(fill);
    }
    // The picture is left at its default value: the tests tell frames apart by number and at most
    // ask whether one is present.
    void deliver(int frame) { player.onVideoFrame(frame, {}); }

    RenderTest::CallLog calls;
    RenderTest::SceneBuilder built;
    std::shared_ptr<Edit::Scene> scene;
    Event::EventService events;
    // Builds its own non-owning pointer because `scene` is still null while the members are
    // initialised; it gets its value in the constructor body.
    Sections sections{&events, std::shared_ptr<Edit::Scene>(std::shared_ptr<void>(), &built.scene)};
    System::IniFile mainIni;
    VoiceDouble::VoiceLog voice;
    Media::XAudio2Service audio{std::make_unique<VoiceDouble::DoubleEngine>(voice)};
    FakeWorkers workers;
    // The starting value has no meaning for the tests, as setClock works with differences: with
    // the clock at 0, asking for 0.5 moves the counter from 5000.0 to 5000.5.
    double counter = 5000.0;
    // Before the player, whose destruction stops playback and calls the listeners.
    std::vector<std::pair<int, int>> shown;
    std::vector<bool> playingCalls;
    std::vector<int> cursorCalls;
    // Declared last and so destroyed first, while the sections, audio service, settings and
    // workers it was handed still exist.
    MoviePlayer player{sections, audio, mainIni, workers};
};

// The time is in milliseconds: 500 at 30 fps gives 15 frames and 2000 gives 60. Video never drops
// below 2 frames, even for a negative time, and audio never below 30. The lengths are read after a
// start, once the new time has been set.
TEST_F(MoviePlayerTest, BufferLengthsFollowBufferTime) {
    struct Case {
        int bufferTime;
        int video, audio;
    };
    for (Case c : {Case{500, 15, 30}, Case{0, 2, 30}, Case{-100, 2, 30}, Case{2000, 60, 60}}) {
        player.bufferTime = c.bufferTime;
        startAt(0);
        EXPECT_EQ(player.getVideoBufferLength(), c.video) << c.bufferTime;
        EXPECT_EQ(player.getAudioBufferLength(), c.audio) << c.bufferTime;
        player.stop(false);
    }
}

// The first tick is held by the limit of four per tick, the second by the room left in the buffer.
// Video and audio are counted apart, so the raised video count concerns video requests only.
TEST_F(MoviePlayerTest, RequestsAtMostFourPerTickUpToTheBufferLessWhatIsQueued) {
    startAt(0);
    player.tick();
    EXPECT_EQ(workers.videoRequests, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(workers.audioRequests, (std::vector<int>{0, 1, 2, 3}));
    workers.queuedVideoCount = 13; // 15 - 13 queued: two more
    player.tick();
    EXPECT_EQ(workers.videoRequests.size(), 6u);
    EXPECT_EQ(workers.position, 0);
}

// While filling, the clock is set about 600 s before the start frame, so no frame is due. It jumps
// to 40 / 30 s once 15 frames are prepared and the workers are idle; either condition alone is not
// enough. No audio block is delivered, so the wait depends on video.
TEST_F(MoviePlayerTest, WithFillNothingIsShownUntilTheBufferIsFullAndTheWorkersIdle) {
    startAt(40, true);
    EXPECT_LT(player.clock(), 40 / fps - 599);
    for (int frame = 40; frame < 40 + 14; ++frame) deliver(frame);
    workers.workersIdle = true;
    player.tick(); // 14 of 15 prepared
    EXPECT_TRUE(shown.empty());
    deliver(54);
    workers.workersIdle = false;
    player.tick();
    EXPECT_TRUE(shown.empty());
    EXPECT_LT(player.clock(), 0);
    workers.workersIdle = true;
    player.tick();
    EXPECT_NEAR(player.clock(), 40 / fps, 1e-9);
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{2, 40}}));
}

// At frame position 12.5 both 10 and 11 are late. With both prepared, 10 is skipped and 11 shown;
// with 10 alone, it is shown although 2.5 frames late, so a slow renderer still gives a moving
// picture.
TEST_F(MoviePlayerTest, LateFramesAreDroppedOnlyWhenALaterOneIsReady) {
    struct Case {
        std::vector<int> prepared;
        std::vector<std::pair<int, int>> shown;
    };
    const Case cases[] = {
        {{10, 11}, {{2, 11}}},
        {{10}, {{2, 10}}},
    };
    for (const auto& c : cases) {
        shown.clear();
        startAt(10);
        for (int frame : c.prepared) deliver(frame);
        setClock(12.5 / fps);
        player.tick();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(scene->playFrame.load(), c.shown.back().second);
        player.stop(false);
    }
}

// No tick runs here: the choice is made on delivery, and so is the report of the position to the
// workers, where 20.2 is cut down to 20.
TEST_F(MoviePlayerTest, ARenderedFrameBehindTheClockIsDiscardedWhenAnotherIsPrepared) {
    startAt(0);
    setClock(20.2 / fps);
    deliver(5); // the only one: kept
    deliver(6); // behind, with one prepared: dropped
    EXPECT_EQ(player.getPreparedFrameCount(), 1u);
    EXPECT_EQ(workers.position, 20);
}

// The second clock value is about 0.0567 s. Frame 1 was due at 0.0333 s and frame 2 is due at
// 0.0667 s, 10 ms ahead, which is near enough to show it and pass over frame 1.
TEST_F(MoviePlayerTest, FramesAreShownOnlyWhenDue) {
    startAt(0);
    setClock(0);
    for (int frame = 0; frame < 3; ++frame) deliver(frame);
    player.tick();
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{2, 0}}));
    setClock(2.0 / fps - 0.010); // frame 1 is late, frame 2 due within the early window
    player.tick();
    EXPECT_EQ(shown.back(), (std::pair<int, int>{2, 2}));
}

TEST_F(MoviePlayerTest, StopPutsTheCursorOnTheStartOrOnTheFrameShown) {
    for (bool returnToStart : {true, false}) {
        cursorCalls.clear();
        startAt(100);
        setClock(180 / fps);
        deliver(180);
        player.tick();
        player.stop(returnToStart);
        const int expected = returnToStart ? 100 : 180;
        EXPECT_EQ(scene->cursorFrame, expected);
        // Exactly one entry: the start raises no cursor notice and the stop raises one.
        EXPECT_EQ(cursorCalls, std::vector<int>{expected});
        EXPECT_FALSE(scene->playing);
    }
    // The totals cover both rounds, so each start and each stop gives one playing notice, and each
    // stop cancels each kind of request once.
    EXPECT_EQ(playingCalls, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(workers.videoCancels, 2);
    EXPECT_EQ(workers.audioCancels, 2);
}

// The same command starts playback when stopped and stops it when playing. Playback begins at 100
// and shows 130, so the cursor after the stop tells whether the command returns to the start or
// stays.
TEST_F(MoviePlayerTest, DisplayMenuCommandsToggleWithTheirFlags) {
    struct Case {
        Render::PlayerCommand command;
        bool fills;
        int cursorAfterStop;
    };
    const Case cases[] = {
        {Render::PlayerCommand::PlayStop, false, 100},
        {Render::PlayerCommand::PlayPause, false, 130},
        {Render::PlayerCommand::PlayFilled, true, 100},
    };
    for (const auto& c : cases) {
        scene->cursorFrame = 100;
        player.runCommand(c.command);
        ASSERT_TRUE(player.isPlaying());
        // Only a filling start puts the clock far before the start frame, so a reading more than a
        // second early gives it away.
        EXPECT_EQ(player.clock() < 100 / fps - 1.0, c.fills);
        setClock(130 / fps);
        deliver(130);
        player.tick();
        player.runCommand(c.command);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(scene->cursorFrame, c.cursorAfterStop);
    }
}

// Frame 299 begins at 9.9667 s. Playback still runs 0.04 s later and has ended at 0.06 s, so the
// last frame gets its full 0.0333 s. The request lists also show that nothing past the last frame
// is asked for.
TEST_F(MoviePlayerTest, PlaybackStopsJustAfterTheEnd) {
    startAt(lastFrame);
    setClock(lastFrame / fps + 0.04);
    player.tick();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(workers.videoRequests, std::vector<int>{lastFrame});
    EXPECT_EQ(workers.audioRequests, std::vector<int>{lastFrame});
    setClock(lastFrame / fps + 0.06);
    player.tick();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(scene->cursorFrame, lastFrame);
}

// Two limits apply, and the first one reached stops the feeding. Small blocks stop at 64 queued
// buffers, which is the most an XAudio2 voice accepts; blocks of one second each stop after ten.
// The rest stay prepared, 6 and 2 here, for a later tick.
TEST_F(MoviePlayerTest, FeedingStopsAtTheQueueLimits) {
    struct Case {
        const char* name;
        int blocks;
        int samples;
        int submitted;
    };
    for (Case c : {Case{"count", 70, 100, 64}, Case{"bytes", 12, 48000, 10}}) {
        voice.submitted = 0;
        startAt(0, true); // the clock waits: the voice is fed but not started
        for (int frame = 0; frame < c.blocks; ++frame) player.onAudioBlock(frame, constantBlock(c.samples, 0.1f, 0.1f));
        player.tick();
        EXPECT_EQ(voice.submitted, c.submitted) << c.name;
        EXPECT_EQ(player.getPreparedBlockCount(), static_cast<std::size_t>(c.blocks - c.submitted)) << c.name;
        player.stop(false);
    }
}

// When the voice runs dry, audio is not resumed at once: pending requests are cancelled and new
// ones start one second ahead, which gives the workers time. The voice starts again when the clock
// gets there, so sound and picture agree.
TEST_F(MoviePlayerTest, AfterAnUnderrunAudioComesBackOneSecondLaterInStep) {
    TestSupport::CapturedLog log;
    startAt(0);
    player.onAudioBlock(0, constantBlock(1600, 0.1f, 0.1f));
    setClock(0);
    player.tick();
    ASSERT_EQ(voice.starts, 1);
    voice.unfinished = 0; // the voice played everything
    setClock(0.5);
    // Forgets the requests of the first tick, so that front() is the first one made after the
    // underrun.
    workers.audioRequests.clear();
    player.tick();
    EXPECT_EQ(workers.audioCancels, 1);
    EXPECT_EQ(workers.audioRequests.front(), 45); // (0.5 + 1.0) s at 30 fps
    EXPECT_FALSE(audio.isPlaying());
    setClock(1.4);
    player.tick();
    EXPECT_EQ(voice.starts, 1);
    setClock(1.5);
    player.tick();
    EXPECT_EQ(voice.starts, 2);
    EXPECT_TRUE(player.isPlaying()); // video went on
}

TEST_F(MoviePlayerTest, LevelMeterReadsTheLargestMagnitude) {
    struct Case {
        const char* name;
        std::function<float(int)> sample;
        float peakDb;
    };
    const Case cases[] = {
        {"full-scale sine", [](int i) { return static_cast<float>(std::sin(i * 3.14159265358979 / 2)); }, 0.0f},
        {"DC below zero", [](int) { return -0.5f; }, -6.0206f},
        {"silence", [](int) { return 0.0f; }, -60.0f},
    };
    for (const auto& c : cases) {
        startAt(0);
        Media::AudioBuffer block;
        block.resize(1600, 2);
        for (int i = 0; i < 1600; ++i) block.getChannelBuffer(0)[i] = block.getChannelBuffer(1)[i] = c.sample(i);
        player.onAudioBlock(0, block);
        const auto entries = player.getLevelEntries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        // Each channel takes four values in a row, so the second channel begins at index 4.
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_NEAR(entries[0].values[channel * 4], c.peakDb, 0.01f) << c.name; // falling
            EXPECT_NEAR(entries[0].values[channel * 4 + 2], c.peakDb, 0.01f) << c.name; // held
            EXPECT_EQ(entries[0].values[channel * 4 + 3], -60.0f) << c.name;
        }
        player.stop(false);
    }
    // With the meter hidden no entry is made at all, so nothing piles up unread.
    player.visibleLevelMeter = 0;
    startAt(0);
    player.onAudioBlock(0, constantBlock(1600, 0.5f, 0.5f));
    EXPECT_TRUE(player.getLevelEntries().empty());
}

TEST_F(MoviePlayerTest, FrameListenersReadTheShownFrameWithoutDeadlock) {
    // A listener asks for the shown frame, which takes the player's video lock: the notice comes
    // after that lock is released. On another thread, so that a deadlock fails instead of hanging.
    std::vector<bool> held;
    events.renderListeners.add([this, &held](int, int) { held.push_back(player.getShownFrame() != nullptr); });
    startAt(0);
    setClock(0);
    deliver(0);
    auto ticked = std::async(std::launch::async, [this] { player.tick(); });
    if (ticked.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the frame notice waited for the player's video lock";
        // An ordinary return would hang, because the destructor of a future from std::async waits
        // for its thread.
        std::_Exit(1); // the tick thread can never finish
    }
    EXPECT_EQ(held, (std::vector<bool>{true}));
}

// Taking removes each entry up to the given frame and answers only the newest: asking for 3
// removes 0 to 3 and leaves 4 and 5. When none is due the answer is empty, so callers must check
// it before use.
TEST_F(MoviePlayerTest, LevelEntriesUpToTheShownFrameAreTakenAndTheLastAnswered) {
    startAt(0);
    for (int frame = 0; frame < 6; ++frame) player.onAudioBlock(frame, constantBlock(1600, 0.5f, 0.25f));
    EXPECT_FALSE(player.takeLevelEntriesUpTo(-1));
    const auto last = player.takeLevelEntriesUpTo(3);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->frame, 3);
    EXPECT_NEAR(last->values[0], -6.02f, 0.01f);
    EXPECT_EQ(player.getLevelEntryCount(), 2u);
    EXPECT_FALSE(player.takeLevelEntriesUpTo(3)); // nothing more was due
    EXPECT_EQ(player.takeLevelEntriesUpTo(100)->frame, 5);
    EXPECT_EQ(player.getLevelEntryCount(), 0u);
}

// Playback starts at 3 and shows 7, so a cursor on 7 means the stop kept the frame shown. The
// picture also stays available afterwards.
TEST_F(MoviePlayerTest, EditsAndSceneSwitchesStopPlaybackKeepingTheFrame) {
    const std::pair<const char*, std::function<void()>> stoppers[] = {
        {"edit section",
         [this] {
             Edit::UpdateSection section;
             sections.beginUpdateSection(section);
             sections.endUpdateSection(section);
         }},
        {"object change", [this] { events.objectListeners.raise(nullptr); }},
        {"scene switch", [this] { events.sceneListeners.raise(1); }},
    };
    for (const auto& [name, stopper] : stoppers) {
        startAt(3);
        setClock(7 / fps);
        deliver(7);
        player.tick();
        stopper();
        EXPECT_FALSE(player.isPlaying()) << name;
        EXPECT_EQ(scene->cursorFrame, 7) << name;
        EXPECT_NE(player.getShownFrame(), nullptr) << name;
    }
}

TEST_F(MoviePlayerTest, PlayerSettingsLiveInTheMainIni) {
    mainIni.getOrCreateValue("Player", "BufferTime").text = "1000";
    mainIni.getOrCreateValue("Player", "Volume").text = "150";
    {
        // A second player is needed because the fixture's own was built before these values were
        // set, and settings are read on construction. The inner scope ends it, so the values it
        // leaves in the ini can be checked below.
        MoviePlayer other(sections, audio, mainIni, workers);
        EXPECT_EQ(other.bufferTime, 1000);
        scene->cursorFrame = 0;
        other.start(false);
        // A stored volume of 150 percent is limited to full volume, 1.0.
        EXPECT_EQ(voice.volume, 1.0f);
        EXPECT_EQ(other.getVideoBufferLength(), 30);
        other.stop(false);
        other.visibleLevelMeter = 0;
    }
    EXPECT_EQ(mainIni.getSection("Player").findValue("VisibleLevelMeter").text, "0");
    for (const char* key : {"Volume", "BufferTime", "VisibleLevelMeter", "LevelMeterOnlyPlayback",
                            "LevelMeterThresholdRed", "LevelMeterThresholdYellow"})
        EXPECT_TRUE(mainIni.getSection("Player").hasKey(key)) << key;
}

} // namespace
