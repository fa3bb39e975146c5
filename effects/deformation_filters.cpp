#include "effects/deformation_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "変形";
}

RippleFilter::RippleFilter() {
    writeEffectHeader(*this, "波紋", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    setIntegerRange(waveCount, 0, 0, 100);
    setIntegerRange(waveInterval, 0, 0, 100);
    setIntegerRange(amplification, 0, -100, 100);
    label = category;
}

std::shared_ptr<EffectBase> RippleFilter::createInstance() { return std::make_shared<RippleFilter>(); }

RasterFilter::RasterFilter() {
    writeEffectHeader(*this, "ラスター", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(vertical, false);
    setDefaultCheck(randomAmplitude, false);
    label = category;
}

std::shared_ptr<EffectBase> RasterFilter::createInstance() { return std::make_shared<RasterFilter>(); }

PolarFilter::PolarFilter() {
    writeEffectHeader(*this, "極座標変換", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> PolarFilter::createInstance() { return std::make_shared<PolarFilter>(); }

} // namespace Effect
