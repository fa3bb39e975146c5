#include "effects/processing_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "加工";
}

ShapeFilter::ShapeFilter() {
    writeEffectHeader(*this, "シャープ", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> ShapeFilter::createInstance() { return std::make_shared<ShapeFilter>(); }

NoiseReductionFilter::NoiseReductionFilter() {
    writeEffectHeader(*this, "ノイズ除去", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> NoiseReductionFilter::createInstance() { return std::make_shared<NoiseReductionFilter>(); }

const OptionList& DeinterlaceFilter::methodList() {
    static const OptionList list = makeOptionList({{0, "奇数"}, {1, "偶数"}, {2, "二重化"}});
    return list;
}

DeinterlaceFilter::DeinterlaceFilter() {
    writeEffectHeader(*this, "インターレース解除", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> DeinterlaceFilter::createInstance() { return std::make_shared<DeinterlaceFilter>(); }

const OptionList& NoiseFilter::blendList() {
    static const OptionList list = makeOptionList({{0, "アルファ値と乗算"}, {1, "明るさと乗算"}});
    return list;
}

const OptionList& NoiseFilter::kindList() {
    static const OptionList list =
        makeOptionList({{0, "Type1"}, {1, "Type2"}, {2, "Type3"}, {3, "Type4"}, {4, "Type5"}, {5, "Type6"}});
    return list;
}

NoiseFilter::NoiseFilter() {
    writeEffectHeader(*this, "ノイズ", EffectRole::Filter, EffectMedia::Video);
    setIntegerRange(seed, 0, 0, 100);
    label = category;
}

std::shared_ptr<EffectBase> NoiseFilter::createInstance() { return std::make_shared<NoiseFilter>(); }

MosaicFilter::MosaicFilter() {
    writeEffectHeader(*this, "モザイク", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> MosaicFilter::createInstance() { return std::make_shared<MosaicFilter>(); }

} // namespace Effect
