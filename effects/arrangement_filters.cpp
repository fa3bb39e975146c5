#include "effects/arrangement_filters.h"

namespace Effect {

namespace {
constexpr const char* category = "配置";
}

// Stands at the top of the filter menu: no menu folder.
TempDraw::TempDraw() { writeEffectHeader(*this, "オフスクリーン描画", EffectRole::Filter, EffectMedia::Video); }

std::shared_ptr<EffectBase> TempDraw::createInstance() { return std::make_shared<TempDraw>(); }

ImageLoop::ImageLoop() {
    writeEffectHeader(*this, "画像ループ", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(individual, false);
    label = category;
}

std::shared_ptr<EffectBase> ImageLoop::createInstance() { return std::make_shared<ImageLoop>(); }

ObjectDivide::ObjectDivide() {
    writeEffectHeader(*this, "オブジェクト分割", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> ObjectDivide::createInstance() { return std::make_shared<ObjectDivide>(); }

} // namespace Effect
