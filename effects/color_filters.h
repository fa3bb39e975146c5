/*
 * Declares four image filters, each pairing user-set items with a pixel shader and the constant
 * block handed to that shader. The items are members built on the item list inherited from the
 * base, and filterVideo takes an image handle and returns one. The shader and its buffer sit in a
 * CommonResource behind a shared pointer, so that instances can hold one record between them
 * instead of each building its own.
 */
#pragma once
// The colour adjustment filters: "色調補正", "グラデーション", "単色化" and "特定色域変換". They change
// the colours of an object's image without moving its pixels.
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/move_xy_anchor_effect.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"

#include <array>
#include <memory>

namespace Effect {

class ColorFilter : public EffectBase {
public:
    // The constant buffer of the colour-correction shader.
    struct alignas(16) Constants {
        float brightness;
        float contrast;
        float hue; // radians
        float luminance;
        float chroma;
        // An int rather than a bool, because a C++ bool takes one byte while a shader constant
        // takes four.
        int processSaturate;
        int processYUV;
    };
    // Seven 4-byte fields make 28 bytes, which alignas(16) rounds up to 32, as Direct3D wants
    // constant buffers in multiples of 16 bytes. One more 4-byte field would still pass; a second
    // would make 48 and stop the build.
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        // Filters holding the same record share this buffer, so its contents last only until the
        // next update and must be written again before each draw.
        Media::ConstantBufferCommon constants;
    };

    ColorFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber brightness{&items, "明るさ", 100, 0, 200, 0.01}; // percent
    EffectItemNumber contrast{&items, "コントラスト", 100, 0, 200, 0.01};
    // The range is ten full turns either way. The shader constant is in radians, so 90 here
    // corresponds to about 1.5708 there.
    EffectItemNumber hue{&items, "色相", 0, -3600, 3600, 0.01}; // degrees
    EffectItemNumber luminance{&items, "輝度", 100, 0, 200, 0.01};
    EffectItemNumber saturation{&items, "彩度", 100, 0, 200, 0.01};
    EffectItemCheck saturate{&items, ItemType::Check, "飽和する"}; // clip to the displayable range

private:
    std::shared_ptr<CommonResource> resource_;
};

class GradationFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float col0[4];
        float col1[4];
        // offset and direction fill bytes 32 to 47 together, so neither two-float vector straddles
        // a 16-byte boundary, which shader constant packing forbids.
        float offset[2];
        float direction[2];
        float range;
        int type;
    };
    // The fields end at byte 56 and the alignment pads the block to 64.
    static_assert(sizeof(Constants) == 64);

    // 0 "線形" to 3 "凸形".
    static const OptionList& shapeList();

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    GradationFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber strength{&items, "強さ", 100, 0, 100, 0.1};
    EffectItemNumber centerX{&items, "中心X", 0, -5000, 5000, 0.1}; // pixels from the image centre
    EffectItemNumber centerY{&items, "中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumber angle{&items, "角度", 0, -3600, 3600, 0.01};
    EffectItemNumber width{&items, "幅", 100, 0, 2000, 1};
    EffectItemSelect blendMode{&items, "合成モード", 0, blendModeList()};
    EffectItemSelect shape{&items, "形状", 0, shapeList()};
    EffectItemColor startColor{&items, ItemType::ColorOrNone, "開始色"};
    EffectItemColor endColor{&items, ItemType::ColorOrNone, "終了色"};
    // Unlike the items above, this is not given the item list when it is constructed.
    EffectItemNumber::LinkedItems positionList;

private:
    std::shared_ptr<CommonResource> resource_;
};

class MonochromeFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        // The unused fourth float keeps yuv at byte 16. With three floats here yuv would start at
        // byte 12 in C++, while the shader would still read a three-float vector from the next
        // 16-byte boundary.
        float level[4]; // x, y, z used
        float yuv[3];
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    MonochromeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber strength{&items, "強さ", 100, 0, 100, 0.1};
    EffectItemColor color{&items, ItemType::Color, "色"};
    EffectItemCheck keepLuminance{&items, ItemType::Check, "輝度を保持する"};

private:
    std::shared_ptr<CommonResource> resource_;
};

// Draws its matching mask with the chroma key's prototype; it has no mask shader of its own.
class ColorChangeFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float afterY;
        float afterU;
        float afterV;
        float beforeY;
        float beforeU;
        float beforeV;
        int range;
        float divie;
        float correct;
    };
    // Nine 4-byte fields make 36 bytes, padded to 48.
    static_assert(sizeof(Constants) == 48);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    ColorChangeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber hueRange{&items, "色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{&items, "彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{&items, "境界補正", 1, 0, 8, 1}; // pixels
    EffectItemColor beforeColor{&items, ItemType::ColorOrNone, "変換前の色"};
    EffectItemColor afterColor{&items, ItemType::ColorOrNone, "変換後の色"};
    EffectItemCheck colorCorrection{&items, ItemType::Check, "色彩補正"};

private:
    // Keeps the record, and through it the shader, alive until the last filter holding it is gone.
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
