#include "effects/standard_outputs.h"

namespace Effect {

BasicOutput::BasicOutput(const char* name, EffectMedia media) {
    writeEffectHeader(*this, name, EffectRole::Output, media);
    setPositionItems(positionList, {&x, &y, &z});
    zoomItem = &zoom;
}

VideoOutput::VideoOutput() : BasicOutput("標準描画", EffectMedia::Video) {}

std::shared_ptr<EffectBase> VideoOutput::createInstance() { return std::make_shared<VideoOutput>(); }

MovieOutput::MovieOutput() : BasicOutput("映像再生", EffectMedia::VideoAudio) {}

std::shared_ptr<EffectBase> MovieOutput::createInstance() { return std::make_shared<MovieOutput>(); }

AudioOutput::AudioOutput() { writeEffectHeader(*this, "音声再生", EffectRole::Output, EffectMedia::Audio); }

std::shared_ptr<EffectBase> AudioOutput::createInstance() { return std::make_shared<AudioOutput>(); }

} // namespace Effect
