/*
 * Gives objects a picture, and for scenes also sound, from material that has already been
 * rendered. SceneLoad turns its scene number into a cache name, and its four picture and sound
 * calls go through cacheName before they reach the shared media calls, so they agree on when there
 * is nothing to give. FrameLoad copies the target frame, and BeforeObjectLoad takes the image held
 * by the renderer.
 */
#include "effects/scene_sources.h"

#include "effects/media_source_calls.h"
#include "media/audio_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "model/scene.h"
#include "render/cache/scene_file_name.h"
#include "render/previous_object.h"

namespace Effect {

SceneLoad::SceneLoad() {
    writeEffectHeader(*this, "シーン", EffectRole::Input, EffectMedia::VideoAudio);
    kind = EffectKind::SceneSource;
    // These pointers lead to members of this same object. createInstance runs the constructor
    // again, so each instance points to its own items and not to those of the prototype.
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

std::optional<std::string> SceneLoad::cacheName(const EffectFacts& facts) {
    // Scene 0 is tested first, so no media information is loaded for it.
    if (sceneItem.value == 0 || !loadMediaInfo(facts)) return std::nullopt;
    return Cache::makeSceneFileName(sceneItem.value);
}

ImageHandle SceneLoad::inputVideo(EffectContext& context) {
    const auto name = cacheName(context.facts);
    return name ? fetchMediaFrame(*this, *name, 0, context, {}) : nullptr;
}

void SceneLoad::prefetchVideo(EffectContext& context) {
    // Name and arguments match those of inputVideo, so what is preloaded is what will be fetched.
    if (const auto name = cacheName(context.facts)) preloadMediaFrame(*this, *name, 0, context);
}

AudioHandle SceneLoad::inputAudio(AudioEffectContext& context) {
    const auto name = cacheName(context.facts);
    return name ? fetchMediaAudio(*this, *name, 0, context) : nullptr;
}

void SceneLoad::prefetchAudio(AudioEffectContext& context) {
    if (const auto name = cacheName(context.facts)) preloadMediaAudio(*this, *name, 0, context);
}

std::string SceneLoad::getDisplayName() {
    if (sceneItem.value != 0) {
        // The name is built directly, because there are no facts here to give to cacheName. A
        // scene that is not found or has an empty name falls through to the effect's own name.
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
        // A new speed changes only how long the object must be, so the media information is kept.
        if (item && *item == &playSpeedItem) return fitObjectToMediaLength(event);
        // The stamp is reset before the information is loaded again. If loading fails, the object
        // keeps its length.
        infoStamp = 0;
        if (!loadMediaInfo(event.facts)) return false;
        fitObjectLength(event, true);
        return true;
    }
    case EditEventKind::FramesChanged:
    case EditEventKind::StartChanged:
    case EditEventKind::EndChanged: return adjustPlayPositionOnEdit(event);
    case EditEventKind::ShowMediaInfo: return getMediaInfoText(event.facts);
    default: return false;
    }
}

void SceneLoad::customizeSetting(Component::EffectSetting& block) { pressShowsInformation(block, sceneItem); }

FrameLoad::FrameLoad() {
    writeEffectHeader(*this, "フレームバッファ", EffectRole::Input, EffectMedia::Video);
    kind = EffectKind::FrameBuffer;
    setDefaultCheck(keepAlpha, true);
    setDefaultCheck(clearFrameBuffer, false);
}

std::shared_ptr<EffectBase> FrameLoad::createInstance() { return std::make_shared<FrameLoad>(); }

ImageHandle FrameLoad::inputVideo(EffectContext& context) {
    Media::RenderBuffer* frame = context.transform.target;
    if (!frame || frame->width == 0 || frame->height == 0) return nullptr;
    // The copy must precede the clearing, or the object would receive an empty picture.
    auto copy = frame->createResourceBuffer(keepAlpha.value != 0);
    if (clearFrameBuffer.value) {
        const float transparent[4] = {0, 0, 0, 0};
        frame->clear(transparent);
    }
    return copy;
}

BeforeObjectLoad::BeforeObjectLoad() {
    writeEffectHeader(*this, "直前オブジェクト", EffectRole::Input, EffectMedia::Video);
}

std::shared_ptr<EffectBase> BeforeObjectLoad::createInstance() { return std::make_shared<BeforeObjectLoad>(); }

ImageHandle BeforeObjectLoad::inputVideo(EffectContext& context) {
    // Returns before the take, so the held image is not claimed by a call without a cache.
    if (!context.resourceCache) return nullptr;
    return Render::takePreviousObjectImage();
}

} // namespace Effect
