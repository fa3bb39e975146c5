#include "effects/simple_outputs.h"

#include "effect/effect_service.h"

namespace Effect {

SimpleOutput::SimpleOutput() {
    writeEffectHeader(*this, "基本出力", EffectRole::Output, EffectMedia::Video);
    EffectItemNumber::linkItems(positionList, {&x, &y});
}

std::shared_ptr<EffectBase> SimpleOutput::createInstance() { return std::make_shared<SimpleOutput>(); }

ParticleOutput::ParticleOutput() {
    writeEffectHeader(*this, "パーティクル出力", EffectRole::Output, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y, &z});
    for (auto* item : {&randomOrigin, &directionAlongMotion, &rotationAlongMotion, &randomRotation3D})
        setDefaultCheck(*item, false);
}

std::shared_ptr<EffectBase> ParticleOutput::createInstance() { return std::make_shared<ParticleOutput>(); }

const EffectDefine* ParticleOutput::getDefaultInputEffect() {
    auto* registry = EffectService::find();
    if (!registry) return nullptr;
    auto found = registry->effectMap.find("図形");
    return found == registry->effectMap.end() ? nullptr : &found->second;
}

} // namespace Effect
