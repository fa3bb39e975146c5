#include "effects/light_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "光効果";
}

const OptionList& GlowFilter::shapeList() {
    static const OptionList list = makeOptionList({{0, "通常"},
                                                   {1, "クロス(4本)"},
                                                   {2, "クロス(6本)"},
                                                   {3, "クロス(8本)"},
                                                   {4, "クロス(10本)"},
                                                   {5, "クロス(12本)"},
                                                   {6, "ライン"}});
    return list;
}

GlowFilter::GlowFilter() {
    writeEffectHeader(*this, "グロー", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(lightColor, 0, 0, 0);
    setDefaultCheck(lightOnly, false);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> GlowFilter::createInstance() { return std::make_shared<GlowFilter>(); }

BloomFilter::BloomFilter() {
    writeEffectHeader(*this, "発光", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(lightColor, 0, 0, 0);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BloomFilter::createInstance() { return std::make_shared<BloomFilter>(); }

const OptionList& FlashFilter::compositionList() {
    static const OptionList list = makeOptionList({{0, "前方に合成"}, {1, "後方に合成"}, {2, "光成分のみ"}});
    return list;
}

FlashFilter::FlashFilter() {
    writeEffectHeader(*this, "閃光", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(lightColor, 0, 0, 0);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> FlashFilter::createInstance() { return std::make_shared<FlashFilter>(); }

DiffusionFilter::DiffusionFilter() {
    writeEffectHeader(*this, "拡散光", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> DiffusionFilter::createInstance() { return std::make_shared<DiffusionFilter>(); }

LightFilter::LightFilter() {
    writeEffectHeader(*this, "ライト", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(backlight, false);
    setDefaultColor(color, 255, 255, 255);
    label = category;
}

std::shared_ptr<EffectBase> LightFilter::createInstance() { return std::make_shared<LightFilter>(); }

const OptionList& ColorShiftFilter::kindList() {
    static const OptionList list =
        makeOptionList({{0, "赤緑A"}, {1, "赤青A"}, {2, "緑青A"}, {3, "赤緑B"}, {4, "赤青B"}, {5, "緑青B"}});
    return list;
}

ColorShiftFilter::ColorShiftFilter() {
    writeEffectHeader(*this, "色ずれ", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> ColorShiftFilter::createInstance() { return std::make_shared<ColorShiftFilter>(); }

} // namespace Effect
