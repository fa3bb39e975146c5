#include "effects/fade_wipe_filters.h"

namespace Effect {

FadeFilter::FadeFilter() {
    writeEffectHeader(*this, "フェード", EffectRole::Filter, EffectMedia::Video);
    label = "切り替え効果";
}

std::shared_ptr<EffectBase> FadeFilter::createInstance() { return std::make_shared<FadeFilter>(); }

WipeFilter::WipeFilter() {
    writeEffectHeader(*this, "ワイプ", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(keepAspect, true);
    setDefaultCheck(reverseIn, false);
    setDefaultCheck(reverseOut, false);
    label = "切り替え効果";
}

std::shared_ptr<EffectBase> WipeFilter::createInstance() { return std::make_shared<WipeFilter>(); }

} // namespace Effect
