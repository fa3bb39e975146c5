/*
 * Image filters that sharpen, reduce noise, deinterlace, pixelate or lay noise over a picture on
 * the graphics card. createCommonResource builds a class's shader record and shareResource takes
 * over that of another instance; one of them must have supplied it before filterVideo draws.
 * filterVideo reads the items for the context's frame where it needs them, packs them into a
 * constant block and draws a new image of the same size, except that the noise is blended onto the
 * given image itself. Sharpening borrows its passes from the blur filter and joins the last one
 * with its own step.
 */
#include "effects/processing_filters.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/box_blur_rows.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "effects/hash_random.h"
#include "media/direct3d_instance.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace Effect {

namespace {
constexpr const char* category = "加工";
}

ShapeFilter::ShapeFilter() {
    writeEffectHeader(*this, "シャープ", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> ShapeFilter::createInstance() { return std::make_shared<ShapeFilter>(); }

NoiseReductionFilter::NoiseReductionFilter() {
    writeEffectHeader(*this, "ノイズ除去", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> NoiseReductionFilter::createInstance() { return std::make_shared<NoiseReductionFilter>(); }

const OptionList& DeinterlaceFilter::methodList() {
    // The chosen number goes to the shader as it stands, so renumbering the options would need the
    // same change there.
    static const OptionList list = makeOptionList({{0, "奇数"}, {1, "偶数"}, {2, "二重化"}});
    return list;
}

DeinterlaceFilter::DeinterlaceFilter() {
    writeEffectHeader(*this, "インターレース解除", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> DeinterlaceFilter::createInstance() { return std::make_shared<DeinterlaceFilter>(); }

const OptionList& NoiseFilter::blendList() {
    // filterVideo tests for 1 to keep alpha and change brightness; any other value multiplies
    // alpha too.
    static const OptionList list = makeOptionList({{0, "アルファ値と乗算"}, {1, "明るさと乗算"}});
    return list;
}

const OptionList& NoiseFilter::kindList() {
    // The numbers run one below the labels, so the value 3 that filterVideo singles out is Type4.
    static const OptionList list =
        makeOptionList({{0, "Type1"}, {1, "Type2"}, {2, "Type3"}, {3, "Type4"}, {4, "Type5"}, {5, "Type6"}});
    return list;
}

NoiseFilter::NoiseFilter() {
    writeEffectHeader(*this, "ノイズ", EffectRole::Filter, EffectMedia::Video);
    setIntegerRange(seed, 0, 0, 100);
    label = category;
}

std::shared_ptr<EffectBase> NoiseFilter::createInstance() { return std::make_shared<NoiseFilter>(); }

MosaicFilter::MosaicFilter() {
    writeEffectHeader(*this, "モザイク", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> MosaicFilter::createInstance() { return std::make_shared<MosaicFilter>(); }

namespace {

// The one-shader record of a class, when the program runs with the shared draw resources.
template <typename Record>
std::shared_ptr<Record> loadRecord(const char* file) {
    // The null result leaves the class without a record, so a caller that adds to the record has
    // to test it first.
    if (!Media::DrawResources::exists()) return nullptr;
    auto made = std::make_shared<Record>();
    made->shader = loadFilterPixelShader(file);
    return made;
}

// A new image of the source's size drawn by the shader from the source (and a second image at
// slot 1) with the shared constant block.
template <typename Block>
ImageHandle drawSameSize(Media::PixelShader& shader, Media::ResourceBuffer& source, const Block& block,
                         const char* place, Media::ResourceBuffer* second = nullptr) {
    auto result = createWorkImage(source.width, source.height, place);
    // The block goes into the constant buffer of the shared shaders, so it is set right before the
    // draw that reads it; the next setConstants replaces it.
    filterDrawResources(place).shaders.setConstants(block);
    if (second)
        shader.drawTwoSourcesToBuffer(*result, source, *second, nullptr);
    else
        shader.draw(*result, source, nullptr);
    return result;
}

} // namespace

void ShapeFilter::createCommonResource() {
    resource_ = loadRecord<CommonResource>("processing_sharpen.frag");
    if (!resource_) return;
    // The index is 0 for the horizontal and 1 for the vertical pass, and filterVideo picks by the
    // same rule. The group size compiled in here is also the one its dispatch count is worked out
    // from.
    for (int vertical = 0; vertical < 2; ++vertical) {
        std::string definitions = "#define TYPE 2\n#define SHARPEN\n";
        if (!vertical) definitions += "#define HORIZONTAL\n";
        definitions += "#define LINES_PER_GROUP " + std::to_string(BokashiFilter::linesPerGroup) + "\n";
        resource_->lastPasses[static_cast<std::size_t>(vertical)] =
            loadFilterComputeShader("blur_box.comp", definitions);
    }
    // Two separate buffers, because the combined pass binds the box sums and the sharpening
    // strength at the same time, in slots 0 and 1.
    resource_->passConstants.create(nullptr, sizeof(BokashiFilter::Constants));
    resource_->levelConstants.create(nullptr, sizeof(SharedConstants));
}

void ShapeFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<ShapeFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle ShapeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ShapeFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const int r = roundToInt(range.getValue(context));
    const SharedConstants block{static_cast<float>(strength.getValue(context) * 0.01)};
    // Without a blur the image is its own blurred copy.
    if (r <= 0) return drawSameSize(*shared.shader, *image, block, place, image.get());
    auto blur = EffectService::get().getDefaultEffect<BokashiFilter>();
    if (!BokashiFilter::usesComputePath(r, r)) {
        // The blur takes over the image it is given, so it gets a clone and the original stays for
        // the sharpening draw.
        auto blurred = blur->blur(image->clone(), r, 0, 2);
        return drawSameSize(*shared.shader, *image, block, place, blurred.get());
    }
    // The blur's passes with its edges repeated (its two boxes per axis).
    using Pass = BoxBlurRows::Pass;
    std::vector<Pass> passes;
    // Each axis splits the radius in two: 5 becomes 3 and 2, while 1 becomes 1 and 0, and the
    // empty pass is dropped. As r is at least 1 here, there are at least two passes, so front,
    // back and size minus one below are valid.
    for (const Pass pass : {Pass{true, r - r / 2}, Pass{false, r - r / 2}, Pass{true, r / 2}, Pass{false, r / 2}})
        if (pass.radius > 0) passes.push_back(pass);
    // The first reads the image itself rather than a copy, and the last writes the sharpened image
    // straight away: two full-frame passes fewer. The passes before the last run on the processor
    // as the blur runs them, the same bytes at a small part of the rasteriser's cost.
    ImageHandle blurred;
    if (blurOnCpu && blur->onCpu && BoxBlurRows::supported(image->format)) {
        // Leaves out the last pass, which the combined shader does. With radius 1 a single
        // vertical pass remains.
        const std::span<const Pass> before(passes.data(), passes.size() - 1);
        blurred = std::make_unique<Media::ResourceBuffer>(*BoxBlurRows::run(image->readPixels(place), before, 2));
    } else {
        // Reads the image by reference and leaves the handle alone, because the last pass needs
        // the unblurred picture again. The loop then covers what lies between first and last: two
        // passes out of four, none out of two.
        blurred = blur->blurPassFrom(*image, passes.front().vertical, passes.front().radius, 2, true);
        for (std::size_t i = 1; i + 1 < passes.size(); ++i)
            blurred = blur->blurPass(std::move(blurred), passes[i].vertical, passes[i].radius, 2, true);
    }
    const Pass last = passes.back();
    auto result = createWorkImage(image->width, image->height, place);
    // A box of radius 2 spans 5 pixels, so its sum is multiplied by 0.2.
    const BokashiFilter::Constants sums{static_cast<int>(image->width), static_cast<int>(image->height), last.radius,
                                        1.0f / static_cast<float>(2 * last.radius + 1)};
    shared.passConstants.update(&sums);
    shared.levelConstants.update(&block);
    auto& service = Media::Direct3DService::get();
    auto lock = service.lock();
    shared.passConstants.bind(0);
    shared.levelConstants.bind(1);
    service.setComputeUnorderedAccessView(0, *result);
    service.setComputeUnorderedAccessView(1, *blurred);
    service.setComputeUnorderedAccessView(2, *image);
    // A vertical pass works column by column, so its lines are counted by the width. The division
    // below rounds up so that a last, partly filled group still runs: at 8 lines per group, 1081
    // lines need 136 groups.
    const unsigned lines = last.vertical ? image->width : image->height;
    shared.lastPasses[last.vertical ? 1 : 0]->dispatch(
        (lines + BokashiFilter::linesPerGroup - 1) / BokashiFilter::linesPerGroup, 1, 1);
    // Direct3D cannot read a resource as shader input while it is bound for unordered access, and
    // the caller's image was bound here just for this pass.
    service.clearComputeUnorderedAccessView(2);
    return result;
}

void NoiseReductionFilter::createCommonResource() {
    resource_ = loadRecord<CommonResource>("processing_noise_reduction.frag");
}

void NoiseReductionFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<NoiseReductionFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle NoiseReductionFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::NoiseReductionFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const int r = roundToInt(range.getValue(context));
    // The window reaches r pixels to each side. Radius 2 gives 5 by 5, so a strength of 100 is
    // spread as 1 / 25 = 0.04 per pixel and the total does not grow with the range.
    const double side = 2.0 * r + 1;
    const SharedConstants block{r, static_cast<float>(strength.getValue(context) * 0.01 / (side * side)),
                                static_cast<float>(threshold.getValue(context) / 512)};
    return drawSameSize(*shared.shader, *image, block, place);
}

void DeinterlaceFilter::createCommonResource() {
    resource_ = loadRecord<CommonResource>("processing_deinterlace.frag");
}

void DeinterlaceFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<DeinterlaceFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle DeinterlaceFilter::filterVideo(EffectContext&, ImageHandle image) {
    constexpr const char* place = "Effect::DeinterlaceFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    return drawSameSize(*shared.shader, *image, SharedConstants{method.value}, place);
}

void MosaicFilter::createCommonResource() { resource_ = loadRecord<CommonResource>("processing_mosaic.frag"); }

void MosaicFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<MosaicFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle MosaicFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::MosaicFilter::filterVideo";
    const int a = roundToInt(size.getValue(context));
    // A cell of one pixel would change nothing, so the image goes back untouched, before the
    // record is even asked for.
    if (a <= 1) return image;
    auto& shared = requireRecord(resource_, place);
    auto& shaders = filterDrawResources(place).shaders;
    const auto step = static_cast<unsigned>(a);
    // Centres the grid: the strips left over at both edges are equal.
    const unsigned ox = (image->width % (2 * step)) / 2, oy = (image->height % (2 * step)) / 2;
    // Two more cells cover the cut ones at the edges. Width 100 and size 30 give ox = (100 % 60) /
    // 2 = 20 and 3 + 2 = 5 cells starting at -10. Taking the remainder over two cells puts a cell
    // border in the middle of the picture.
    const long long cellsX = image->width / step + 2, cellsY = image->height / step + 2;
    auto rows = createWorkImage(image->width, cellsY, place);
    // The first cell starts one size before the offset, so it lies partly outside the image. Rows
    // are reduced first, then columns, which reads far fewer pixels than averaging whole squares
    // at once.
    shaders.setConstants(Shader::ReductionConstants{a, static_cast<int>(oy) - a});
    shaders.image(Shader::ReduceVertical).draw(*rows, *image, nullptr);
    auto cells = createWorkImage(cellsX, cellsY, place);
    shaders.setConstants(Shader::ReductionConstants{a, static_cast<int>(ox) - a});
    shaders.image(Shader::ReduceHorizontal).draw(*cells, *rows, nullptr);
    // Lets go of the intermediate image before the full-size result is created.
    rows.reset();
    // The way back from pixel to cell: with size 30 and ox 20 the shift is 10, so pixel 0 falls at
    // 10 / 30 in cell 0, and pixel 20 at 30 / 30, the start of cell 1.
    const SharedConstants block{
        {static_cast<float>(a) - static_cast<float>(ox), static_cast<float>(a) - static_cast<float>(oy)},
        static_cast<float>(a)};
    auto result = createWorkImage(image->width, image->height, place);
    shaders.setConstants(block);
    shared.shader->draw(*result, *cells, nullptr);
    return result;
}

namespace {
constexpr std::size_t wrapSampler = 2;
constexpr std::size_t timesSourceAlpha = 7; // colour and alpha
constexpr std::size_t timesTargetAlpha = 14;
constexpr std::size_t colourTimesSourceAlpha = 16; // alpha kept
} // namespace

void NoiseFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("processing_noise.frag");
    sampleWithSlotZero(*made->shader);
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void NoiseFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<NoiseFilter*>(&prototype)) resource_ = same->resource_;
}

std::array<float, 2> NoiseFilter::seedOffsets(int seed) {
    // The same seed gives the same offsets, so the pattern is repeatable from one render to the
    // next. The second number is hashed from the first, which keeps the two axes apart.
    const std::uint64_t h1 = HashRandom::next(HashRandom::seed(0, static_cast<std::uint64_t>(std::int64_t{seed})));
    const std::uint64_t h2 = HashRandom::next(h1);
    return {HashRandom::uniform(h1) * 256, HashRandom::uniform(h2) * 256};
}

ImageHandle NoiseFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::NoiseFilter::filterVideo";
    const double s = strength.getValue(context) * 0.01;
    // Without strength the image passes through, and no record is needed.
    if (s <= 0) return image;
    auto& shared = requireRecord(resource_, place);
    auto& resources = filterDrawResources(place);
    const bool brightness = blendMode.value == 1;
    const double d = threshold.getValue(context) * 0.01;
    // Also keeps 1 / (1 - d) in the block below from dividing by zero.
    if (s >= 2 || d >= 1) {
        // Nothing of the image survives the factor.
        if (brightness) {
            // Black is multiplied by the alpha already in the image, so the shape stays and turns
            // black. The other mode clears alpha as well and leaves nothing visible.
            resources.shaders.setConstants(Shader::ColorConstants{{0, 0, 0, 1}});
            resources.shaders.image(Shader::Fill)
                .drawNoSource(*image, &resources.shaders.constantBuffer, resources.blendStates[timesTargetAlpha]);
        } else {
            const float clear[4] = {0, 0, 0, 0};
            image->clearRenderTarget(clear);
        }
        return image;
    }
    const double t = secondsFromStart(context);
    const auto [u1, u2] = seedOffsets(seed.value);
    const double cx = periodX.getValue(context), cy = periodY.getValue(context);
    // Speed 1 after two seconds moves the pattern by 60. The half-size terms put its origin in the
    // middle of the image, so a change of period spreads it from there and not from a corner. A
    // threshold of 0.2 gives the last factor 1.25, which stretches the remaining range back to 1.
    const Constants block{
        {7.0f / 256, 17.0f / 256, 31.0f / 256},
        noiseType.value,
        {static_cast<float>(speedX.getValue(context) * t * 30 + u1 - image->width * cx * 0.5),
         static_cast<float>(speedY.getValue(context) * t * 30 + u2 - image->height * cy * 0.5)},
        {static_cast<float>(cx), static_cast<float>(cy)},
        static_cast<float>(changeSpeed.getValue(context) * t * 3),
        static_cast<float>(s),
        static_cast<float>(d),
        static_cast<float>(1 / (1 - d)),
    };
    shared.constants.update(&block);
    auto& textures = Resource::ResourceService::get();
    auto* noise = (noiseType.value == 3 ? textures.randomRampTexture : textures.smoothNoiseTexture).createResource();
    // The offsets keep growing with time, so the texture has to repeat instead of ending at its
    // edge.
    bindSampler(wrapSampler);
    // The image is the target and the noise the source: blending multiplies the picture in place,
    // so no second image is needed. The brightness mode leaves alpha as it was.
    shared.shader->drawSourceWithConstants(
        *image, *noise, &shared.constants,
        resources.blendStates[brightness ? colourTimesSourceAlpha : timesSourceAlpha]);
    return image;
}

} // namespace Effect
