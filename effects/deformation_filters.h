#pragma once
// The wave deformation filters: "波紋", "ラスター" and "極座標変換".
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_xy_anchor_effect.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"

#include <array>
#include <memory>

namespace Effect {

class RippleFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float center[2];
        float multiply[2];
        float offset;
        int rippleNum;
        int interval;
        int amplifier;
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    RippleFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // A new image of the same size.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber centerX{&items, "中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{&items, "中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumber width{&items, "幅", 30, 1, 400, 0.1}; // half the wavelength
    EffectItemNumber height{&items, "高さ", 15, -400, 400, 0.1}; // amplitude
    EffectItemNumber speed{&items, "速度", 150, -2000, 2000, 0.1}; // pixels per second
    EffectItemInteger waveCount{&items, ItemType::Integer, "波紋数"}; // 0 unlimited
    EffectItemInteger waveInterval{&items, ItemType::Integer, "波紋間隔"};
    // Waves to swell in, or to fade out when negative.
    EffectItemInteger amplification{&items, ItemType::Integer, "増幅減衰回数"};
    EffectItemNumber::LinkedItems positionList;

private:
    std::shared_ptr<CommonResource> resource_;
};

class RasterFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        int type;
        float length;
        float cycle;
        float PI2divideRange;
        float divideRange;
    };
    static_assert(sizeof(Constants) == 32);

    // Horizontal, vertical, the two with random amplitudes, the same two reading their lines'
    // shifts from a table, and the pass that draws the table.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 7> shaders;
        Media::ConstantBufferCommon constants;
    };

    RasterFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // A new image grown by twice the amplitude across the lines; the same one for an amplitude
    // or wavelength of 0.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber width{&items, "横幅", 100, 0, 2000, 1}; // shift amplitude in pixels
    EffectItemNumber height{&items, "高さ", 100, 0, 2000, 1}; // wavelength in lines
    EffectItemNumber cycle{&items, "周期", 1, -40, 40, 0.01}; // waves per second
    EffectItemCheck vertical{&items, ItemType::Check, "縦ラスター"};
    EffectItemCheck randomAmplitude{&items, ItemType::Check, "ランダム振幅"};

    // True works out the random shifts of each pixel's two lines in its own pass instead of once
    // per line, as tests compare the two.
    bool shiftsPerPixel = false;

private:
    std::shared_ptr<CommonResource> resource_;
};

class PolarFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float rsize;
        float offset;
        float pix;
        float pia;
        float pio;
        float kx;
        float ky;
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    PolarFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // A new square image around the placement centre, which moves to the image centre.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber centerWidth{&items, "中心幅", 0, 0, 2000, 1};
    EffectItemNumber zoom{&items, "拡大率", 100, 100, 800, 0.01};
    EffectItemNumber rotation{&items, "回転", 0, -3600, 3600, 0.01};
    EffectItemNumber swirl{&items, "渦巻", 0, -8, 8, 0.001};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
