#pragma once
// Control objects that act on the objects of the following layers: "グループ制御" (placement),
// "グループ制御(音声)" (volume and pan), "時間制御(オブジェクト)" (time) and "部分フィルタ"
// (applies the filters after it to an area of the frame).
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_effect.h"
#include "effect/move_xy_anchor_effect.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"
#include "render/control_state.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Effect {

class GroupControl : public MoveEffect, public Render::GroupControlState {
public:
    GroupControl();
    std::shared_ptr<EffectBase> createInstance() override;
    EffectItemInteger& getLayerRange() override;
    // The world and view of the governed objects for the context's frame: its own rotation, zoom
    // and position, inside the enclosing group's when there is one, else with a perspective
    // centred on the group.
    void controlVideo(EffectContext& context) override;

    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", 0, -100000, 100000, 0.01};
    EffectItemNumber rotationX{&items, "X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationY{&items, "Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationZ{&items, "Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{&items, "拡大率", 100, 0, 10000, 0.001};
    EffectItemLayerRange layerRange{&items, ItemType::LayerRange, "対象レイヤー数"}; // 0: every following layer
    EffectItemNumber::LinkedItems positionList;
};

class GroupAudioControl : public EffectBase, public Render::GroupAudioControlState {
public:
    GroupAudioControl();
    std::shared_ptr<EffectBase> createInstance() override;
    EffectItemInteger& getLayerRange() override;
    // The left and right gains of the governed objects, times the enclosing group's.
    void controlAudio(AudioEffectContext& context) override;

    EffectItemNumber volume{&items, "音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{&items, "左右", 0, -100, 100, 0.01};
    EffectItemLayerRange layerRange{&items, ItemType::LayerRange, "対象レイヤー数"};
};

class TimeControl : public EffectBase {
public:
    TimeControl();
    std::shared_ptr<EffectBase> createInstance() override;
    EffectItemInteger& getLayerRange() override;
    // "位置" runs straight through 0 and 100 at constant speed over the whole object.
    void initDefault() override;
    // Move the context to the source time of the governed layers (audio also its first sample).
    void prefetchVideo(EffectContext& context) override;
    void prefetchAudio(AudioEffectContext& context) override;
    // The source time of the context's frame, stepping by `step` frames.
    double sourceTime(const EffectContextCommon& context, int step) const;

    EffectItemNumber position{&items, "位置", 0, 0, 100, 0.001}; // percent of the governed span
    EffectItemInteger repeat{&items, ItemType::Integer, "繰り返し"};
    EffectItemInteger frameSkip{&items, ItemType::Integer, "コマ落ち"};
    EffectItemLayerRange layerRange{&items, ItemType::LayerRange, "対象レイヤー数"};
};

class PartEffect : public MoveXYAnchorEffect {
public:
    struct Constants {
        std::int32_t offset[2]; // from a frame pixel to the filtered image's pixel
        float offsetMask[2]; // from a frame pixel to the area centre
        float inverseMaskSize[2]; // of the mask as drawn
        float angleS;
        float angleC;
    };
    static_assert(offsetof(Constants, offsetMask) == 8 && offsetof(Constants, inverseMaskSize) == 16);
    static_assert(offsetof(Constants, angleS) == 24 && offsetof(Constants, angleC) == 28 && sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    PartEffect();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // Lets the mask choice start loading its file or scene frame.
    void prefetchVideo(EffectContext& context) override;
    // The area is worked in plain frame pixels: no position, no centre.
    ObjectTransformContext getOutputView(EffectContext& context) override;
    // The frame beneath through the filters after this one, drawn back inside the area.
    void controlVideo(EffectContext& context) override;
    // "背景" is the whole frame: nothing to place.
    void createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height) override;

    EffectItemNumber x{&items, "X", 0, -5000, 5000, 1};
    EffectItemNumber y{&items, "Y", 0, -5000, 5000, 1};
    EffectItemNumber rotation{&items, "回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{&items, "サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{&items, "マスクの種類"};
    EffectItemCheck fitScene{&items, ItemType::Check, "シーンの長さを合わせる"};
    EffectItemCheck invertMask{&items, ItemType::Check, "マスクの反転"};
    EffectItemNumber::LinkedItems positionList;

private:
    bool wholeFrame() const { return mask.figure == 0 && mask.scene < 0; }

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
