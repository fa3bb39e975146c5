// Audio rendered by the render object that the editor's own start-up builds: the current scene's
// frames as the player and the file output ask for them, a scene's frame waited for on its event,
// and a scene heard through the audio cache, whose blocks the running audio worker renders.
#include "foundation/event_service.h"
#include "foundation/ini_file.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/audio_cache.h"
#include "render/cache/cache_service.h"
#include "render/cache/input_source.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/audio_doubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

namespace X = TestSupport::X;
using namespace AudioTest;

class RenderAudio : public X::DisplayTest {
protected:
    static std::vector<float> rampOf(std::int64_t first, int count) {
        std::vector<float> samples;
        for (int i = 0; i < count; ++i) samples.push_back(rampLeft(first + i));
        return samples;
    }
};

// What the caches read of files: nothing here, the test plays scenes only.
class NoFiles : public Cache::InputSource {
public:
    std::string makeMultiTrackFileName(std::string_view path, unsigned int) override { return std::string(path); }
    std::optional<int> videoFrameAt(const std::string&, double) override { return std::nullopt; }
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string&, int) override { return nullptr; }
    unsigned int audioRate(const std::string&) override { return 0; }
    std::shared_ptr<Media::AudioBuffer> readAudio(const std::string&, int) override { return nullptr; }
};

TEST_F(RenderAudio, TheRunningProgramMixesItsScenesAudioOnTheAudioWorker) {
    TestSupport::InProcessProgram program;
    ASSERT_TRUE(Render::RenderService::exists());
    auto& edit = System::Service<Edit::EditService>::get();
    Recorder recorder;
    std::shared_ptr<Edit::Scene> other;
    {
        // Made as an edit would make it, while the render object runs.
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->audioRate = 48000;
        scene->setFrameRate(30, 1);
        addTone(*scene, 0, std::make_shared<ToneSource>("a", &recorder));
        auto gain = std::make_shared<GainFilter>("gain", &recorder);
        auto filter = scene->addObject(1, 0, 299);
        filter->effects = {gain};
        scene->flushLayers();
        other = edit.project.getScene(1);
        other->audioRate = 48000;
        other->setFrameRate(30, 1);
        addTone(*other, 0, std::make_shared<ToneSource>("b", &recorder));
        edit.endUpdateSection(section);
    }

    Render::RenderInstance render;
    auto& worker = render.renderService.audio;
    std::promise<std::vector<float>> delivered;
    worker.requestRenderingAudio(Render::RenderTaskType::Output, 12, [&](int frame, Media::AudioBuffer& block) {
        EXPECT_EQ(frame, 12);
        delivered.set_value({block.getChannelBuffer(0), block.getChannelBuffer(0) + block.getSampleCount()});
    });
    auto frame = delivered.get_future();
    ASSERT_EQ(frame.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto doubled = rampOf(12 * 1600, 1600); // through the filter object above it
    for (auto& sample : doubled) sample *= 2;
    EXPECT_EQ(frame.get(), doubled);

    // Another scene's frame, waited for on its event as the waveform display does.
    auto sceneFrame = worker.requestSceneAudio(other.get(), 5);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sceneFrame->isSet() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(sceneFrame->isSet());
    EXPECT_EQ(std::vector<float>(sceneFrame->getChannelBuffer(0), sceneFrame->getChannelBuffer(0) + 1600),
              rampOf(5 * 1600, 1600));

    // A cache service of the running program hears scene 1 through the running audio worker.
    NoFiles files;
    System::IniFile ini;
    {
        Cache::CacheService caches(files, ini, &System::Service<Event::EventService>::get());
        ASSERT_TRUE(caches.audioCache);
        Cache::preloadAudio(*caches.audioCache, "*1", 0, {1600, 48000}, 1600, 0.0, 1.0);
        auto heard = Cache::getAudioBuffer(*caches.audioCache, "*1", 0, {1600, 48000}, 1600, 0.0, 1.0);
        ASSERT_TRUE(heard);
        EXPECT_EQ(std::vector<float>(heard->getChannelBuffer(0), heard->getChannelBuffer(0) + 1600),
                  rampOf(1600, 1600));
        worker.objectThread().waitTasks();
    }
    EXPECT_EQ(ini.getSection("Cache").findValue("AudioCacheSize").text, "64");
}

} // namespace
