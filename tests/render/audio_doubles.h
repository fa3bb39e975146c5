#pragma once
// Audio effects with the names, roles and media of the built-in ones they stand for, that really
// make, filter and mix samples: a source giving the frame's samples (a ramp over the scene's
// samples, exact in float, or a constant level), an output adding the block into the mix with the
// context's gains and those of the governing group audio control, a group audio control with
// fixed gains, a time control that moves the frame, and a gain filter. Header-only, so that the
// whole-program tests of other folders use the same ones.
#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "media/audio_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/audio_render_section.h"
#include "render/control_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace AudioTest {

// Sample i of a frame of the ramp: its scene sample / 2^20 on the left, the negative on the
// right; exact in float up to 2^24 samples.
inline float rampLeft(std::int64_t sceneSample) { return static_cast<float>(sceneSample) / 1048576.0f; }
inline float rampRight(std::int64_t sceneSample) { return -rampLeft(sceneSample); }

// What the effects of a test saw, in the order of the calls.
struct Seen {
    std::string call; // "input", "control", "prefetch", "filter", "output"
    std::string tag;
    int layer = -1; // of the context's object
    int frame = 0;
    std::int64_t objectSample = 0;
    std::int64_t sceneSample = 0;
    int sampleCount = 0;
    int groupLayer = -1; // the governing group audio control's layer
    std::size_t listSize = 0; // objects in the context's list
};

class Recorder {
public:
    void add(const std::string& call, const std::string& tag, const Effect::AudioEffectContext& context) {
        Seen seen{call,
                  tag,
                  context.object ? context.object->layer : -1,
                  context.frame,
                  context.objectSample,
                  context.sceneSample,
                  context.sampleCount,
                  context.groupAudioControl ? context.groupAudioControl->layer : -1,
                  context.objectList ? context.objectList->size() : 0};
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(seen));
    }
    std::vector<Seen> calls(const std::string& call = {}) const {
        std::lock_guard lock(mutex_);
        std::vector<Seen> found;
        for (const auto& seen : calls_)
            if (call.empty() || seen.call == call) found.push_back(seen);
        return found;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Seen> calls_;
};

class AudioEffect : public Effect::EffectBase {
public:
    AudioEffect(const char* effectName, Effect::EffectRole effectRole, Effect::EffectMedia effectMedia, std::string tag,
                Recorder* recorder)
        : tag(std::move(tag)), recorder(recorder) {
        name = effectName;
        role = effectRole;
        media = effectMedia;
    }
    Effect::EffectItemInteger& getLayerRange() override { return layerRange; }
    void prefetchAudio(Effect::AudioEffectContext& context) override {
        record("prefetch", context);
        if (onPrefetch) onPrefetch(context);
    }

    std::string tag;
    Recorder* recorder;
    std::function<void(Effect::AudioEffectContext&)> onPrefetch;
    Effect::EffectItemLayerRange layerRange{&items, Effect::ItemType::LayerRange, "対象レイヤー数"};

protected:
    void record(const char* call, const Effect::AudioEffectContext& context) {
        if (recorder) recorder->add(call, tag, context);
    }
};

// "音声ファイル".
class ToneSource : public AudioEffect {
public:
    ToneSource(std::string tag, Recorder* recorder)
        : AudioEffect("音声ファイル", Effect::EffectRole::Input, Effect::EffectMedia::Audio, std::move(tag), recorder) {
    }

    Effect::AudioHandle inputAudio(Effect::AudioEffectContext& context) override {
        record("input", context);
        if (throwsInInput) throw std::runtime_error("input failed: " + tag);
        if (givesNothing) return nullptr;
        auto block = std::make_unique<Media::AudioBuffer>();
        block->resize(context.sampleCount, mono ? 1 : 2);
        float* left = block->getChannelBuffer(0);
        float* right = block->getChannelBuffer(1);
        for (int i = 0; i < context.sampleCount; ++i) {
            left[i] = ramp ? rampLeft(context.sceneSample + i) : level;
            if (!mono) right[i] = ramp ? rampRight(context.sceneSample + i) : -level;
        }
        return block;
    }

    bool ramp = true; // else the constant level (left) and its negative (right)
    float level = 0.25f;
    bool mono = false; // one channel: the left values
    bool throwsInInput = false;
    bool givesNothing = false;
};

