#include "effects/displacement_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "変形";
}

const OptionList& DisplacementFilter::methodList() {
    static const OptionList list = makeOptionList({{0, "移動変形"}, {1, "拡大変形"}, {2, "回転変形"}});
    return list;
}

DisplacementFilter::DisplacementFilter() {
    writeEffectHeader(*this, "ディスプレイスメントマップ", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y});
    // Another method shows other items, so the setting panel is rebuilt.
    method.notifyChange = true;
    map.fitScene = &fitScene;
    setDefaultCheck(fitScene, false);
    setDefaultCheck(fitSize, false);
    label = category;
}

std::shared_ptr<EffectBase> DisplacementFilter::createInstance() { return std::make_shared<DisplacementFilter>(); }

void DisplacementFilter::updateItemState() {
    moveX.visible = moveY.visible = method.value == 0;
    zoom.visible = zoomAspect.visible = method.value == 1;
    turn.visible = method.value == 2;
}

ResizeFilter::ResizeFilter() {
    writeEffectHeader(*this, "リサイズ", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(nearest, false);
    setDefaultCheck(inPixels, false);
    label = category;
}

std::shared_ptr<EffectBase> ResizeFilter::createInstance() { return std::make_shared<ResizeFilter>(); }

} // namespace Effect
