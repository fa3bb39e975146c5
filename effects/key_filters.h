#pragma once
// The extraction filters: "クロマキー", "ルミナンスキー", "カラーキー" and "エッジ抽出".
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"

#include <array>
#include <memory>

namespace Effect {

// R, G, B of a colour item in 0..1 (byte / 255).
std::array<float, 3> colorOf(const EffectItemColor& item);
// Y, U, V of an R, G, B colour by the rows of the shaders.
std::array<float, 3> lumaChroma(const std::array<float, 3>& rgb);

// Render thread. The mean of the mask's alpha over the (2r + 1)^2 square around each pixel, zero
// outside, in the alpha of a work image (r >= 1): a box pass along the rows, then one along the
// columns, each stored as the work image stores it. Where the processor can (AVX2 and F16C,
// half-float work images) the sums run on the CPU in the passes' own order, giving the same bytes;
// the mask stays with the caller. `onCpu` false draws the passes, as tests compare the two.
ImageHandle keySquareMean(Media::ResourceBuffer& mask, int r, bool onCpu = true);

// Its mask pass also serves "特定色域変換".
class ChromaKeyFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float keyH;
        float keyS;
        float lenH;
        float lenS;
        float keyU;
        float keyV;
        int range;
        float divie;
        float correct;
        float transparent;
    };
    static_assert(sizeof(Constants) == 48);

    // The mask and the composition, and the border correction of a mask (the mean in its alpha or
    // in its red).
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 2> shaders;
        std::array<std::unique_ptr<Media::PixelShader>, 2> border;
        Media::ConstantBufferCommon constants;
    };

    ChromaKeyFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread. The mask (m, u, v, k) of the image (which stays with the caller) against the
    // key colour (R, G, B in 0..1); its constant block is left bound at pixel-shader slot 0.
    ImageHandle maskPass(Media::ResourceBuffer& image, const std::array<float, 3>& key, double hueRange,
                         double saturationRange, int border, bool colorCorrection, bool transparencyCorrection);
    // The mask with its alpha corrected by the mean over the (2 border + 1)^2 square around each
    // pixel; the mask itself is destroyed. Below 1 the mask is returned as it is.
    ImageHandle correctBorder(ImageHandle mask, int border);

    EffectItemNumber hueRange{&items, "色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{&items, "彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{&items, "境界補正", 1, 0, 8, 1};
    EffectItemColor keyColor{&items, ItemType::ColorOrNone, "基準色"}; // none until a colour is picked
    EffectItemCheck colorCorrection{&items, ItemType::Check, "色彩補正"};
    EffectItemCheck transparencyCorrection{&items, ItemType::Check, "透過補正"};

    // The border correction's sums run on the CPU where keySquareMean's do; false draws them with
    // the shaders, as tests compare the two.
    bool borderOnCpu = true;

private:
    std::shared_ptr<CommonResource> resource_;
};

class LuminanceKeyFilter : public EffectBase {
public:
    // Its layout of the built-in shader set's shared 16-byte buffer.
    struct alignas(16) SharedConstants {
        int type;
        float offset;
        float range;
    };
    static_assert(sizeof(SharedConstants) == 16);

    // 0 "暗い部分を透過" to 5 "基準部分を透過(補間無し)".
    static const OptionList& modeList();

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
    };

    LuminanceKeyFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber reference{&items, "基準輝度", 2048, -4096, 8192, 1}; // 4096 is full luma
    EffectItemNumber range{&items, "輝度範囲", 512, 0, 4096, 1};
    EffectItemSelect mode{&items, "モード", 0, modeList()};

private:
    std::shared_ptr<CommonResource> resource_;
};

class ColorKeyFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float key[3];
        int range;
        float len[3];
        float divie;
    };
    static_assert(sizeof(Constants) == 32);

    // The mask, and the border correction (the mean in its alpha or in its red).
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 1> shaders;
        std::array<std::unique_ptr<Media::PixelShader>, 2> border;
        Media::ConstantBufferCommon constants;
    };

    ColorKeyFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread. The mask of the image (which stays with the caller) in the service's mask
    // format: alpha 0 where luma and both colour differences lie within their ranges of the key
    // colour (R, G, B in 0..1), else 1. Ranges in 1/4096 of full scale.
    ImageHandle maskPass(Media::ResourceBuffer& image, const std::array<float, 3>& key, double lumaRange,
                         double chromaRange, int border);

    EffectItemNumber lumaRange{&items, "輝度範囲", 400, 0, 4096, 1};
    EffectItemNumber chromaRange{&items, "色差範囲", 400, 0, 4096, 1};
    EffectItemNumber boundary{&items, "境界補正", 1, 0, 80, 1};
    EffectItemColor keyColor{&items, ItemType::ColorOrNone, "基準色"};

    // As ChromaKeyFilter's.
    bool borderOnCpu = true;

private:
    std::shared_ptr<CommonResource> resource_;
};

class EdgeFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float color[4];
        float limit;
        float ratio;
    };
    static_assert(sizeof(Constants) == 32);

    // Colour, luminance and transparency edges.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 3> shaders;
        Media::ConstantBufferCommon constants;
    };

    EdgeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;
    // Keeps the two edge switches exclusive: the one just turned on wins. True for every change
    // of an item.
    bool editEvent(EditEvent& event) override;

    EffectItemNumber strength{&items, "強さ", 100, 0, 1000, 0.1};
    EffectItemNumber threshold{&items, "しきい値", 0, -100, 100, 0.01};
    EffectItemColor color{&items, ItemType::Color, "色"};
    EffectItemCheck luminanceEdges{&items, ItemType::Check, "輝度エッジを抽出"};
    EffectItemCheck alphaEdges{&items, ItemType::Check, "透明度エッジを抽出"};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
