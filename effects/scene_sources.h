#pragma once
// Sources made from what is already rendered: "シーン" (another scene, picture and sound),
// "フレームバッファ" (the frame so far) and "直前オブジェクト" (the object drawn just before).
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/input_movie_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

class SceneLoad : public EffectBase, public InputMovieEffect {
public:
    SceneLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    ImageHandle inputVideo(EffectContext& context) override;
    void prefetchVideo(EffectContext& context) override;
    AudioHandle inputAudio(AudioEffectContext& context) override;
    void prefetchAudio(AudioEffectContext& context) override;
    // The scene's name when it has one.
    std::string getDisplayName() override;
    // 0: the object carries sound (always).
    int getStreamInfo(int query) override;
    bool editEvent(EditEvent& event) override;
    // A press on the scene row shows the scene's information.
    void customizeSetting(Component::EffectSetting& block) override;

    // The scene's name in the caches, or none for scene 0 or a scene whose length is unknown.
    std::optional<std::string> cacheName(const EffectFacts& facts);

    EffectItemNumber playPositionItem{&items, "再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber playSpeedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemScene sceneItem{&items, ItemType::Scene, "シーン"}; // 0: no scene
    EffectItemCheck loopItem{&items, ItemType::Check, "ループ再生"};
};

class FrameLoad : public EffectBase {
public:
    FrameLoad();
    std::shared_ptr<EffectBase> createInstance() override;
    // A copy of the frame composed so far; then the frame is cleared when asked.
    ImageHandle inputVideo(EffectContext& context) override;

    EffectItemCheck keepAlpha{&items, ItemType::Check, "アルファチャンネルを維持"};
    EffectItemCheck clearFrameBuffer{&items, ItemType::Check, "フレームバッファをクリア"};
};

// No parameters: the prototype is the header alone.
class BeforeObjectLoad : public EffectBase {
public:
    BeforeObjectLoad();
    std::shared_ptr<EffectBase> createInstance() override;
    // Takes the image of the object drawn just before; none after a control object or first.
    ImageHandle inputVideo(EffectContext& context) override;
};

} // namespace Effect
