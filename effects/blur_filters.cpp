#include "effects/blur_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "ぼかし";
}

BokashiFilter::BokashiFilter() {
    writeEffectHeader(*this, "ぼかし", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BokashiFilter::createInstance() { return std::make_shared<BokashiFilter>(); }

BokehFilter::BokehFilter() {
    writeEffectHeader(*this, "レンズブラー", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BokehFilter::createInstance() { return std::make_shared<BokehFilter>(); }

BlurFilter::BlurFilter() {
    writeEffectHeader(*this, "放射ブラー", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BlurFilter::createInstance() { return std::make_shared<BlurFilter>(); }

BlurDirectionFilter::BlurDirectionFilter() {
    writeEffectHeader(*this, "方向ブラー", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BlurDirectionFilter::createInstance() { return std::make_shared<BlurDirectionFilter>(); }

BorderBlurFilter::BorderBlurFilter() {
    writeEffectHeader(*this, "境界ぼかし", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(blurAlpha, false);
    label = category;
}

std::shared_ptr<EffectBase> BorderBlurFilter::createInstance() { return std::make_shared<BorderBlurFilter>(); }

} // namespace Effect
