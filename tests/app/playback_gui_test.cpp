// Playback through the editor's own start-up: the movie player's timer served by the window's
// main loop, frames shown as the clock advances and the scene's sound reaching SDL's disk driver;
// then the exit steps in their order. And the real editor started with no usable sound driver:
// nothing touches the sound system until playback, and the main ini keeps the player's settings.
#include "app/program_entry.h"
#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "media/xaudio2_service.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/media/disk_audio.h"
#include "tests/render/audio_doubles.h"
#include "tests/test_support.h"
#include "ui/dialogs/message_dialog.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace X = TestSupport::X;
using namespace AudioTest;

class Playback : public X::DisplayTest {};

// Runs the main loop until the condition holds or 20 s have passed.
template <typename Condition>
bool loopUntil(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Without waiting: once playback ends nothing may wake the loop again.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(Playback, TheRunningProgramPlaysTheSceneWithSoundAndStopsInTheExitOrder) {
    TestSupport::TempDir temp;
    const auto played = temp.path() / "played.raw";
    DiskAudio::AudioDriver driver("disk", played.string());
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    auto& events = System::Service<Event::EventService>::get();
    Recorder recorder;
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->audioRate = 48000;
        scene->setFrameRate(30, 1);
        // A minute: a loaded machine still plays it for longer than the test watches.
        addTone(*scene, 0, std::make_shared<ToneSource>("a", &recorder), 0, 1799);
        edit.endUpdateSection(section);
    }
    std::vector<int> shown;
    // The playing frame as each frame is shown: that frame (drops move it on only in between).
    std::vector<int> playingWhenShown;
    events.renderListeners.add([&](int kind, int frame) {
        if (kind != 2) return;
        shown.push_back(frame);
        playingWhenShown.push_back(edit.getCurrentScene()->playFrame.load());
    });
    auto& player = Render::RenderService::get().player;
    auto& audio = Media::XAudio2Service::get();
    EXPECT_FALSE(audio.hasVoice()); // nothing touched the sound system yet

    edit.setCurrentFrame(20);
    player.start(false);
    ASSERT_TRUE(loopUntil([&] { return shown.size() >= 6 && audio.isPlaying(); }));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.front(), 20);
    EXPECT_GT(shown.back(), shown.front());
    EXPECT_EQ(playingWhenShown, shown);
    // The playing frame is the last one shown, or a later one dropped as late (on a loaded machine)
    // without a listener call. No tick runs until the loop turns again.
    const int playing = edit.getCurrentScene()->playFrame.load();
    EXPECT_GE(playing, shown.back());

    // An edit stops playback; the cursor stays on the playing frame.
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        edit.endUpdateSection(section);
    }
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(edit.getCurrentScene()->cursorFrame, playing);

    // The device is closed with the voice, which writes out what it played: the scene's ramp,
    // left and right mirrored.
    audio.releasePlayer();
    const auto samples = DiskAudio::readFloats(played);
    std::size_t sounding = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] == 0.0f) continue;
        ++sounding;
        ASSERT_EQ(samples[i + 1], -samples[i]) << i;
        const double ramp = samples[i] * 1048576.0;
        ASSERT_EQ(ramp, std::floor(ramp)) << i;
        ASSERT_GE(ramp, 20 * 1600) << i; // from the start frame on
    }
    EXPECT_GT(sounding, 1600u);

    // The exit steps: the exit listeners see the waveform cache closed and playback still going;
    // afterwards playback and both render workers have stopped.
    edit.setCurrentFrame(0);
    player.start(false);
    auto& caches = Cache::CacheService::get();
    auto& render = Render::RenderService::get();
    bool seen = false;
    events.exitListeners.add([&] {
        seen = true;
        EXPECT_TRUE(caches.shutdown.load());
        EXPECT_FALSE(caches.waveformCache->cache.isRunning());
        EXPECT_TRUE(player.isPlaying());
        EXPECT_TRUE(render.video.coordinatingThread().isRunning());
    });
    App::runExitSteps();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(player.isPlaying());
    for (auto* worker : {static_cast<Render::RenderWorkerBase*>(&render.video),
                         static_cast<Render::RenderWorkerBase*>(&render.audio)}) {
        EXPECT_FALSE(worker->coordinatingThread().isRunning());
        EXPECT_FALSE(worker->objectThread().isRunning());
    }
}

// A box notes whether the scene still played when it was shown.
class PlaybackWitnessBox : public System::MessageBox {
public:
    Result show(const Request& request) override {
        texts.push_back(request.text);
        playingWhenShown.push_back(Render::RenderService::get().player.isPlaying());
        return request.defaultResult;
    }
    std::vector<std::string> texts;
    std::vector<bool> playingWhenShown;
};

// The program's start-up gives the boxes the player's stop: an error posted while the scene plays
// stops it before its box shows.
TEST_F(Playback, AnErrorBoxStopsPlaybackBeforeItShows) {
    TestSupport::TempDir temp;
    DiskAudio::AudioDriver driver("disk", (temp.path() / "played.raw").string());
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    Recorder recorder;
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->audioRate = 48000;
        scene->setFrameRate(30, 1);
        addTone(*scene, 0, std::make_shared<ToneSource>("a", &recorder), 0, 1799);
        edit.endUpdateSection(section);
    }
    auto& player = Render::RenderService::get().player;
    auto box = std::make_shared<PlaybackWitnessBox>();
    auto previous = System::MessageBox::install(box);
    player.start(false);
    ASSERT_TRUE(loopUntil([&] { return player.isPlaying(); }));
    std::thread worker([] { Dialog::postError("%s %d%%", "読み込み", 50); });
    worker.join();
    const bool shown = loopUntil([&] { return !box->texts.empty(); });
    System::MessageBox::install(previous);
    ASSERT_TRUE(shown);
    EXPECT_EQ(box->texts, (std::vector<std::string>{"読み込み 50%"}));
    EXPECT_EQ(box->playingWhenShown, (std::vector<bool>{false}));
}

TEST_F(Playback, TheEditorStartsWithoutASoundDriverAndKeepsThePlayerSettings) {
    TestSupport::TempDir temp;
    const auto data = temp.path() / "data";
    DiskAudio::AudioDriver driver("nonexistent");
    std::string ini;
    {
        TestSupport::ProgramProcess editor(data);
        const unsigned long window = X::findMainWindow(editor.pid(), 20000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        X::requestClose(window);
        EXPECT_EQ(editor.wait(20000), 0) << editor.errorOutput();
        EXPECT_EQ(editor.errorOutput().find("audio player initialize failed."), std::string::npos);
        ini = TestSupport::readFile(data / "lumora2.ini");
    }
    const auto start = ini.find("[Player]\r\n");
    ASSERT_NE(start, std::string::npos) << ini;
    const std::string group = ini.substr(start, ini.find("\r\n[", start + 1) - start);
    for (const char* line : {"\r\nVolume=100\r\n", "\r\nBufferTime=500\r\n", "\r\nVisibleLevelMeter=1\r\n",
                             "\r\nLevelMeterOnlyPlayback=0\r\n", "\r\nLevelMeterThresholdRed=-3\r\n",
                             "\r\nLevelMeterThresholdYellow=-20\r\n"})
        EXPECT_NE((group + "\r\n").find(line), std::string::npos) << line << "\n" << group;
    EXPECT_NE(ini.find("\r\nWaveformCacheSize=64\r\n"), std::string::npos) << ini;
}

} // namespace
