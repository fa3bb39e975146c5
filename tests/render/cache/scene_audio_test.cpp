// A scene heard inside another scene: a scene source of scene 1 plays scene 2 through the audio
// cache, whose blocks the audio worker renders from the source's prefetch and puts from its object
// thread, and a scene that contains itself further down the chain is refused instead of waiting
// for itself.
#include "tests/captured_log.h"
#include "tests/render/audio_doubles.h"
#include "tests/render/cache/wave_input.h"
#include "tests/render/render_doubles.h"

#include "foundation/event_service.h"
#include "foundation/ini_file.h"
#include "model/project.h"
#include "render/cache/audio_cache.h"
#include "render/cache/scene_file_name.h"
#include "render/render_audio_worker.h"
#include "render/section_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace AudioTest;

// "シーン": the sound of scene n from the audio cache, as the scene source asks for it.
class SceneSource : public AudioEffect {
public:
    SceneSource(Cache::AudioCache& cache, int scene, Recorder* recorder)
        : AudioEffect("シーン", Effect::EffectRole::Input, Effect::EffectMedia::VideoAudio, "*" + std::to_string(scene),
                      recorder),
          cache_(cache) {}
    void prefetchAudio(Effect::AudioEffectContext& context) override {
        record("prefetch", context);
        Cache::preloadAudio(cache_, tag, 0, request(context), context.sampleCount, 0.0, 1.0);
    }
    Effect::AudioHandle inputAudio(Effect::AudioEffectContext& context) override {
        record("input", context);
        return Cache::getAudioBuffer(cache_, tag, 0, request(context), context.sampleCount, 0.0, 1.0);
    }

private:
    static Cache::AudioRequest request(const Effect::AudioEffectContext& context) {
        return {context.objectSample, static_cast<std::uint32_t>(context.scene->audioRate)};
    }
    Cache::AudioCache& cache_;
};

// An object of the source and an output on the layer.
void place(Edit::Scene& scene, int layer, std::shared_ptr<Effect::EffectBase> source) {
    auto object = scene.addObject(layer, 0, 299);
    object->effects = {std::move(source), std::make_shared<MixOutput>("out", nullptr)};
    scene.flushLayers();
}

class SceneAudio : public ::testing::Test {
protected:
    void SetUp() override {
        for (int number : {1, 2}) {
            auto scene = project.getScene(number);
            scene->audioRate = 48000;
            scene->setFrameRate(30, 1);
        }
        tone = std::make_shared<ToneSource>("tone", &inner);
        addTone(*project.getScene(2), 0, tone);
        played = std::make_shared<SceneSource>(cache, 2, &outer);
        place(*project.getScene(1), 0, played);
    }
    void TearDown() override { worker.stop(); }

    Cache::SceneAudio scenes() {
        Cache::SceneAudio audio;
        audio.findScene = [this](std::string_view name) { return Cache::findSceneOfFileName(project, name); };
        audio.createSceneAudioBlock = [this](Edit::Scene& scene, int block, Cache::SceneAudio::Callback callback) {
            worker.createSceneAudioBlock(&scene, block, std::move(callback));
        };
        return audio;
    }
    // The left channel of scene 1's frame, rendered by the worker; empty when it did not come.
    std::vector<float> render(int frame) {
        auto done = std::make_shared<std::promise<std::vector<float>>>();
        auto future = done->get_future();
        worker.requestRenderingAudio(Render::RenderTaskType::Output, frame, [done](int, Media::AudioBuffer& block) {
            done->set_value({block.getChannelBuffer(0), block.getChannelBuffer(0) + block.getSampleCount()});
        });
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "frame " << frame << " never came";
            return {};
        }
        return future.get();
    }
    static std::vector<float> rampOf(std::int64_t first, int count) {
        std::vector<float> samples;
        for (int i = 0; i < count; ++i) samples.push_back(rampLeft(first + i));
        return samples;
    }
    int framesOfScene2() const { return static_cast<int>(inner.calls("input").size()); }

    Edit::Project project;
    Recorder inner, outer;
    std::shared_ptr<ToneSource> tone;
    std::shared_ptr<SceneSource> played;
    AudioCacheTest::WaveInput input;
    System::IniFile ini;
    Event::EventService events;
    RenderTest::TestSections sections{*project.getScene(1)};
    Render::RenderAudioWorker worker{sections, {{}, [](std::exception_ptr) {}}};
    // Declared after the worker: destroyed first, while the worker's tasks may still put into it
    // only until the worker stops (TearDown).
    Cache::AudioCache cache{input, ini, &events, scenes()};
};

TEST_F(SceneAudio, ASceneSourcePlaysTheOtherScenesMixRenderedOncePerBlock) {
    EXPECT_EQ(render(0), rampOf(0, 1600));
    EXPECT_EQ(render(1), rampOf(1600, 1600));
    // Block 0 is frames 0 to 29 of scene 2, rendered once for both frames.
    EXPECT_EQ(framesOfScene2(), 30);
    // Frame 29 ends on the block boundary: block 1 is rendered ahead.
    EXPECT_EQ(render(29), rampOf(29 * 1600, 1600));
    EXPECT_EQ(framesOfScene2(), 60);
    EXPECT_EQ(render(30), rampOf(30 * 1600, 1600));
    EXPECT_EQ(framesOfScene2(), 60);

    // Scene 2 about to be edited: it is rendered again the next time it is heard.
    events.sceneListeners.raise(2);
    EXPECT_EQ(render(0), rampOf(0, 1600));
    EXPECT_EQ(framesOfScene2(), 90);
}

TEST_F(SceneAudio, ASceneContainingItselfFurtherDownIsRefusedInsteadOfWaitingForItself) {
    // Scene 2 also plays scene 2: its own block would wait for itself.
    place(*project.getScene(2), 1, std::make_shared<SceneSource>(cache, 2, &inner));
    TestSupport::CapturedLog captured;
    EXPECT_EQ(render(3), rampOf(3 * 1600, 1600));
    EXPECT_EQ(render(4), rampOf(4 * 1600, 1600));
    const auto warnings = captured.texts("WARN");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front(), "recursive scene. index=2 num=2");
}

TEST_F(SceneAudio, AFailingSceneBlockLeavesItsSourceSilentAndIsRenderedAgain) {
    tone->throwsInInput = true;
    TestSupport::CapturedLog captured;
    EXPECT_EQ(render(0), std::vector<float>(1600, 0.0f));
    EXPECT_EQ(render(1), std::vector<float>(1600, 0.0f));
    EXPECT_EQ(framesOfScene2(), 60); // not kept: rendered for each frame
    EXPECT_FALSE(captured.find("ERROR").empty());
    EXPECT_TRUE(cache.store().storedKeys().empty());
    // Once scene 2 renders again, it is heard.
    tone->throwsInInput = false;
    EXPECT_EQ(render(2), rampOf(2 * 1600, 1600));
}

} // namespace
