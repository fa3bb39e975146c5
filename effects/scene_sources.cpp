#include "effects/scene_sources.h"

namespace Effect {

SceneLoad::SceneLoad() {
    writeEffectHeader(*this, "シーン", EffectRole::Input, EffectMedia::VideoAudio);
    playPosition = &playPositionItem;
    playSpeed = &playSpeedItem;
    scene = &sceneItem;
    loop = &loopItem;
    mediaKind = EffectMedia::Video;
    playSpeedItem.notifyChange = true;
    setIntegerRange(sceneItem, 0, 0, 1000000);
    sceneItem.notifyChange = true;
    setDefaultCheck(loopItem, false);
    setupPlayPositionItem();
}

std::shared_ptr<EffectBase> SceneLoad::createInstance() { return std::make_shared<SceneLoad>(); }

FrameLoad::FrameLoad() {
    writeEffectHeader(*this, "フレームバッファ", EffectRole::Input, EffectMedia::Video);
    setDefaultCheck(keepAlpha, true);
    setDefaultCheck(clearFrameBuffer, false);
}

std::shared_ptr<EffectBase> FrameLoad::createInstance() { return std::make_shared<FrameLoad>(); }

BeforeObjectLoad::BeforeObjectLoad() {
    writeEffectHeader(*this, "直前オブジェクト", EffectRole::Input, EffectMedia::Video);
}

std::shared_ptr<EffectBase> BeforeObjectLoad::createInstance() { return std::make_shared<BeforeObjectLoad>(); }

} // namespace Effect
