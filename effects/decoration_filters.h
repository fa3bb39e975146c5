#pragma once
// The decoration filters: "縁取り", "ドロップシャドウ" and "凸エッジ".
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"
#include "effects/filter_gpu.h"
#include "media/dxgi_format.h"

namespace Effect {

class BorderFilter : public EffectBase {
public:
    // Read by both the near and the far border shader.
    struct alignas(16) Constants {
        float color[4];
        float offset[2];
        float step[2];
        float ratio[2];
        int range;
        float inverseRange;
        float limit;
    };
    static_assert(sizeof(Constants) == 64);

    BorderFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Sizes above this border from a source reduced by m = size / 40 + 1.
    static constexpr int nearLimit = 40;
    // The reduction m and the samples per side o of the far pass for a size above nearLimit.
    struct FarPlan {
        int reduction;
        int range;
    };
    static FarPlan farPlan(int size) {
        return {size / nearLimit + 1, (size + size / nearLimit + 1) / (size / nearLimit + 1)};
    }

    // The border sums a whole window for every pixel, which the software rasteriser runs far
    // slower than the processor's vector units: it is summed on the CPU where the processor can
    // (AVX2, FMA and F16C, half-float images). False draws it with the shaders, as tests compare
    // the two.
    bool onCpu = true;
    // Whether this processor and the image's format let the border be summed on the CPU.
    static bool cpuSupported(Media::DxgiFormat format);

    EffectItemNumber size{&items, "サイズ", 5, 0, 500, 1};
    EffectItemNumber blur{&items, "ぼかし", 5, 0, 100, 1};
    EffectItemColor color{&items, ItemType::Color, "縁色"};

private:
    std::shared_ptr<ShaderRecord<2>> resource_;
};

// Draws with the built-in shader set and the borrowed blur; no record of its own.
class DropShadowFilter : public EffectBase {
public:
    DropShadowFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber x{&items, "X", -40, -1000, 1000, 1};
    EffectItemNumber y{&items, "Y", 24, -1000, 1000, 1};
    EffectItemNumber density{&items, "濃さ", 40, 0, 100, 0.1};
    EffectItemNumber diffusion{&items, "拡散", 10, 0, 500, 1};
    EffectItemColor color{&items, ItemType::Color, "影色"};
    EffectItemCheck separate{&items, ItemType::Check, "影を別オブジェクトで描画"};
};

class BevelFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float step[2];
        float depth;
        int sampleNum;
    };
    static_assert(sizeof(Constants) == 16);

    BevelFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber width{&items, "幅", 4, 0, 100, 1};
    EffectItemNumber height{&items, "高さ", 1, 0, 3, 0.01};
    EffectItemNumber angle{&items, "角度", 45, -3600, 3600, 0.01};

private:
    std::shared_ptr<ShaderRecord<1>> resource_;
};

} // namespace Effect
