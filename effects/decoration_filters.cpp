#include "effects/decoration_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "装飾";
}

BorderFilter::BorderFilter() {
    writeEffectHeader(*this, "縁取り", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 255, 255, 255);
    label = category;
}

std::shared_ptr<EffectBase> BorderFilter::createInstance() { return std::make_shared<BorderFilter>(); }

DropShadowFilter::DropShadowFilter() {
    writeEffectHeader(*this, "ドロップシャドウ", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 0, 0, 0);
    setDefaultCheck(separate, false);
    label = category;
}

std::shared_ptr<EffectBase> DropShadowFilter::createInstance() { return std::make_shared<DropShadowFilter>(); }

BevelFilter::BevelFilter() {
    writeEffectHeader(*this, "凸エッジ", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> BevelFilter::createInstance() { return std::make_shared<BevelFilter>(); }

} // namespace Effect
