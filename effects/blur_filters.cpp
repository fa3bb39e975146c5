/*
 * Implements five blur filters on the GPU: a box blur, a lens blur shaped by a figure mask, a
 * radial blur, a directional blur and a blur of the picture's border. createCommonResource
 * compiles a filter's shaders into one record, and shareResource hands that record from a
 * prototype to another instance of the same class; the drawing methods need it. filterVideo then
 * reads the item values at the current time and passes them to the method that does the work. The
 * box and lens blurs can wrap that work in a conversion to exponential space and back, and under
 * some conditions compute on the processor instead. Where the size is not fixed, results grow so
 * the blur has room outside the picture.
 */
#include "effects/blur_filters.h"

#include "effects/filter_gpu.h"
#include "effects/lens_gather_rows.h"
#include "foundation/exception.h"
#include "media/direct3d_instance.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <string>

namespace Effect {

namespace {
// All five constructors below set this as their label.
constexpr const char* category = "ぼかし";

// Into exponential space (built-in 21) or back (22, which never gives a colour below 0), into a
// new image of the same size.
ImageHandle weightColours(ImageHandle image, float constant, bool forward, const char* place) {
    // The caller passes the base going in and its reciprocal coming back, so the second call
    // undoes the first. With a base of 4, the way back gets 0.25.
    auto& shaders = filterDrawResources(place).shaders;
    auto result = createWorkImage(image->width, image->height, place);
    shaders.setConstants(Shader::ExponentConstants{constant});
    shaders.image(forward ? Shader::ToExponential : Shader::FromExponential).draw(*result, *image, nullptr);
    return result;
}

// The horizontal and vertical sizes of a blur of `size` with the aspect in -1..1, as the filters
// compute them in single precision.
std::pair<int, int> aspectSizes(int size, float aspect) {
    // A positive aspect shrinks only the vertical size and a negative one only the horizontal, so
    // at least one axis keeps the full size. Size 10 with aspect 0.5 gives 10 across and 5 down.
    // The cast drops the fraction, and max keeps an aspect beyond the range from giving a negative
    // radius.
    int horizontal = size, vertical = size;
    if (aspect > 0) vertical = std::max(0, static_cast<int>((1.0f - aspect) * static_cast<float>(size)));
    if (aspect < 0) horizontal = std::max(0, static_cast<int>((1.0f + aspect) * static_cast<float>(size)));
    return {horizontal, vertical};
}

} // namespace

BokashiFilter::BokashiFilter() {
    writeEffectHeader(*this, "ぼかし", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BokashiFilter::createInstance() { return std::make_shared<BokashiFilter>(); }

void BokashiFilter::createCommonResource() {
    // Without the shared draw resources (tools, item tests) the class registers and cannot draw.
    if (!Media::DrawResources::exists()) return;
    // The record is filled completely before it is stored in resource_, so a shader that fails to
    // load by exception leaves no half-built record behind.
    auto record = std::make_shared<CommonResource>();
    for (int type = 0; type < 3; ++type) {
        for (int vertical = 0; vertical < 2; ++vertical) {
            std::string definitions = "#define TYPE " + std::to_string(type) + "\n";
            if (!vertical) definitions += "#define HORIZONTAL\n";
            // Two shaders per type, horizontal first: type 2 vertical is index 5. blurPassFrom
            // computes the same index, so both places must change together.
            const auto index = static_cast<std::size_t>(type * 2 + vertical);
            record->pixelShaders[index] = loadFilterPixelShader("blur_box.frag", definitions);
            // Added only after the pixel shader is loaded, since the group size concerns the
            // compute variant alone. The dispatch in blurPassFrom divides by the same constant.
            definitions += "#define LINES_PER_GROUP " + std::to_string(linesPerGroup) + "\n";
            record->computeShaders[index] = loadFilterComputeShader("blur_box.comp", definitions);
        }
    }
    record->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(record);
}

// A prototype of another class fails the cast and leaves resource_ as it was. Otherwise both
// instances hold the same record, so its constant buffer is shared too and must be filled again
// before each draw.
void BokashiFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BokashiFilter*>(&prototype)) resource_ = same->resource_;
}

BokashiFilter::CommonResource& BokashiFilter::resource(const char* place) { return requireRecord(resource_, place); }

// A radius of 0 hands the source straight back, which lets blurSizes call all four passes without
// testing for empty ones. Otherwise the handle taken by value keeps the source alive until the
// pass is drawn.
ImageHandle BokashiFilter::blurPass(ImageHandle source, bool vertical, int radius, int type, bool compute) {
    if (radius <= 0) return source;
    return blurPassFrom(*source, vertical, radius, type, compute);
}

ImageHandle BokashiFilter::blurPassFrom(Media::ResourceBuffer& source, bool vertical, int radius, int type,
                                        bool compute) {
    constexpr const char* place = "Effect::BokashiFilter::blur";
    auto& record = resource(place);
    long long width = source.width, height = source.height;
    // Only type 0 grows, and only along the axis being blurred: radius 3 on a 100 x 50 image gives
    // 100 x 56 in a vertical pass. The 2LL keeps the sum in 64 bits until createWorkImage gets it.
    if (type == 0) (vertical ? height : width) += 2LL * radius;
    auto target = createWorkImage(width, height, place);
    // The last value is the weight of one sample in a box of 2 * radius + 1 pixels: radius 3
    // covers 7 pixels at 1/7 each.
    const Constants block{static_cast<int>(width), static_cast<int>(height), radius, 1.0f / (2 * radius + 1)};
    record.constants.update(&block);
    const auto index = static_cast<std::size_t>(type * 2 + (vertical ? 1 : 0));
    auto& service = Media::Direct3DService::get();
    if (compute) {
        // Held over binding and dispatch together, so the buffer and both views are still in their
        // slots when the shader runs.
        auto lock = service.lock();
        record.constants.bind(0);
        service.setComputeUnorderedAccessView(0, *target);
        service.setComputeUnorderedAccessView(1, source);
        // A vertical pass works through columns, so its line count is the width. The division
        // rounds up to give a partly filled last group its own dispatch: 100 lines in groups of 64
        // would need (100 + 63) / 64 = 2.
        const long long lines = vertical ? width : height;
        record.computeShaders[index]->dispatch(static_cast<unsigned>((lines + linesPerGroup - 1) / linesPerGroup), 1,
                                               1);
    } else {
        record.pixelShaders[index]->drawSourceWithConstants(*target, source, &record.constants, nullptr);
    }
    return target;
}

ImageHandle BokashiFilter::passesOnCpu(ImageHandle source, std::span<const BoxBlurRows::Pass> passes, int type) {
    constexpr const char* place = "Effect::BokashiFilter::blur";
    // Passes of radius 0 are dropped here, as blurPass does on the GPU path. If none remain, the
    // source goes back untouched.
    std::vector<BoxBlurRows::Pass> done;
    for (const auto& pass : passes)
        if (pass.radius > 0) done.push_back(pass);
    if (done.empty()) return source;
    if (auto rows = source->rowsOwed()) {
        // A movie's picture: its rows are made as the first pass reaches them, and the passes run
        // only on the result's first use: drawn, its rows go into the texture band by band.
        source.reset();
        auto blurred = BoxBlurRows::rowsOnUse(std::move(rows), done, type);
        checkWorkImageSize(blurred->width, blurred->height, place);
        return Media::ResourceBuffer::owing(std::move(blurred), place);
    }
    // Without owed rows the passes run right here. The source handle is dropped once its pixels
    // are read, so this function does not hold the image while the blur allocates its own buffers.
    auto read = source->readPixels(place);
    source.reset();
    auto pixels = BoxBlurRows::run(std::move(read), done, type);
    checkWorkImageSize(pixels->width, pixels->height, place);
    return Media::ResourceBuffer::owing(std::move(pixels), place);
}

// The processor takes over only where the compute path would have been used and the row code knows
// the pixel format. Everything else stays on the GPU.
bool BokashiFilter::passesRunOnCpu(const Media::ResourceBuffer& source, bool compute) const {
    return onCpu && compute && BoxBlurRows::supported(source.format);
}

ImageHandle BokashiFilter::blurSizes(ImageHandle source, int horizontal, int vertical, int type, bool compute) {
    // Checks the final size before any pass runs. The two radii of an axis add up to its full
    // size, so a vertical size of 5 runs as 3 and then 2 and grows the height by 6 + 4 = 10, which
    // is 2 * 5.
    if (type == 0)
        checkWorkImageSize(source->width + 2LL * horizontal, source->height + 2LL * vertical,
                           "Effect::BokashiFilter::blur");
    // Two boxes per axis whose radii add up to the size make a tent-like kernel.
    if (passesRunOnCpu(*source, compute)) {
        // Same order and radii as the four GPU passes below; the two lists must stay in step. The
        // larger half comes first, so a size of 1 becomes radius 1 followed by an empty pass.
        const BoxBlurRows::Pass passes[] = {{true, vertical - vertical / 2},
                                            {false, horizontal - horizontal / 2},
                                            {true, vertical / 2},
                                            {false, horizontal / 2}};
        return passesOnCpu(std::move(source), passes, type);
    }
    source = blurPass(std::move(source), true, vertical - vertical / 2, type, compute);
    source = blurPass(std::move(source), false, horizontal - horizontal / 2, type, compute);
    source = blurPass(std::move(source), true, vertical / 2, type, compute);
    return blurPass(std::move(source), false, horizontal / 2, type, compute);
}

// Null images and sizes of 0 or less come back unchanged. The choice between compute and pixel
// shaders is made once from both sizes and holds for all the passes.
ImageHandle BokashiFilter::blur(ImageHandle source, int size, float aspect, int type) {
    if (size <= 0 || !source) return source;
    const auto [horizontal, vertical] = aspectSizes(size, aspect);
    return blurSizes(std::move(source), horizontal, vertical, type, usesComputePath(horizontal, vertical));
}

// A single box per axis instead of the two that blurSizes uses, always with type 0, so the result
// grows by the radius on each side: radius 4 turns 100 x 50 into 108 x 58.
ImageHandle BokashiFilter::boxBlur(ImageHandle source, int radius) {
    if (radius <= 0 || !source) return source;
    checkWorkImageSize(source->width + 2LL * radius, source->height + 2LL * radius, "Effect::BokashiFilter::boxBlur");
    const bool compute = usesComputePath(radius, radius);
    if (passesRunOnCpu(*source, compute)) {
        const BoxBlurRows::Pass passes[] = {{true, radius}, {false, radius}};
        return passesOnCpu(std::move(source), passes, 0);
    }
    source = blurPass(std::move(source), true, radius, 0, compute);
    return blurPass(std::move(source), false, radius, 0, compute);
}

ImageHandle BokashiFilter::filterVideo(EffectContext& context, ImageHandle image) {
    const int strength = roundToInt(lightStrength.getValue(context));
    // Type 0 lets the picture grow and type 2 keeps its size.
    const int type = fixedSize.value ? 2 : 0;
    const auto aspectRatio = static_cast<float>(aspect.getValue(context) * 0.01);
    const int size = roundToInt(range.getValue(context));
    // At strength 0 the base would be 1, so both conversions are skipped.
    if (strength == 0) return blur(std::move(image), size, aspectRatio, type);
    // Bright areas dominate an average taken in exponential space, so highlights spread.
    const float base = static_cast<float>(strength) * 0.15f + 1.0f;
    auto weighted = weightColours(std::move(image), base, true, "Effect::BokashiFilter::filterVideo");
    weighted = blur(std::move(weighted), size, aspectRatio, type);
    return weightColours(std::move(weighted), 1.0f / base, false, "Effect::BokashiFilter::filterVideo");
}

BokehFilter::BokehFilter() {
    writeEffectHeader(*this, "レンズブラー", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BokehFilter::createInstance() { return std::make_shared<BokehFilter>(); }

BlurFilter::BlurFilter() {
    writeEffectHeader(*this, "放射ブラー", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BlurFilter::createInstance() { return std::make_shared<BlurFilter>(); }

BlurDirectionFilter::BlurDirectionFilter() {
    writeEffectHeader(*this, "方向ブラー", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BlurDirectionFilter::createInstance() { return std::make_shared<BlurDirectionFilter>(); }

BorderBlurFilter::BorderBlurFilter() {
    writeEffectHeader(*this, "境界ぼかし", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(blurAlpha, false);
    label = category;
}

std::shared_ptr<EffectBase> BorderBlurFilter::createInstance() { return std::make_shared<BorderBlurFilter>(); }

} // namespace Effect

// ---- the gathers

namespace Effect {
namespace {

constexpr float degree = 0.017453292f;
// bokehBlur picks between these two: the border sampler when the picture grows, the clamp sampler
// when its size is fixed.
constexpr std::size_t borderSampler = 0;
constexpr std::size_t clampSampler = 1;
// The gathers take at most 80 x 80 samples (kernelPlan), four to an entry.
constexpr std::size_t tapEntries = 80 * 80 / 4;

// The gather's samples of non-zero weight in the mask's order, each i | j << 8 | the A8
// mask's byte << 16, and their count; none for a mask of another format.
std::pair<std::vector<std::int32_t>, int> maskTaps(Media::ResourceBuffer& mask) {
    // The empty result tells bokehBlur to let the shader read the mask as a texture. A square mask
    // that passes this test has sides of at most 80, so i and j each fit in their 8 bits.
    if (mask.format != Media::DxgiFormat::A8Unorm || std::size_t{mask.width} * mask.height > tapEntries * 4) return {};
    const auto pixels = mask.readImageBuffer();
    // Always the full length of the constant buffer, because the whole buffer is filled from it;
    // entries past the count stay 0. So taps.empty() means the mask could not be listed, not that
    // it had no samples. Column 3, row 2, byte 255 is stored as 3 + 512 + 16711680 = 16712195.
    std::vector<std::int32_t> taps(tapEntries * 4, 0);
    int count = 0;
    for (std::uint32_t j = 0; j < pixels->height; ++j)
        for (std::uint32_t i = 0; i < pixels->width; ++i)
            if (const std::uint8_t byte = pixels->row(j)[i])
                taps[static_cast<std::size_t>(count++)] =
                    static_cast<std::int32_t>(i | j << 8 | std::uint32_t{byte} << 16);
    return {std::move(taps), count};
}

} // namespace

void BokehFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    // Mode 0 gathers at full size with growth, mode 1 at full size with a fixed size, and mode 2
    // from a reduced copy. Entries 0 to 2 read the mask as a texture; 3 to 5 are the same modes
    // reading the list from maskTaps, hence the mode + 3 in bokehBlur.
    for (int mode = 0; mode < 3; ++mode)
        made->shaders[static_cast<std::size_t>(mode)] =
            loadFilterPixelShader("blur_bokeh.frag", "#define MODE " + std::to_string(mode) + "\n");
    for (int mode = 0; mode < 3; ++mode)
        made->shaders[static_cast<std::size_t>(mode + 3)] = loadFilterPixelShader(
            "blur_bokeh.frag", "#define MODE " + std::to_string(mode) +
                                   "\n#define TAPS_IN_BLOCK\n#define TAP_ENTRIES " + std::to_string(tapEntries) + "\n");
    // Entries 2 and 5 are the reduced-copy shaders, the ones drawn after bokehBlur has chosen a
    // sampler with bindSampler.
    sampleWithSlotZero(*made->shaders[2]);
    sampleWithSlotZero(*made->shaders[5]);
    made->constants.create(nullptr, sizeof(Constants));
    // 1600 entries of four 32-bit values, 25600 bytes, exactly the length of the vector maskTaps
    // returns.
    made->taps.create(nullptr, tapEntries * 4 * sizeof(std::int32_t));
    resource_ = std::move(made);
}

void BokehFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BokehFilter*>(&prototype)) resource_ = same->resource_;
}

// Gives the reduction factor t and the kernel side n on the reduced copy. Since t is larger than
// kernel / fullKernelLimit, n never exceeds the limit. A kernel of 201 with t = 3 gives n = (3 +
// 201) / 3 = 68.
BokehFilter::KernelPlan BokehFilter::kernelPlan(int size) {
    const int kernel = 2 * size + 1;
    if (kernel <= fullKernelLimit) return {1, kernel};
    const int t = kernel / fullKernelLimit + 1;
    return {t, (t + kernel) / t};
}

// Gathers the source through a figure mask, directly for small kernels and from a reduced copy for
// wide ones. A null image, a size of 0 or less, or a figure that yields no mask returns the source
// itself, without growth even when fixed is false.
ImageHandle BokehFilter::bokehBlur(ImageHandle source, int shape, int size, bool fixed) {
    constexpr const char* place = "Effect::BokehFilter::bokehBlur";
    if (size <= 0 || !source) return source;
    auto& shared = requireRecord(resource_, place);
    auto& resources = filterDrawResources(place);
    const long long width = source->width, height = source->height;
    const long long targetWidth = fixed ? width : width + 2LL * size;
    const long long targetHeight = fixed ? height : height + 2LL * size;
    checkWorkImageSize(targetWidth, targetHeight, place);
    const int kernel = 2 * size + 1;
    const auto& figures = Resource::ResourceService::get().figures;
    if (kernel <= fullKernelLimit) {
        auto mask = Resource::createFigureMask(figures, shape, static_cast<std::uint32_t>(kernel),
                                               static_cast<std::uint32_t>(kernel));
        if (!mask) return source;
        const auto [taps, count] = maskTaps(*mask);
        auto target = createWorkImage(targetWidth, targetHeight, place);
        // The offset leads from a target pixel to the first sample, half a kernel away and shifted
        // by any growth. Size 2 has kernel 5: a fixed size gives (-2.5, 2.5), a growing one (-4.5,
        // 0.5). The last field is the number of listed samples, or the kernel side when the shader
        // must scan the mask itself.
        const Constants block{{static_cast<float>(width - targetWidth - kernel) / 2,
                               static_cast<float>(height - targetHeight + kernel) / 2},
                              {0, 0},
                              {0, 0},
                              taps.empty() ? kernel : count};
        shared.constants.update(&block);
        if (!taps.empty()) shared.taps.update(taps.data());
        // Binding and drawing stay under one lock so that slots 0 and 1 still hold these buffers
        // when the draw runs.
        auto lock = Media::Direct3DService::get().lock();
        shared.constants.bind(0);
        const std::size_t mode = fixed ? 1 : 0;
        if (taps.empty()) {
            shared.shaders[mode]->drawTwoSourcesToBuffer(*target, *source, *mask, nullptr);
            return target;
        }
        shared.taps.bind(1);
        shared.shaders[mode + 3]->drawTwoSourcesToBuffer(*target, *source, *mask, nullptr);
        // Slot 1 is released so the sample list does not stay bound for later draws.
        Media::ConstantBufferCommon::unbind(1);
        return target;
    }
    // Wide kernels gather from a copy reduced by t, sampled bilinearly, so n stays near 81.
    const auto [t, n] = kernelPlan(size);
    auto mask =
        Resource::createFigureMask(figures, shape, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n));
    if (!mask) return source;
    // Rounded up so the last partial block keeps a pixel: a width of 100 with t = 3 becomes 34.
    const long long reducedWidth = (width + t - 1) / t, reducedHeight = (height + t - 1) / t;
    auto columns = createWorkImage(width, reducedHeight, place);
    resources.shaders.setConstants(Shader::ReductionConstants{t, 0});
    resources.shaders.image(Shader::ReduceVertical).draw(*columns, *source, nullptr);
    auto reduced = createWorkImage(reducedWidth, reducedHeight, place);
    resources.shaders.setConstants(Shader::ReductionConstants{t, 0});
    resources.shaders.image(Shader::ReduceHorizontal).draw(*reduced, *columns, nullptr);
    // The intermediate is no longer needed and is let go before the target is allocated.
    columns.reset();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float u = static_cast<float>((width - targetWidth) / 2), v = static_cast<float>((height - targetHeight) / 2);
    const auto [taps, count] = maskTaps(*mask);
    // These are fractions of the source size rather than pixels. With a fixed size, w = 200, t = 2
    // and n = 51, the first sample lies at -2 * 50 / 400 = -0.25 and the step is 0.01, so 51
    // samples run from -0.25 to 0.25, which is 50 pixels either way.
    const Constants block{{u / w - t * (n - 1) / (2 * w), t * (n + 1) / (2 * h) + v / h},
                          {t / w, t / h},
                          {1 / w, 1 / h},
                          taps.empty() ? n : count};
    // The processor's gather repeats the software rasteriser's sampling step for step; a GPU's
    // own gather is both faster and its own bytes.
    Media::Direct3DService& service = Media::Direct3DService::get();
    if (onCpu && !taps.empty() && LensGatherRows::supported(reduced->format) && service.rasterisesOnProcessor() &&
        service.pixelFormat == Media::DxgiFormat::R16G16B16A16Float) {
        // The pixels are copied out first, then the reduced image is let go. The gather below gets
        // only the first count entries of the list, not its zero padding.
        const auto pixels = reduced->readImageBuffer();
        reduced.reset();
        const LensGatherRows::Gather gather{
            {block.offset[0], block.offset[1]},
            {block.step[0], block.step[1]},
            {block.ratio[0], block.ratio[1]},
            fixed,
            std::span<const std::int32_t>(taps.data(), static_cast<std::size_t>(count))};
        return Media::ResourceBuffer::owing(LensGatherRows::gather(*pixels, static_cast<std::uint32_t>(targetWidth),
                                                                   static_cast<std::uint32_t>(targetHeight), gather),
                                            place);
    }
    shared.constants.update(&block);
    if (!taps.empty()) shared.taps.update(taps.data());
    // With a fixed size, samples beyond the picture repeat its edge pixels; with a growing one
    // they take the border colour, so the blur can fade outwards.
    bindSampler(fixed ? clampSampler : borderSampler);
    auto target = createWorkImage(targetWidth, targetHeight, place);
    auto lock = Media::Direct3DService::get().lock();
    shared.constants.bind(0);
    if (taps.empty()) {
        shared.shaders[2]->drawTwoSourcesToBuffer(*target, *reduced, *mask, nullptr);
        return target;
    }
    shared.taps.bind(1);
    shared.shaders[5]->drawTwoSourcesToBuffer(*target, *reduced, *mask, nullptr);
    Media::ConstantBufferCommon::unbind(1);
    return target;
}

ImageHandle BokehFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::BokehFilter::filterVideo";
    // Always weighted: at strength 0 the two weightings cancel.
    const auto base = static_cast<float>(lightStrength.getValue(context) * 0.15 + 1);
    auto weighted = weightColours(std::move(image), base, true, place);
    // A range that rounds to 0 returns the weighted image as it is, so the conversion back is
    // still needed to restore its colours.
    weighted = bokehBlur(std::move(weighted), shape.value, roundToInt(range.getValue(context)), fixedSize.value);
    return weightColours(std::move(weighted), 1.0f / base, false, place);
}

void BlurFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("blur_radial.frag");
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void BlurFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BlurFilter*>(&prototype)) resource_ = same->resource_;
}

// Finds the box the blur can reach by scaling the image's edges about the blur centre; the formula
// needs rangePercent below 100. Width 200, no offset and 50 percent give a centre of 100 and k =
// 2, so the box runs from -100 to 300. min and max keep the original image inside the box even
// when the centre lies outside it.
BlurFilter::Bounds BlurFilter::radialBounds(int width, int height, float rangePercent, float offsetX, float offsetY) {
    if (rangePercent <= 0) return {0, 0, width, height};
    const float cx = static_cast<float>(width) / 2 + offsetX, cy = static_cast<float>(height) / 2 + offsetY;
    const float k = 100.0f / (100.0f - rangePercent);
    const auto low = [k](float c) { return std::min(0, static_cast<int>(c - k * c - 0.5f)); };
    const auto high = [k](float c, int side) {
        return std::max(side, static_cast<int>(c - (c - static_cast<float>(side)) * k + 0.5f));
    };
    return {low(cx), low(cy), high(cx, width), high(cy, height)};
}

// Takes the source by const reference and returns a clone when there is nothing to blur, so the
// result is a separate image in either case. The placement changes only when the result may grow.
ImageHandle BlurFilter::radialBlur(const Media::ResourceBuffer& source, ObjectTransformContext& placement,
                                   float rangePercent, float offsetX, float offsetY, bool fixed) {
    constexpr const char* place = "Effect::BlurFilter::radialBlur";
    if (rangePercent <= 0) return source.clone();
    auto& shared = requireRecord(resource_, place);
    const float w = static_cast<float>(source.width), h = static_cast<float>(source.height);
    const float cx = w / 2 + offsetX, cy = h / 2 + offsetY;
    const int width = static_cast<int>(source.width), height = static_cast<int>(source.height);
    auto [left, top, right, bottom] = radialBounds(width, height, rangePercent, offsetX, offsetY);
    // One sample per pixel of the longest overhang, each axis capped at the image's own side, and
    // never fewer than 10. An overhang of 100 on both axes gives hypot(100, 100), cut to 141. It
    // is taken before the fixed branch resets the box, so fixed and growing results are sampled
    // alike.
    const int samples =
        std::max(10, static_cast<int>(std::hypot(
                         static_cast<float>(std::min(std::max(std::abs(left), std::abs(right - width)), width)),
                         static_cast<float>(std::min(std::max(std::abs(top), std::abs(bottom - height)), height)))));
    if (fixed) {
        left = top = 0;
        right = width;
        bottom = height;
    } else {
        // The radial blur trims its own extent to the work-image limit.
        constexpr int limit = static_cast<int>(Media::ResourceBuffer::maxSide);
        right = std::min(right, left + limit);
        bottom = std::min(bottom, top + limit);
        // Moves the object's centre by as much as the box's centre moved, so the picture stays in
        // place. A box from -300 to 200 around a width of 200 shifts it by (200 - 300 - 200) / 2 =
        // -150. It has to follow the trimming above, which changes right and bottom.
        moveCenter(placement, (right + left - width) / 2.0f, (bottom + top - height) / 2.0f);
    }
    // The steps add up to the whole range as a fraction: 50 percent over 141 samples is 0.5 / 141
    // each. Left and top let the shader turn target positions into source positions.
    const Constants block{samples,
                          rangePercent * 0.01f / static_cast<float>(samples),
                          {cx, cy},
                          {static_cast<float>(left), static_cast<float>(top)}};
    shared.constants.update(&block);
    auto target = createWorkImage(right - left, bottom - top, place);
    shared.shader->drawSourceWithConstants(*target, const_cast<Media::ResourceBuffer&>(source), &shared.constants,
                                           nullptr);
    return target;
}

ImageHandle BlurFilter::filterVideo(EffectContext& context, ImageHandle image) {
    // Passing context.transform by reference lets the centre shift made in radialBlur reach the
    // object itself.
    return radialBlur(*image, context.transform, static_cast<float>(range.getValue(context)),
                      static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
                      fixedSize.value);
}

void BlurDirectionFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("blur_directional.frag");
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void BlurDirectionFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BlurDirectionFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle BlurDirectionFilter::directionalBlur(const Media::ResourceBuffer& source, float length, float angleDegrees,
                                                 float ratio, bool fixed) {
    constexpr const char* place = "Effect::BlurDirectionFilter::directionalBlur";
    if (length <= 0) return source.clone();
    auto& shared = requireRecord(resource_, place);
    const float theta = angleDegrees * degree;
    // Angle 0 points straight down the image: length 10 gives dx = 0 and dy = 10.
    const float dx = -std::sin(theta) * length, dy = std::cos(theta) * length;
    const long long width = source.width, height = source.height;
    // The blur reaches both ways along the line, so each side grows by the offset rounded up to
    // whole pixels. The growth is therefore even, and the halving in the constants below is exact.
    // Angle 0 with length 10 adds 20 to the height and nothing to the width.
    const long long targetWidth = fixed ? width : width + 2 * static_cast<long long>(std::ceil(std::abs(dx)));
    const long long targetHeight = fixed ? height : height + 2 * static_cast<long long>(std::ceil(std::abs(dy)));
    checkWorkImageSize(targetWidth, targetHeight, place);
    // About one sample per pixel of length, at least 5 and no more than the image's diagonal calls
    // for. Beyond the diagonal the samples move further apart instead of growing in number.
    const int n = std::max(5, static_cast<int>(std::ceil(std::min(
                                  length, std::hypot(static_cast<float>(width), static_cast<float>(height))))));
    const Constants block{
        {static_cast<float>((width - targetWidth) / 2), static_cast<float>((height - targetHeight) / 2)},
        {dx / static_cast<float>(n), dy / static_cast<float>(n)},
        ratio,
        n};
    shared.constants.update(&block);
    auto target = createWorkImage(targetWidth, targetHeight, place);
    shared.shader->drawSourceWithConstants(*target, const_cast<Media::ResourceBuffer&>(source), &shared.constants,
                                           nullptr);
    return target;
}

ImageHandle BlurDirectionFilter::filterVideo(EffectContext& context, ImageHandle image) {
    return directionalBlur(*image, static_cast<float>(range.getValue(context)),
                           static_cast<float>(angle.getValue(context)), 1, fixedSize.value);
}

void BorderBlurFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    // One shader per pass number; filterVideo picks them by number and does not run them in
    // numeric order.
    for (int pass = 0; pass < 4; ++pass)
        made->shaders[static_cast<std::size_t>(pass)] =
            loadFilterPixelShader("blur_border.frag", "#define PASS " + std::to_string(pass) + "\n");
    resource_ = std::move(made);
}

void BorderBlurFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BorderBlurFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle BorderBlurFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::BorderBlurFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    auto& shaders = filterDrawResources(place).shaders;
    const int d = roundToInt(range.getValue(context));
    const auto [rx, ry] = aspectSizes(d, static_cast<float>(aspect.getValue(context) * 0.01));
    // Box radii per axis and the weight of one sample in each: a radius of 4 gives 1/9 and a
    // radius of 0 gives 1, which leaves that axis unblurred. The block is set once and serves
    // whichever passes follow.
    const SharedConstants block{{rx, ry}, {1.0f / (2 * rx + 1), 1.0f / (2 * ry + 1)}};
    // Always a new image, also for a range of 0.
    auto result = createWorkImage(image->width, image->height, place);
    shaders.setConstants(block);
    if (!blurAlpha.value) {
        shared.shaders[0]->draw(*result, *image, nullptr);
        return result;
    }
    // The result image first serves as scratch space: pass 3 writes it and pass 2 reads it into
    // the horizontal image. Pass 1 may then overwrite it, because it reads only the original and
    // the horizontal image.
    shared.shaders[3]->draw(*result, *image, nullptr);
    auto horizontal = createWorkImage(image->width, image->height, place);
    shared.shaders[2]->draw(*horizontal, *result, nullptr);
    shared.shaders[1]->drawTwoSourcesToBuffer(*result, *image, *horizontal, nullptr);
    return result;
}

} // namespace Effect
