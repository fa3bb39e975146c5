#pragma once
// The light filters: "グロー", "発光", "閃光", "拡散光", "ライト" and "色ずれ".
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"
#include "effects/filter_gpu.h"
#include "media/dxgi_format.h"

namespace Effect {

class GlowFilter : public EffectBase {
public:
    // The ray streak shader's buffer.
    struct alignas(16) Constants {
        float offset[2];
        float step[2];
        float stepRatio;
        int sampleNum;
    };
    static_assert(sizeof(Constants) == 32);

    // 0 "通常" (a halo), 1 to 5 crosses of 4 to 12 rays, 6 "ライン".
    static const OptionList& shapeList();

    GlowFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread: one ray from the source added into the canvas (blend 11), `length` pixels
    // along the angle (degrees) and `length` x `stepRatio` back; nothing for a length of 0 or less.
    void drawRay(Media::ResourceBuffer& canvas, Media::ResourceBuffer& source, float length, float stepRatio,
                 float angle);

    EffectItemNumber strength{&items, "強さ", 40, 0, 500, 0.01};
    EffectItemNumber spread{&items, "拡散", 50, 0, 500, 1}; // pixels
    EffectItemNumber angle{&items, "角度", 25, -3600, 3600, 0.01};
    EffectItemNumber threshold{&items, "しきい値", 80, 0, 200, 0.1}; // percent of luma
    EffectItemNumber ratio{&items, "比率", 100, 0, 100, 0.1}; // of the secondary rays
    EffectItemNumber blur{&items, "ぼかし", 1, 0, 50, 1};
    EffectItemSelect shape{&items, "形状", 1, shapeList()};
    EffectItemColor lightColor{&items, ItemType::ColorOrNone, "光色"};
    EffectItemCheck lightOnly{&items, ItemType::Check, "光成分のみ"};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};

private:
    std::shared_ptr<ShaderRecord<1>> resource_;
};

class BloomFilter : public EffectBase {
public:
    BloomFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber strength{&items, "強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{&items, "拡散", 250, 10, 1000, 1};
    EffectItemNumber threshold{&items, "しきい値", 80, 0, 200, 0.1};
    EffectItemNumber spreadSpeed{&items, "拡散速度", 0, 0, 60, 1}; // falloff of the stacked blurs
    EffectItemColor lightColor{&items, ItemType::ColorOrNone, "光色"};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};
};

class FlashFilter : public EffectBase {
public:
    // 0 "前方に合成", 1 "後方に合成", 2 "光成分のみ".
    static const OptionList& compositionList();

    FlashFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber strength{&items, "強さ", 100, 0, 100, 0.1};
    EffectItemNumber x{&items, "X", 0, -2000, 2000, 0.1}; // centre offset in pixels
    EffectItemNumber y{&items, "Y", 0, -2000, 2000, 0.1};
    EffectItemSelect composition{&items, "合成モード", 0, compositionList()};
    EffectItemColor lightColor{&items, ItemType::ColorOrNone, "光色"};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};
};

class DiffusionFilter : public EffectBase {
public:
    // Its layout of the built-in shader set's shared 16-byte buffer.
    struct alignas(16) SharedConstants {
        int offset[2];
        float level;
    };
    static_assert(sizeof(SharedConstants) == 16);

    DiffusionFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber strength{&items, "強さ", 50, 0, 100, 0.1};
    EffectItemNumber spread{&items, "拡散", 12, 0, 500, 1};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};

private:
    std::shared_ptr<ShaderRecord<1>> resource_;
};

class LightFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float color[4];
        int range;
        float divive;
    };
    static_assert(sizeof(Constants) == 32);

    LightFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Its boxes loop over the whole window for every pixel, which the software rasteriser runs
    // far slower than running sums on the processor: they are summed on the CPU where the
    // processor can (F16C, half-float images). False draws them with the shaders, as tests compare
    // the two.
    bool onCpu = true;
    // Whether this processor and the image's format let the light be summed on the CPU.
    static bool cpuSupported(Media::DxgiFormat format);

    EffectItemNumber strength{&items, "強さ", 100, 0, 300, 0.1};
    EffectItemNumber spread{&items, "拡散", 25, 0, 500, 1};
    EffectItemNumber ratio{&items, "比率", 0, -100, 100, 0.1}; // inner against outer light
    EffectItemCheck backlight{&items, ItemType::Check, "逆光"};
    EffectItemColor color{&items, ItemType::Color, "色"};

private:
    std::shared_ptr<ShaderRecord<5>> resource_;
};

class ColorShiftFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float inverseSize[2];
        float offset[2];
        float offsetR[2];
        float offsetG[2];
        float offsetB[2];
        float alpha;
        int mode;
    };
    static_assert(sizeof(Constants) == 48);

    // 0 "赤緑A" to 5 "緑青B".
    static const OptionList& kindList();

    ColorShiftFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber shiftWidth{&items, "ずれ幅", 5, 0, 2000, 0.1}; // pixels
    EffectItemNumber angle{&items, "角度", 90, -3600, 3600, 0.01};
    EffectItemNumber strength{&items, "強さ", 100, 0, 100, 1};
    EffectItemSelect shiftType{&items, "色ずれの種類", 0, kindList()};

private:
    std::shared_ptr<ShaderRecord<1>> resource_;
};

} // namespace Effect
