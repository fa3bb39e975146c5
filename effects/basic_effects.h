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
#include <optional>

namespace Effect {

class BasicMove : public MoveXYZAnchorEffect {
public:
    BasicMove();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // The offset moves the object within its parent's space, so the anchors sit at the object's
    // position (not at a point of its own image) and a drag moves through the camera and group.
    void createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height) override;
    void setCurrentAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                          std::uint32_t flags) override;
    // Skips a point where some coordinate has no value of its own or no movement claims it.
    void setSectionAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                          std::uint32_t flags) override;
    Vector4 getAnchorPosition(EffectContext& context, double time) override;
    // Which stored value of an item with `count` values belongs to point i of an object with n
    // midpoints; none when the values are not kept per point.
    static std::optional<int> valueSlot(int count, int i, int n);

    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", 0, -100000, 100000, 0.01};
    EffectItemNumber::LinkedItems positionList;

private:
    // The object's placement with its centre at 0 and the offset (dx, dy, dz) added, and the anchor
    // through it.
    ObjectTransformContext offsetPlacement(EffectContext& context, double dx, double dy, double dz) const;
    void addOffsetAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                         std::uint32_t flags, const ObjectTransformContext& placement);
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
