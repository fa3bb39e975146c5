#include "effects/color_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "色調整";
}

ColorFilter::ColorFilter() {
    writeEffectHeader(*this, "色調補正", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(saturate, true);
    label = category;
}

std::shared_ptr<EffectBase> ColorFilter::createInstance() { return std::make_shared<ColorFilter>(); }

const OptionList& GradationFilter::shapeList() {
    static const OptionList list = makeOptionList({{0, "線形"}, {1, "円形"}, {2, "矩形"}, {3, "凸形"}});
    return list;
}

GradationFilter::GradationFilter() {
    writeEffectHeader(*this, "グラデーション", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    setDefaultColor(startColor, 255, 255, 255);
    setDefaultColor(endColor, 0, 0, 0);
    label = category;
}

std::shared_ptr<EffectBase> GradationFilter::createInstance() { return std::make_shared<GradationFilter>(); }

MonochromeFilter::MonochromeFilter() {
    writeEffectHeader(*this, "単色化", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 255, 255, 255);
    setDefaultCheck(keepLuminance, true);
    label = category;
}

std::shared_ptr<EffectBase> MonochromeFilter::createInstance() { return std::make_shared<MonochromeFilter>(); }

ColorChangeFilter::ColorChangeFilter() {
    writeEffectHeader(*this, "特定色域変換", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(beforeColor, 0, 0, 0);
    setDefaultColor(afterColor, 255, 255, 255);
    setDefaultCheck(colorCorrection, false);
    label = category;
}

std::shared_ptr<EffectBase> ColorChangeFilter::createInstance() { return std::make_shared<ColorChangeFilter>(); }

} // namespace Effect
