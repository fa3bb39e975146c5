#include "effects/basic_effects.h"

namespace Effect {
namespace {

void writeBasicHeader(EffectBase& effect, const char* name) {
    writeEffectHeader(effect, name, EffectRole::Filter, EffectMedia::Video);
}

} // namespace

BasicMove::BasicMove() {
    writeBasicHeader(*this, "座標");
    setPositionItems(positionList, {&x, &y, &z});
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicMove::createInstance() { return std::make_shared<BasicMove>(); }

BasicScale::BasicScale() {
    writeBasicHeader(*this, "拡大率");
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicScale::createInstance() { return std::make_shared<BasicScale>(); }

BasicAlpha::BasicAlpha() {
    writeBasicHeader(*this, "透明度");
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicAlpha::createInstance() { return std::make_shared<BasicAlpha>(); }

BasicAngle::BasicAngle() {
    writeBasicHeader(*this, "回転");
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicAngle::createInstance() { return std::make_shared<BasicAngle>(); }

BasicExpand::BasicExpand() {
    writeBasicHeader(*this, "領域拡張");
    setDefaultCheck(fill, false);
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicExpand::createInstance() { return std::make_shared<BasicExpand>(); }

BasicInvert::BasicInvert() {
    writeBasicHeader(*this, "反転");
    for (auto* item : {&flipVertical, &flipHorizontal, &invertLuminance, &invertHue, &invertTransparency})
        setDefaultCheck(*item, false);
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicInvert::createInstance() { return std::make_shared<BasicInvert>(); }

} // namespace Effect
