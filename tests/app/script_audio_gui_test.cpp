// A script asks for the scene's sound ("audiobuffer") in the running program while the scene's
// audio object takes its gain from a movement script (a ".tra2" file) on the same engine: the
// audio worker runs its own script movements on its threads meanwhile, and the request returns.
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/script_effect.h"
#include "effect/script_runner.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/audio_doubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

namespace {

namespace X = TestSupport::X;
using namespace AudioTest;

// "音量調整" whose gain is its item's value at the block's frame: a movement script runs here, on
// the audio worker's threads.
class MovedGain : public GainFilter {
public:
    explicit MovedGain(const Effect::MovementBase* movement) : GainFilter("gain", nullptr) {
        level.setMovement(movement);
    }
    Effect::AudioHandle filterAudio(Effect::AudioEffectContext& context, Effect::AudioHandle audio) override {
        gain = static_cast<float>(level.getValue(context));
        seen = gain;
        ++runs;
        return GainFilter::filterAudio(context, std::move(audio));
    }

    Effect::EffectItemNumber level{&items, "量", 1, 0, 10, 0.01};
    std::atomic<float> seen{0};
    std::atomic<int> runs{0};
};

// A filter script of the default engine whose text the test gives.
class AskingScript : public Effect::ScriptEffect {
public:
    explicit AskingScript(std::shared_ptr<const Effect::ScriptRecord> file)
        : ScriptEffect(std::move(file), Effect::EffectRole::Filter, Effect::EffectMedia::Video) {}
};

class ScriptAudioProgram : public X::DisplayTest {};

TEST_F(ScriptAudioProgram, TheScenesSoundReturnsWhileItsAudioObjectRunsAMovementScript) {
    TestSupport::InProcessProgram program(
        [](const TestSupport::DataFolder& data) { data.write("Script/half.tra2", "return 0.5\n"); });
    ASSERT_TRUE(Render::RenderService::exists());
    auto& registry = Effect::EffectService::get();
    const Effect::MovementBase* half = registry.findMovement("half").movement.get();
    ASSERT_TRUE(half);
    auto& edit = System::Service<Edit::EditService>::get();
    std::shared_ptr<MovedGain> gain;
    std::shared_ptr<Edit::Scene> scene;
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        scene = edit.project.getScene(1);
        scene->audioRate = 48000;
        scene->setFrameRate(30, 1);
        auto source = std::make_shared<ToneSource>("a", nullptr);
        source->ramp = false;
        source->mono = false;
        auto tone = addTone(*scene, 0, source);
        gain = std::make_shared<MovedGain>(half);
        tone->effects.insert(tone->effects.begin() + 1, gain);
        scene->flushLayers();
        edit.endUpdateSection(section);
    }

    auto file = std::make_shared<Effect::ScriptRecord>();
    file->name = "耳";
    file->engine = Effect::findScriptEngine(nullptr);
    AskingScript effect(file);
    Effect::EffectContext context;
    context.scene = scene.get();
    context.frame = 5;
    context.time = 5;
    // Run on a thread of its own, so that a wait that never ends fails the test instead of hanging it.
    auto asked = std::async(std::launch::async, [&] {
        std::string text;
        auto instance = Effect::createScriptInstance(effect, &context, "test");
        instance->run(R"(local n, rate, t = obj.getaudio(nil, "audiobuffer", "pcm")
local spectrum = obj.getaudio(nil, "audiobuffer", "spectrum", 2000)
mes(n .. " " .. rate .. " " .. #t .. " " .. spectrum))",
                      Effect::ScriptOrigin::ScriptFile);
        return instance->message();
    });
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the request never returned";
    EXPECT_EQ(asked.get(), "1600 48000 1600 1024");
    EXPECT_GT(gain->runs.load(), 0) << "the audio object's filter ran";
    EXPECT_FLOAT_EQ(gain->seen.load(), 0.5f) << "its gain came from the movement script";
}

} // namespace
