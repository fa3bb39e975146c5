#pragma once
// The blur filters: "ぼかし", "レンズブラー", "放射ブラー", "方向ブラー" and "境界ぼかし". The blur and
// the radial blur are also the routines that other effects borrow from the registry prototypes.
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/steady_image.h"
#include "effects/box_blur_rows.h"
#include "effects/builtin_effect.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"
#include "media/shader_variants.h"

#include <array>
#include <memory>
#include <span>

namespace Effect {

class BokashiFilter : public EffectBase, public SteadyImage {
public:
    // Only the items and the image given count.
    std::optional<std::string> steadyImageKey(EffectContext&) override { return std::string(); }
    // Shared by the box passes of the pixel and the compute shaders.
    struct alignas(16) Constants {
        int width;
        int height;
        int range;
        float divive;
    };
    static_assert(sizeof(Constants) == 16);

    // Six pixel and six compute shaders, by type x 2 + (1 for a vertical pass).
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 6> pixelShaders;
        std::array<std::unique_ptr<Media::ComputeShader>, 6> computeShaders;
        Media::ConstantBufferCommon constants;
    };
    // Lines each compute invocation group walks: the value the shader list compiles the running
    // sums with.
    static constexpr unsigned linesPerGroup = Shader::definedNumber("blur_box.comp", "LINES_PER_GROUP");
    static_assert(linesPerGroup > 0);
    // The running sums cost the same at any radius, and on the software rasteriser they beat the
    // pixel loops from the smallest box on (bench_blur_filters, BlurPathBySize); the pixel loops
    // stay for a pass with no radius, which copies nothing anyway.
    static bool usesComputePath(int horizontal, int vertical) { return horizontal + vertical > 0; }

    BokashiFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // The routines (render thread). Each takes the source and returns the result, destroying the
    // source unless it is the result. Type 0 grows the image by the blur on every side, 1 keeps
    // the size with zero outside, 2 keeps it with the edges repeated.
    ImageHandle blur(ImageHandle source, int size, float aspect, int type);
    // The four passes with the horizontal and vertical sizes, on the compute path or not.
    ImageHandle blurSizes(ImageHandle source, int horizontal, int vertical, int type, bool compute);
    // One box pass of radius r along one axis; radius 0 returns the source.
    ImageHandle blurPass(ImageHandle source, bool vertical, int radius, int type, bool compute);
    // The same pass into a new image from a source that stays the caller's (radius above 0).
    ImageHandle blurPassFrom(Media::ResourceBuffer& source, bool vertical, int radius, int type, bool compute);
    // One growing box of the radius along each axis.
    ImageHandle boxBlur(ImageHandle source, int radius);

    // The running sums of a blur's passes are summed on the processor where it can (AVX2 and F16C,
    // half-float images), the same bytes as the compute passes at a fraction of their cost on the
    // software rasteriser. False runs them as compute passes, as tests compare the two.
    bool onCpu = true;

    EffectItemNumber range{&items, "範囲", 5, 0, 1000, 1}; // blur radius in pixels
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{&items, "光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};

private:
    CommonResource& resource(const char* place);
    bool passesRunOnCpu(const Media::ResourceBuffer& source, bool compute) const;
    // The passes with a radius, in order, on the processor; the source is taken.
    ImageHandle passesOnCpu(ImageHandle source, std::span<const BoxBlurRows::Pass> passes, int type);
    std::shared_ptr<CommonResource> resource_;
};

class BokehFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float offset[2];
        float step[2];
        float ratio[2];
        int sampleNum;
    };
    static_assert(sizeof(Constants) == 32);

    // The gathers: zero outside, clamped, and from a reduced copy through a sampler, reading the
    // mask (0-2), and the same with an A8 mask's samples of non-zero weight listed in a constant
    // block (3-5).
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 6> shaders;
        Media::ConstantBufferCommon constants;
        Media::ConstantBufferCommon taps; // four to an entry
    };
    // Kernels wider than this gather from a reduced copy.
    static constexpr int fullKernelLimit = 80;
    // The reduction t (1: full resolution) and the samples per side of the gather for a size.
    struct KernelPlan {
        int reduction;
        int samples;
    };
    static KernelPlan kernelPlan(int size);

    BokehFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread: the source gathered over the figure-list entry `shape` as a kernel of side
    // 2 x size + 1; grown by the size on every side unless fixed. A shape that gives no mask
    // leaves the source unchanged. Takes the source; destroys it unless it is the result.
    ImageHandle bokehBlur(ImageHandle source, int shape, int size, bool fixed);

    // The reduced gather over an A8 mask runs on the processor where it can (AVX2, F16C and FMA,
    // half-float images), the same bytes as the shader's at a fraction of the rasteriser's cost
    // of its bilinear samples. False draws it, as tests compare the two.
    bool onCpu = true;

    EffectItemNumber range{&items, "範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{&items, "光の強さ", 32, 0, 60, 0.1};
    EffectItemSelect shape{&items, "形状", 1, figureChoiceList()}; // an entry of the figure list, 1 "円"
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};

private:
    std::shared_ptr<CommonResource> resource_;
};

class BlurFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        int sampleNum;
        float sampleStep;
        float center[2];
        float offset[2];
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    BlurFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread: the source (only read) blurred toward the point (x, y) from its centre by
    // `range` percent, in a new image that grows unless fixed (at most 16384 per side); when it
    // grows unevenly, the placement centre moves so that the picture keeps its place.
    ImageHandle radialBlur(const Media::ResourceBuffer& source, ObjectTransformContext& placement, float range, float x,
                           float y, bool fixed);
    // The extent of a growing radial blur before it is trimmed to the work-image limit, relative to
    // the source's top left corner.
    struct Bounds {
        int left, top, right, bottom;
    };
    static Bounds radialBounds(int width, int height, float range, float x, float y);

    EffectItemNumber range{&items, "範囲", 20, 0, 80, 0.01}; // percent of the distance to the centre
    EffectItemNumber x{&items, "X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{&items, "Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};

private:
    std::shared_ptr<CommonResource> resource_;
};

class BlurDirectionFilter : public EffectBase, public SteadyImage {
public:
    // Only the items and the image given count.
    std::optional<std::string> steadyImageKey(EffectContext&) override { return std::string(); }
    struct alignas(16) Constants {
        float offset[2];
        float step[2];
        float stepRatio;
        int sampleNum;
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        std::unique_ptr<Media::PixelShader> shader;
        Media::ConstantBufferCommon constants;
    };

    BlurDirectionFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    // Render thread: the source (only read) smeared along the angle by `length` pixels forward
    // and `ratio` times that backward, in a new image that grows unless fixed.
    ImageHandle directionalBlur(const Media::ResourceBuffer& source, float length, float angle, float ratio,
                                bool fixed);

    EffectItemNumber range{&items, "範囲", 20, 0, 1000, 1}; // blur length in pixels
    EffectItemNumber angle{&items, "角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};

private:
    std::shared_ptr<CommonResource> resource_;
};

class BorderBlurFilter : public EffectBase, public SteadyImage {
public:
    // Only the items and the image given count.
    std::optional<std::string> steadyImageKey(EffectContext&) override { return std::string(); }
    // Its layout of the built-in shader set's shared 16-byte buffer.
    struct alignas(16) SharedConstants {
        int range[2];
        float divive[2];
    };
    static_assert(sizeof(SharedConstants) == 16);

    // Edge fade, alpha-mask multiply, horizontal and vertical alpha boxes.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 4> shaders;
    };

    BorderBlurFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber range{&items, "範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemCheck blurAlpha{&items, ItemType::Check, "透明度の境界をぼかす"};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
