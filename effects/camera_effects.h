#pragma once
// Filters of the objects under a camera: the two lights, the light bloom, the material and the
// camera options.
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"
#include "media/render_buffer.h"

#include <array>
#include <memory>

namespace Effect {

class CameraLight : public EffectBase {
public:
    CameraLight();
    std::shared_ptr<EffectBase> createInstance() override;
    // Appends a parallel light to the frame's list.
    void prefetchVideo(EffectContext& context) override;
    // The light the items give at the context.
    Media::LightRecord makeLight(const EffectContextCommon& context) const;

    EffectItemNumber latitude{&items, "緯度", 0, -3600, 3600, 0.01};
    EffectItemNumber longitude{&items, "経度", 0, -3600, 3600, 0.01};
    EffectItemNumber tilt{&items, "傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber brightness{&items, "明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{&items, ItemType::Color, "色"};
};

class CameraLightAmbient : public EffectBase {
public:
    CameraLightAmbient();
    std::shared_ptr<EffectBase> createInstance() override;
    // Appends an ambient light to the frame's list.
    void prefetchVideo(EffectContext& context) override;
    Media::LightRecord makeLight(const EffectContextCommon& context) const;

    EffectItemNumber brightness{&items, "明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{&items, ItemType::Color, "色"};
};

class CameraLightBloom : public EffectBase {
public:
    CameraLightBloom();
    std::shared_ptr<EffectBase> createInstance() override;
    // The shaders of the box sums, made once on the registry's prototype when there is a GPU.
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // A glow around the parts of the finished camera frame brighter than white.
    void controlVideo(EffectContext& context) override;

    // The blur radii of the four widening additions for a spread of r (integer quotients).
    static std::array<int, 4> additionRadii(int spread);

    struct CommonResource;

    EffectItemNumber strength{&items, "強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{&items, "拡散", 400, 0, 2000, 1};

private:
    std::shared_ptr<CommonResource> resource_;
    void blur(Media::ResourceBuffer& image, Media::ResourceBuffer& work, int radius);
};

class MaterialSetting : public EffectBase {
public:
    MaterialSetting();
    std::shared_ptr<EffectBase> createInstance() override;
    // Sets the object's gloss; the image passes unchanged.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber gloss{&items, "光沢度", 70, 0, 100, 1};
};

class CameraOption : public EffectBase {
public:
    // 0 "標準" (the object's own rotation) and 3 "カメラの方を向く" (facing the camera).
    static const OptionList& orientationList();

    CameraOption();
    std::shared_ptr<EffectBase> createInstance() override;
    // Sets the object's orientation and back-face hiding; the image passes unchanged.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemSelect orientation{&items, "オブジェクトの向き", 0, orientationList()};
    EffectItemCheck hideBackFace{&items, ItemType::Check, "裏面を表示しない"};
};

} // namespace Effect
