#pragma once
// The clipping filters: "クリッピング" crops the edges, "斜めクリッピング" keeps one side of a line or
// a band, "扇クリッピング" removes a sector and "マスク" multiplies the image by a figure, an image
// file or a scene.
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_xy_anchor_effect.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class ClipFilter : public EffectBase {
public:
    // Which edge an anchor moves.
    static constexpr std::uint32_t leftEdge = 0x20, rightEdge = 0x40, topEdge = 0x80, bottomEdge = 0x100;

    ClipFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    // A new image of the uncut part; none when nothing is left.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;
    // For the object being edited: an anchor at the middle of each edge of the width x height
    // image, unless its item holds no value of its own at the current point.
    void publishAnchors(EffectContext& context, int width, int height) override;
    // A drag cuts the anchor's edge by the pointer's movement in object coordinates since the last
    // position that changed a value. Other events are not handled.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    EffectItemNumber top{&items, "上", 0, 0, 4000, 1}; // pixels cut
    EffectItemNumber bottom{&items, "下", 0, 0, 4000, 1};
    EffectItemNumber left{&items, "左", 0, 0, 4000, 1};
    EffectItemNumber right{&items, "右", 0, 0, 4000, 1};
    EffectItemCheck moveCenter{&items, ItemType::Check, "中心の位置を変更"};
};

class LineClipFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float offset[2];
        float direction[2];
        float length;
        float range;
    };
    static_assert(sizeof(Constants) == 32);

    // The pixel shaders in the order above and the constant block.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 2> shaders;
        Media::ConstantBufferCommon constants;
    };

    LineClipFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread: keeps the side of the line toward (sin angle, -cos angle) from the point
    // (centre x, centre y) from the image centre, or with a width the band of that width (a
    // negative width keeps what lies outside it), with an edge blur + 1 pixels wide. In place.
    void clip(Media::ResourceBuffer& image, float angle, int width, float centerX, float centerY, int blur);

    EffectItemNumber centerX{&items, "中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{&items, "中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumber angle{&items, "角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{&items, "幅", 0, -2000, 2000, 1}; // of the band; 0 a single line
    EffectItemNumber::LinkedItems positionList;

private:
    std::shared_ptr<CommonResource> resource_;
};

class AngleClipFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float offset[2];
        float directionS[2];
        float directionE[2];
        float directionL[2];
        float range;
        float limit;
    };
    static_assert(sizeof(Constants) == 48);

    // The pixel shaders in the order above and the constant block.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 2> shaders;
        Media::ConstantBufferCommon constants;
    };

    AngleClipFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread: cuts away the sector of `range` degrees from the base angle (centred on it
    // when asked) around the point from the image centre, with soft edges. In place.
    void clip(Media::ResourceBuffer& image, float base, float range, float centerX, float centerY, int blur,
              bool centred);

    EffectItemNumber centerX{&items, "中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{&items, "中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumber baseAngle{&items, "基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber rangeAngle{&items, "範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centered{&items, ItemType::Check, "基準角を中央にする"};
    EffectItemNumber::LinkedItems positionList;

private:
    std::shared_ptr<CommonResource> resource_;
};

class MaskFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float offset[2];
        float inverseMaskSize[2];
        float angleS;
        float angleC;
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    MaskFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // Lets the mask choice start loading its file or scene frame.
    void prefetchVideo(EffectContext& context) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber x{&items, "X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{&items, "Y", 0, -5000, 5000, 0.1};
    EffectItemNumber rotation{&items, "回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{&items, "サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{&items, "マスクの種類"};
    EffectItemCheck fitScene{&items, ItemType::Check, "シーンの長さを合わせる"};
    EffectItemCheck invertMask{&items, ItemType::Check, "マスクの反転"};
    EffectItemCheck fitSize{&items, ItemType::Check, "元のサイズに合わせる"};
    EffectItemNumber::LinkedItems positionList;

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
