#pragma once
// The processing filters: "シャープ", "ノイズ除去", "インターレース解除", "ノイズ" and "モザイク".
// All but the noise filter write their constants into the built-in shader set's shared 16-byte
// buffer; the layouts are theirs.
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"

#include <array>
#include <memory>

namespace Effect {

class ShapeFilter : public EffectBase {
public:
    struct alignas(16) SharedConstants {
        float level;
    };
    static_assert(sizeof(SharedConstants) == 16);

    // Its pixel shader (the constants go into the built-in set's shared buffer), and the blur's
    // last running-sum pass with the sharpen in it, horizontal and vertical, with their constants.
    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        std::array<std::unique_ptr<Media::ComputeShader>, 2> lastPasses;
        Media::ConstantBufferCommon passConstants;
        Media::ConstantBufferCommon levelConstants;
    };

    ShapeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber strength{&items, "強さ", 50, 0, 800, 0.1}; // percent
    EffectItemNumber range{&items, "範囲", 5, 0, 100, 1}; // blur radius

    // The blur's passes run on the processor where the blur's own do; false runs them on the GPU,
    // as tests compare the two.
    bool blurOnCpu = true;

private:
    std::shared_ptr<CommonResource> resource_;
};

class NoiseReductionFilter : public EffectBase {
public:
    struct alignas(16) SharedConstants {
        int range;
        float level;
        float limit;
    };
    static_assert(sizeof(SharedConstants) == 16);

    // Its pixel shader; the constants go into the built-in set's shared buffer.
    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
    };

    NoiseReductionFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber strength{&items, "強さ", 100, 0, 100, 0.1};
    EffectItemNumber range{&items, "範囲", 2, 1, 8, 1};
    EffectItemNumber threshold{&items, "しきい値", 20, 0, 200, 1};

private:
    std::shared_ptr<CommonResource> resource_;
};

class DeinterlaceFilter : public EffectBase {
public:
    struct alignas(16) SharedConstants {
        int type;
    };
    static_assert(sizeof(SharedConstants) == 16);

    // 0 "奇数", 1 "偶数", 2 "二重化".
    static const OptionList& methodList();

    // Its pixel shader; the constants go into the built-in set's shared buffer.
    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
    };

    DeinterlaceFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemSelect method{&items, "解除方法", 0, methodList()};

private:
    std::shared_ptr<CommonResource> resource_;
};

class NoiseFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float step[3];
        int type;
        float offset[2];
        float cycle[2];
        float accelerate;
        float level;
        float limit;
        float limitRatio;
    };
    static_assert(sizeof(Constants) == 48);

    // 0 "アルファ値と乗算", 1 "明るさと乗算".
    static const OptionList& blendList();
    // 0 "Type1" to 5 "Type6".
    static const OptionList& kindList();

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    NoiseFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    // Multiplies the image in place by the noise and returns it.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;
    // The two start offsets that the seed gives, each in 0 ... 256.
    static std::array<float, 2> seedOffsets(int seed);

    EffectItemNumber strength{&items, "強さ", 100, 0, 200, 0.1};
    EffectItemNumber speedX{&items, "速度X", 0, -800, 800, 0.1};
    EffectItemNumber speedY{&items, "速度Y", 0, -800, 800, 0.1};
    EffectItemNumber changeSpeed{&items, "変化速度", 0, 0, 800, 0.1};
    EffectItemNumber periodX{&items, "周期X", 1, 0, 100, 0.01};
    EffectItemNumber periodY{&items, "周期Y", 1, 0, 100, 0.01};
    EffectItemNumber threshold{&items, "しきい値", 0, 0, 100, 0.1};
    EffectItemInteger seed{&items, ItemType::Integer, "シード"};
    EffectItemSelect blendMode{&items, "合成モード", 0, blendList()};
    EffectItemSelect noiseType{&items, "ノイズの種類", 0, kindList()};

private:
    std::shared_ptr<CommonResource> resource_;
};

class MosaicFilter : public EffectBase {
public:
    struct alignas(16) SharedConstants {
        float offset[2];
        float length;
    };
    static_assert(sizeof(SharedConstants) == 16);

    // Its pixel shader; the constants go into the built-in set's shared buffer.
    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
    };

    MosaicFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber size{&items, "サイズ", 12, 1, 2000, 1}; // of a block, pixels

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
