#include "effects/scene_sources.h"

#include "effects/media_source_calls.h"
#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "model/scene.h"
#include "render/cache/scene_file_name.h"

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

std::optional<std::string> SceneLoad::cacheName() {
    if (sceneItem.value == 0 || !loadMediaInfo()) return std::nullopt;
    return Cache::makeSceneFileName(sceneItem.value);
}

ImageHandle SceneLoad::inputVideo(EffectContext& context) {
    const auto name = cacheName();
    return name ? fetchMediaFrame(*this, *name, 0, context, {}) : nullptr;
}

void SceneLoad::prefetchVideo(EffectContext& context) {
    if (const auto name = cacheName()) preloadMediaFrame(*this, *name, 0, context);
}

AudioHandle SceneLoad::inputAudio(AudioEffectContext& context) {
    const auto name = cacheName();
    return name ? fetchMediaAudio(*this, *name, 0, context) : nullptr;
}

void SceneLoad::prefetchAudio(AudioEffectContext& context) {
    if (const auto name = cacheName()) preloadMediaAudio(*this, *name, 0, context);
}

std::string SceneLoad::getDisplayName() {
    if (sceneItem.value != 0) {
        const auto found = Cache::findSceneOfFileName(Cache::makeSceneFileName(sceneItem.value));
        if (found && !found->name.empty()) return found->name;
    }
    return EffectBase::getDisplayName();
}

int SceneLoad::getStreamInfo(int query) { return query == 0 ? 1 : 0; }

bool SceneLoad::editEvent(EditEvent& event) {
    switch (event.kind) {
    case EditEventKind::ItemChanged: {
        const auto* item = std::get_if<EffectItem*>(&event.detail);
        if (item && *item == &playSpeedItem) return fitObjectToMediaLength(event);
        infoStamp = 0;
        if (!loadMediaInfo()) return false;
        fitObjectLength(event, true);
        return true;
    }
    case EditEventKind::FramesChanged:
    case EditEventKind::StartChanged:
    case EditEventKind::EndChanged: return adjustPlayPositionOnEdit(event);
    case EditEventKind::ShowMediaInfo: return getMediaInfoText();
    default: return false;
    }
}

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
