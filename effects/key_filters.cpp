#include "effects/key_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "抽出";
}

ChromaKeyFilter::ChromaKeyFilter() {
    writeEffectHeader(*this, "クロマキー", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(keyColor, 0, 0, 0);
    setDefaultCheck(colorCorrection, false);
    setDefaultCheck(transparencyCorrection, false);
    label = category;
}

std::shared_ptr<EffectBase> ChromaKeyFilter::createInstance() { return std::make_shared<ChromaKeyFilter>(); }

const OptionList& LuminanceKeyFilter::modeList() {
    static const OptionList list = makeOptionList({{0, "暗い部分を透過"},
                                                   {1, "明るい部分を透過"},
                                                   {2, "明暗部分を透過"},
                                                   {3, "明暗部分を透過(補間無し)"},
                                                   {4, "基準部分を透過"},
                                                   {5, "基準部分を透過(補間無し)"}});
    return list;
}

LuminanceKeyFilter::LuminanceKeyFilter() {
    writeEffectHeader(*this, "ルミナンスキー", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> LuminanceKeyFilter::createInstance() { return std::make_shared<LuminanceKeyFilter>(); }

ColorKeyFilter::ColorKeyFilter() {
    writeEffectHeader(*this, "カラーキー", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(keyColor, 0, 0, 0);
    label = category;
}

std::shared_ptr<EffectBase> ColorKeyFilter::createInstance() { return std::make_shared<ColorKeyFilter>(); }

EdgeFilter::EdgeFilter() {
    writeEffectHeader(*this, "エッジ抽出", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 255, 255, 255);
    setDefaultCheck(luminanceEdges, true);
    luminanceEdges.notifyChange = true;
    setDefaultCheck(alphaEdges, false);
    alphaEdges.notifyChange = true;
    label = category;
}

std::shared_ptr<EffectBase> EdgeFilter::createInstance() { return std::make_shared<EdgeFilter>(); }

bool EdgeFilter::editEvent(EditEvent& event) {
    if (event.kind != EditEventKind::ItemChanged) return false;
    auto* const* changed = std::get_if<EffectItem*>(&event.detail);
    if (changed && luminanceEdges.value && alphaEdges.value) {
        if (*changed == &luminanceEdges)
            alphaEdges.value = false;
        else if (*changed == &alphaEdges)
            luminanceEdges.value = false;
    }
    return true;
}

} // namespace Effect
