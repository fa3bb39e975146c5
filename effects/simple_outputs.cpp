#include "effects/simple_outputs.h"

#include "effect/effect_service.h"

#include <algorithm>
#include <cmath>

namespace Effect {

SimpleOutput::SimpleOutput() {
    writeEffectHeader(*this, "基本出力", EffectRole::Output, EffectMedia::Video);
    EffectItemNumber::linkItems(positionList, {&x, &y});
}

std::shared_ptr<EffectBase> SimpleOutput::createInstance() { return std::make_shared<SimpleOutput>(); }

ObjectTransformContext SimpleOutput::getOutputView(EffectContext& context) {
    ObjectTransformContext view = context.transform;
    if (!context.keepPosition) {
        view.x += static_cast<float>(roundToInt(x.getValue(context)));
        view.y += static_cast<float>(roundToInt(y.getValue(context)));
    }
    if (!context.keepPlacement) {
        const auto s = static_cast<float>(zoom.getValue(context) * 0.01);
        if (s != 1.0f) {
            view.zoomX *= s;
            view.zoomY *= s;
            view.zoomZ *= s;
        }
    }
    view.alpha *= static_cast<float>(1 - transparency.getValue(context) * 0.01);
    // 0 keeps the mode the object inherited.
    if (blendMode.value != 0) view.blendMode = std::clamp(blendMode.value, 0, 23);
    return view;
}

void SimpleOutput::outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) {
    auto& placement = context.transform;
    const auto whole = [](float value) { return std::floor(value) == value; };
    const bool plain = zoom.getValue(context) * 0.01 == 1 && placement.zoomX == 1 && placement.zoomY == 1 &&
                       placement.zoomZ == 1 && placement.rotationX == 0 && placement.rotationY == 0 &&
                       placement.rotationZ == 0 && whole(placement.x) && whole(placement.y) && whole(placement.z) &&
                       whole(placement.centerX) && whole(placement.centerY) && whole(placement.centerZ);
    if (plain) {
        if (!context.keepPosition) {
            placement.x += static_cast<float>(roundToInt(x.getValue(context)));
            placement.y += static_cast<float>(roundToInt(y.getValue(context)));
        }
        drawObject2D(context, target, image);
        return;
    }
    placement.cameraControl.reset();
    placement.groupControl.reset();
    drawObject3D(context, target, image);
}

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
