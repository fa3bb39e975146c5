#include "effects/animation_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "アニメーション効果";
}

QuakeFilter::QuakeFilter() {
    writeEffectHeader(*this, "振動", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(randomStrength, true);
    setDefaultCheck(complex, false);
    label = category;
}

std::shared_ptr<EffectBase> QuakeFilter::createInstance() { return std::make_shared<QuakeFilter>(); }

ScriptEdit::ScriptEdit() : ScriptEffect("スクリプト制御", EffectRole::Filter, EffectMedia::Video) { label = category; }

std::shared_ptr<EffectBase> ScriptEdit::createInstance() { return std::make_shared<ScriptEdit>(); }

} // namespace Effect
