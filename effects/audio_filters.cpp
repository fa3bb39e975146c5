#include "effects/audio_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "音声効果";
}

AudioFadeFilter::AudioFadeFilter() {
    writeEffectHeader(*this, "音量フェード", EffectRole::Filter, EffectMedia::Audio);
    label = category;
}

std::shared_ptr<EffectBase> AudioFadeFilter::createInstance() { return std::make_shared<AudioFadeFilter>(); }

AudioMonoFilter::AudioMonoFilter() {
    writeEffectHeader(*this, "モノラル化", EffectRole::Filter, EffectMedia::Audio);
    label = category;
}

std::shared_ptr<EffectBase> AudioMonoFilter::createInstance() { return std::make_shared<AudioMonoFilter>(); }

AudioVolume::AudioVolume() {
    writeEffectHeader(*this, "音量調整", EffectRole::Filter, EffectMedia::Audio);
    label = category;
}

std::shared_ptr<EffectBase> AudioVolume::createInstance() { return std::make_shared<AudioVolume>(); }

} // namespace Effect
