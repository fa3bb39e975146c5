#pragma once
// The basic transform filters: "座標", "拡大率", "透明度", "回転", "領域拡張" and "反転".
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_xyz_anchor_effect.h"
#include "effects/builtin_effect.h"
#include "media/shader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Effect {

class BasicMove : public MoveXYZAnchorEffect {
public:
    BasicMove();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", 0, -100000, 100000, 0.01};
    EffectItemNumber::LinkedItems positionList;
};

class BasicScale : public EffectBase {
public:
    BasicScale();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber scale{&items, "拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{&items, "X", 100, 0, 10000, 0.001};
    EffectItemNumber y{&items, "Y", 100, 0, 10000, 0.001};
    EffectItemNumber z{&items, "Z", 100, 0, 10000, 0.001};
};

class BasicAlpha : public EffectBase {
public:
    BasicAlpha();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber transparency{&items, "透明度", 0, 0, 100, 0.01};
};

class BasicAngle : public EffectBase {
public:
    BasicAngle();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber x{&items, "X", 0, -3600, 3600, 0.01};
    EffectItemNumber y{&items, "Y", 0, -3600, 3600, 0.01};
    EffectItemNumber z{&items, "Z", 0, -3600, 3600, 0.01};
};

class BasicExpand : public EffectBase {
public:
    BasicExpand();
    std::shared_ptr<EffectBase> createInstance() override;
    // A new image with the border around the picture; the given one when no side grows.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber top{&items, "上", 0, 0, 4000, 1};
    EffectItemNumber bottom{&items, "下", 0, 0, 4000, 1};
    EffectItemNumber left{&items, "左", 0, 0, 4000, 1};
    EffectItemNumber right{&items, "右", 0, 0, 4000, 1};
    EffectItemCheck fill{&items, ItemType::Check, "塗りつぶし"}; // repeat the edge pixels
};

class BasicInvert : public EffectBase {
public:
    // The constants of the three passes, each in the shared 16-byte buffer of the built-in set.
    struct FlipConstants {
        std::int32_t offset[2];
        std::int32_t step[2];
    };
    struct ColorConstants {
        float offset;
        float step;
        float invert;
    };
    static_assert(offsetof(FlipConstants, step) == 8 && sizeof(FlipConstants) == 16);
    static_assert(offsetof(ColorConstants, invert) == 8 && sizeof(ColorConstants) == 12);

    // The flip, colour inversion and alpha inversion shaders, in pass order.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 3> shaders;
    };

    BasicInvert();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // Up to three passes, each into a new image; the given one when no check is on.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemCheck flipVertical{&items, ItemType::Check, "上下反転"};
    EffectItemCheck flipHorizontal{&items, ItemType::Check, "左右反転"};
    EffectItemCheck invertLuminance{&items, ItemType::Check, "輝度反転"};
    EffectItemCheck invertHue{&items, ItemType::Check, "色相反転"};
    EffectItemCheck invertTransparency{&items, ItemType::Check, "透明度反転"};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
