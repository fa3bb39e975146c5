#include "effects/clip_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "クリッピング";
}

ClipFilter::ClipFilter() {
    writeEffectHeader(*this, "クリッピング", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(moveCenter, false);
    label = category;
}

std::shared_ptr<EffectBase> ClipFilter::createInstance() { return std::make_shared<ClipFilter>(); }

LineClipFilter::LineClipFilter() {
    writeEffectHeader(*this, "斜めクリッピング", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    label = category;
}

std::shared_ptr<EffectBase> LineClipFilter::createInstance() { return std::make_shared<LineClipFilter>(); }

AngleClipFilter::AngleClipFilter() {
    writeEffectHeader(*this, "扇クリッピング", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    setDefaultCheck(centered, false);
    label = category;
}

std::shared_ptr<EffectBase> AngleClipFilter::createInstance() { return std::make_shared<AngleClipFilter>(); }

MaskFilter::MaskFilter() {
    writeEffectHeader(*this, "マスク", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y});
    mask.fitScene = &fitScene;
    setDefaultCheck(fitScene, false);
    setDefaultCheck(invertMask, false);
    setDefaultCheck(fitSize, false);
    label = category;
}

std::shared_ptr<EffectBase> MaskFilter::createInstance() { return std::make_shared<MaskFilter>(); }

} // namespace Effect
