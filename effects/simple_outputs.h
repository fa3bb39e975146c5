#pragma once
// "基本出力" (the output of frame-buffer objects: flat placement only) and "パーティクル出力"
// (emits copies of the object as particles).
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/move_effect.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"
#include "media/vertex_list.h"

#include <cstdint>

namespace Effect {

class SimpleOutput : public EffectBase, public OutputShaderEffect {
public:
    SimpleOutput();
    std::shared_ptr<EffectBase> createInstance() override;
    // Whole-pixel position, zoom, transparency and blend mode on the inherited placement.
    ObjectTransformContext getOutputView(EffectContext& context) override;
    // A copy at a whole-pixel offset when nothing turns or scales the image; otherwise through the
    // placement matrices, with no camera and no group.
    void outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) override;

    EffectItemNumber x{&items, "X", 0, -10000, 10000, 1};
    EffectItemNumber y{&items, "Y", 0, -10000, 10000, 1};
    EffectItemNumber zoom{&items, "拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber transparency{&items, "透明度", 0, 0, 100, 0.01};
    EffectItemSelect blendMode{&items, "合成モード", 0, blendModeList()};
    EffectItemNumber::LinkedItems positionList;
};

class ParticleOutput : public MoveEffect, public OutputShaderEffect {
public:
    ParticleOutput();
    std::shared_ptr<EffectBase> createInstance() override;
    // The figure source "図形": a particle object can be made with this output alone.
    const EffectDefine* getDefaultInputEffect() override;
    // The emitter's position and the blend mode; every particle carries its own turn and zoom.
    ObjectTransformContext getOutputView(EffectContext& context) override;
    // Every particle emitted so far and still alive, newest first, in one list and one draw. The
    // course of each is worked out afresh from the time, so nothing is kept between frames.
    void outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) override;
    // The generator seed of the particles of an object on a 0-based layer starting at a frame.
    static std::int64_t particleKey(int layer, int start);

    static constexpr int maxParticles = 10000;

    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", 0, -100000, 100000, 0.01};
    EffectItemNumber rate{&items, "出力頻度", 20, 0, 500, 0.1}; // particles per second
    EffectItemNumber speed{&items, "出力速度", 400, 0, 20000, 0.1}; // pixels per second
    EffectItemNumber acceleration{&items, "加速度", 0, -20000, 20000, 0.1}; // pixels per second squared
    EffectItemNumber direction{&items, "出力方向", 0, -3600, 3600, 0.01}; // degrees
    EffectItemNumber spread{&items, "拡散角度", 30, 0, 360, 0.01}; // degrees
    EffectItemNumber transparency{&items, "透過率", 0, 0, 100, 0.01}; // percent at emission
    EffectItemNumber transparencySpeed{&items, "透過速度", 0, -200, 200, 0.01}; // percent per second
    EffectItemNumber zoom{&items, "拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber zoomSpeed{&items, "拡大速度", 0, -1000, 1000, 0.001};
    EffectItemNumber rotation{&items, "回転角", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationSpeed{&items, "回転速度", 0, -10, 10, 0.01}; // turns per second
    EffectItemNumber gravity{&items, "重力", 0, -2000, 2000, 0.01};
    EffectItemNumber lifetime{&items, "生存時間", 0, 0, 600, 0.1}; // seconds, 0 unlimited
    EffectItemCheck randomOrigin{&items, ItemType::Check, "移動範囲の座標からランダムに出力"};
    EffectItemCheck directionAlongMotion{&items, ItemType::Check, "出力方向の基準を移動方向にする"};
    EffectItemCheck rotationAlongMotion{&items, ItemType::Check, "回転角の基準を移動方向にする"};
    EffectItemCheck randomRotation3D{&items, ItemType::Check, "3Dランダム回転"};
    EffectItemSelect blendMode{&items, "合成モード", 0, blendModeList()};
    EffectItemNumber::LinkedItems positionList;

private:
    // Adds particle n, emitted at frame t0 and a seconds old, to `collected`.
    void addParticle(const EffectContext& context, const Media::VertexList& base, Media::VertexList& collected,
                     std::int64_t n, double t0, double age) const;
};

} // namespace Effect
