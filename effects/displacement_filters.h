#pragma once
// The resampling filters of the deformation menu: "ディスプレイスメントマップ" (pixels moved, zoomed
// or turned by the colours of a map) and "リサイズ".
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/move_xy_anchor_effect.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"

#include <array>
#include <memory>
#include <mutex>

namespace Effect {

class DisplacementMapPlane;

class DisplacementFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float offset[2];
        float len[2];
        float inverseMaskSize[2];
        float angleS;
        float angleC;
        int type;
    };
    static_assert(sizeof(Constants) == 48);

    // 0 "移動変形", 1 "拡大変形", 2 "回転変形".
    static const OptionList& methodList();

    // Move and zoom; rotation.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 2> shaders;
        Media::ConstantBufferCommon constants;
    };

    DisplacementFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // Lets the map choice start loading its file or scene frame.
    void prefetchVideo(EffectContext& context) override;
    // A new image of the same size; the same one without a map or with an empty one.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;
    // Shows only the deformation items of the chosen method.
    void updateItemState() override;

    // The gather reads five bilinear samples or more a pixel, which the software rasteriser draws
    // far slower than the processor works them: half-float images are displaced on the CPU. False
    // draws with the shaders, as tests compare the two.
    bool onCpu = true;

    EffectItemNumber x{&items, "X", 0, -5000, 5000, 0.1}; // centre of the map, from the image centre
    EffectItemNumber y{&items, "Y", 0, -5000, 5000, 0.1};
    EffectItemNumber rotation{&items, "回転", 0, -3600, 3600, 0.01}; // of the map
    EffectItemNumber size{&items, "サイズ", 200, 0, 4000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.001};
    EffectItemNumber blur{&items, "ぼかし", 5, 0, 1000, 1};
    EffectItemNumber moveX{&items, "変形X", 0, -5000, 5000, 0.01};
    EffectItemNumber moveY{&items, "変形Y", 0, -5000, 5000, 0.01};
    EffectItemNumber zoom{&items, "拡大変形", 0, -5000, 5000, 0.01};
    EffectItemNumber zoomAspect{&items, "拡大縦横", 0, -100, 100, 0.001};
    EffectItemNumber turn{&items, "回転変形", 0, -5000, 5000, 0.01};
    EffectItemSelect method{&items, "変形方法", 0, methodList()};
    EffectItemMaskSelect map{&items, "マップの種類"};
    EffectItemCheck fitScene{&items, ItemType::Check, "シーンの長さを合わせる"};
    EffectItemCheck fitSize{&items, ItemType::Check, "元のサイズに合わせる"};
    EffectItemNumber::LinkedItems positionList;

private:
    // A figure's map, blurred, with the scale its drawn size gave: the same on every frame while
    // the figure, the size and the blur stay, so it is made once for them.
    struct KeptMap {
        std::array<int, 3> key{}; // figure, size, blur
        std::shared_ptr<Media::ResourceBuffer> image;
        double scale = 1;
        // The image as the processor's gather reads it, made on its first use.
        std::shared_ptr<const DisplacementMapPlane> plane;
    };
    std::shared_ptr<CommonResource> resource_;
    // An instance may be drawn by more than one render worker.
    std::mutex keptMutex_;
    KeptMap kept_;
};

// Draws with the built-in shader set; no record of its own.
class ResizeFilter : public EffectBase {
public:
    ResizeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    // A new image of the scaled size; the same one at exactly 100 %, none for a factor of 0 or
    // less or a side below one pixel.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber zoom{&items, "拡大率", 100, 0, 10000, 0.001}; // percent
    EffectItemNumber x{&items, "X", 100, 0, 10000, 0.001}; // percent, or pixels
    EffectItemNumber y{&items, "Y", 100, 0, 10000, 0.001};
    EffectItemCheck nearest{&items, ItemType::Check, "補間なし"};
    EffectItemCheck inPixels{&items, ItemType::Check, "ピクセル数でサイズ指定"};
};

} // namespace Effect