// "グループ制御(音声)": fixed gains for the objects it governs.
class GroupAudio : public AudioEffect, public Render::GroupAudioControlState {
public:
    GroupAudio(std::string tag, Recorder* recorder)
        : AudioEffect("グループ制御(音声)", Effect::EffectRole::Control, Effect::EffectMedia::Audio, std::move(tag),
                      recorder) {
        kind = Effect::EffectKind::GroupAudioControl;
    }
    void controlAudio(Effect::AudioEffectContext& context) override { record("control", context); }

    float leftGain = 1.0f;
    float rightGain = 1.0f;
};

// "音声再生": adds the block into the mix with the context's gains, times the governing group
// audio control's.
class MixOutput : public AudioEffect {
public:
    MixOutput(std::string tag, Recorder* recorder)
        : AudioEffect("音声再生", Effect::EffectRole::Output, Effect::EffectMedia::Audio, std::move(tag), recorder) {}

    void outputAudio(Effect::AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) override {
        record("output", context);
        float left = context.leftGain;
        float right = context.rightGain;
        if (context.groupAudioControl && !context.groupAudioControl->effects.empty())
            if (auto* group = dynamic_cast<GroupAudio*>(context.groupAudioControl->effects.front().get())) {
                left *= group->leftGain;
                right *= group->rightGain;
            }
        const int count = std::min(mix.getSampleCount(), audio.getSampleCount());
        for (int i = 0; i < count; ++i) {
            mix.getChannelBuffer(0)[i] += left * audio.getChannelBuffer(0)[i];
            mix.getChannelBuffer(1)[i] += right * audio.getChannelBuffer(1)[i];
        }
    }
};

// "音量調整": multiplies the samples, or leaves none.
class GainFilter : public AudioEffect {
public:
    GainFilter(std::string tag, Recorder* recorder)
        : AudioEffect("音量調整", Effect::EffectRole::Filter, Effect::EffectMedia::Audio, std::move(tag), recorder) {}

    Effect::AudioHandle filterAudio(Effect::AudioEffectContext& context, Effect::AudioHandle audio) override {
        record("filter", context);
        if (dropsSamples) return nullptr;
        for (int channel = 0; channel < audio->getChannelCount(); ++channel) {
            float* samples = audio->getChannelBuffer(channel == 0 ? 0 : 1);
            for (int i = 0; i < audio->getSampleCount(); ++i) samples[i] *= gain;
        }
        return audio;
    }

    float gain = 2.0f;
    bool dropsSamples = false;
};

// "時間制御(オブジェクト)": the layers it governs are heard at another frame.
class TimeShift : public AudioEffect {
public:
    TimeShift(std::string tag, Recorder* recorder, int toFrame)
        : AudioEffect("時間制御(オブジェクト)", Effect::EffectRole::Control, Effect::EffectMedia::VideoAudio,
                      std::move(tag), recorder),
          toFrame(toFrame) {
        kind = Effect::EffectKind::TimeControl;
    }
    void prefetchAudio(Effect::AudioEffectContext& context) override {
        AudioEffect::prefetchAudio(context);
        context.frame = toFrame;
        context.time = toFrame;
        context.sceneSample = Render::firstSampleOfFrame(*context.scene, toFrame);
    }

    int toFrame;
};

// An object of the source and the output on the layer, frames start to end.
inline std::shared_ptr<Edit::Object> addTone(Edit::Scene& scene, int layer, std::shared_ptr<ToneSource> source,
                                             int start = 0, int end = 299) {
    auto object = scene.addObject(layer, start, end);
    auto output = std::make_shared<MixOutput>(source->tag + ".out", source->recorder);
    object->effects = {std::move(source), std::move(output)};
    scene.flushLayers();
    return object;
}

// A control object (the model marks the controls that govern following layers).
inline std::shared_ptr<Edit::Object> addControl(Edit::Scene& scene, int layer, std::shared_ptr<AudioEffect> control,
                                                int range, int start = 0, int end = 299) {
    control->layerRange.value = range;
    auto object = scene.addObject(layer, start, end);
    object->effects = {std::move(control)};
    object->hasLayerRange = true;
    scene.flushLayers();
    return object;
}

} // namespace AudioTest
