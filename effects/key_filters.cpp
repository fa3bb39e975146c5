/*
 * Keys out parts of a picture by colour or brightness, and extracts edges. The two colour-based
 * keys first draw a mask, then correct its alpha near borders with the mean over a square window,
 * and finally apply it to the picture. That mean is summed on the CPU with vector instructions or
 * made by the blur filter's passes, and both routes are meant to agree. Shaders and constant
 * buffers are made once in createCommonResource and handed to other instances by shareResource, so
 * a constant block has to be updated before the draws that read it.
 */
#include "effects/key_filters.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "foundation/format.h"
#include "foundation/parallel_rows.h"
#include "foundation/processor.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"
#include "model/edit_section.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <numbers>
#include <vector>

namespace Effect {

namespace {
constexpr const char* category = "抽出";
}

std::array<float, 3> colorOf(const EffectItemColor& item) {
    return {item.red / 255.0f, item.green / 255.0f, item.blue / 255.0f};
}

// Returns luma first, then the two chroma values. The weights of each chroma row add up to zero,
// so a grey has no chroma at any brightness. Pure blue gives (0.114, 0.5, -0.081).
std::array<float, 3> lumaChroma(const std::array<float, 3>& rgb) {
    const auto [r, g, b] = rgb;
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}

namespace {

// Blend state: the target times the drawn alpha.
constexpr std::size_t keepWhereDrawn = 7;

// drawBorder uploads this as it stands, so its layout has to match what the border shader
// declares.
struct BorderConstants {
    std::int32_t range;
};

// ---- the square mean on the CPU
//
// The same sums as the blur's box passes that zero outside the image: for each pixel the window's
// texels inside the image, in order from its first to its last, added in single precision from
// zero, times 1 / (2r + 1), stored as a half float rounded toward zero as the work image stores
// it; rows first, then columns. Zeros added before or after the texels leave the sum as it is, so
// the windows run over zero padding. Only the alpha is summed: the border reads nothing else of
// the mean.

#define LUMORA_KEY_VECTORS __attribute__((target("avx2,f16c")))

// These two conversions compile to F16C instructions, so they may run after
// squareMeanOnCpuSupported has returned true and not before.
LUMORA_KEY_VECTORS float halfToFloat(std::uint16_t h) { return _cvtsh_ss(h); }
LUMORA_KEY_VECTORS std::uint16_t floatToHalf(float v) { return _cvtss_sh(v, _MM_FROUND_TO_ZERO); }

// An image whose every pixel the caller writes: no zeroing first.
std::shared_ptr<Media::ImageBuffer> unclearedImage(Media::DxgiFormat format, std::uint32_t width,
                                                   std::uint32_t height) {
    // The pixels hold no defined values until the caller has written every row.
    auto image = std::make_shared<Media::ImageBuffer>();
    image->format = format;
    image->getDefaultPitchSize(width, height, 0);
    return image;
}

// Computes the square mean in two passes over a plane of height + 2r rows. With height 4 and r =
// 2, plane rows 0-1 and 6-7 are zero and rows 2-5 hold the horizontal means. The stride is the
// width rounded up to whole blocks of 32, so a width of 33 takes 64 floats a row and the loops
// need no separate tail. The mask is held by reference and has to outlive run.
class SquareMeanOnCpu {
public:
    // The mask is a half-float RGBA image.
    SquareMeanOnCpu(const Media::ImageBuffer& mask, int r)
        : mask_(mask),
          r_(r),
          width_(static_cast<int>(mask.width)),
          height_(static_cast<int>(mask.height)),
          stride_((width_ + blockWidth - 1) / blockWidth * blockWidth),
          divisor_(1.0f / static_cast<float>(2 * r + 1)) {}

    // Hands every row y to row(y, means), the row's means as floats, on the row helpers too.
    template <typename Row>
    void run(const Row& row) {
        // The memory comes uninitialised. The two fills below clear the padding rows, and the
        // horizontal pass writes each remaining row over its full stride.
        rows_.reset(new float[static_cast<std::size_t>(height_ + 2 * r_) * static_cast<std::size_t>(stride_)]);
        std::fill(planeRow(0), planeRow(r_), 0.0f);
        std::fill(planeRow(height_ + r_), planeRow(height_ + 2 * r_), 0.0f);
        // The vertical windows reach r rows up and down into rows made by other threads, so all
        // horizontal rows must be finished before the second loop starts.
        Worker::inParallelRows(height_, [this](int y) { horizontalRow(y); });
        // The callback runs on several threads at once and should write to its own row's data
        // alone. The means it receives sit in a buffer the thread reuses for its next row, so they
        // have to be consumed or copied before it returns. Entries from the width up to the stride
        // are padding.
        Worker::inParallelRows(height_, [&](int y) {
            thread_local std::vector<float> means;
            means.resize(static_cast<std::size_t>(stride_));
            verticalRow(y, means.data());
            row(y, means.data());
        });
    }

private:
    // Columns summed side by side: four chains of eight, so that the additions overlap.
    static constexpr int blockWidth = 32;

    // A block's four sums times the divisor, as the work image stores them, into `out`.
    LUMORA_KEY_VECTORS void storeMeans(const __m256 (&sums)[4], float* out) const {
        // Each mean goes through a half float and back, so the second pass adds the rounded values
        // a half-float work image would have held, not the more exact ones.
        const __m256 divisor = _mm256_set1_ps(divisor_);
        for (int k = 0; k < 4; ++k)
            _mm256_storeu_ps(out + 8 * k,
                             _mm256_cvtph_ps(_mm256_cvtps_ph(_mm256_mul_ps(sums[k], divisor), _MM_FROUND_TO_ZERO)));
    }

    // The 2r + 1 vectors at `at`, `at + step`, ... added in order, for the four chains of a block.
    LUMORA_KEY_VECTORS void sumBlock(const float* at, std::size_t step, __m256 (&sums)[4]) const {
        // Each of the 32 lanes gathers the window of one pixel, and each turn of the loop moves
        // all windows on by one step. A running sum that adds the entering texel and subtracts the
        // leaving one would be quicker for a large r, but it would round differently from the
        // ordered sum.
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int i = 0; i <= 2 * r_; ++i, at += step) {
            a0 = _mm256_add_ps(a0, _mm256_loadu_ps(at));
            a1 = _mm256_add_ps(a1, _mm256_loadu_ps(at + 8));
            a2 = _mm256_add_ps(a2, _mm256_loadu_ps(at + 16));
            a3 = _mm256_add_ps(a3, _mm256_loadu_ps(at + 24));
        }
        sums[0] = a0, sums[1] = a1, sums[2] = a2, sums[3] = a3;
    }

    // Row y's horizontal means into row y + r of the plane of rows (r zero rows above and below).
    LUMORA_KEY_VECTORS void horizontalRow(int y) {
        // The row's alpha with r zeros before it and enough after it for the last block's windows.
        thread_local std::vector<float> line;
        // The size fits the last block exactly. With width 33 and r = 2 the line has 64 + 4 = 68
        // floats, and the block at x = 32 reads up to index 32 + 4 + 31 = 67. Assigning also
        // clears what an earlier row left in this thread's buffer.
        line.assign(static_cast<std::size_t>(stride_ + 2 * r_), 0.0f);
        const auto* in = reinterpret_cast<const std::uint16_t*>(mask_.row(static_cast<std::uint32_t>(y)));
        // Component 3 of each pixel is its alpha. Shifting by r means that a window starting at
        // line[x] covers pixels x - r to x + r.
        for (int x = 0; x < width_; ++x) line[static_cast<std::size_t>(x + r_)] = _cvtsh_ss(in[4 * x + 3]);
        float* out = planeRow(y + r_);
        for (int x = 0; x < width_; x += blockWidth) {
            __m256 sums[4];
            sumBlock(line.data() + x, 1, sums);
            storeMeans(sums, out + x);
        }
    }

    // Row y's square means into `out` (room for the stride).
    LUMORA_KEY_VECTORS void verticalRow(int y, float* out) {
        // Plane row y holds image row y - r, so the 2r + 1 rows read from there are centred on
        // image row y. For the last image row the window ends on the last padding row.
        for (int x = 0; x < width_; x += blockWidth) {
            __m256 sums[4];
            sumBlock(planeRow(y) + x, static_cast<std::size_t>(stride_), sums);
            storeMeans(sums, out + x);
        }
    }

    float* planeRow(int row) { return rows_.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride_); }

    const Media::ImageBuffer& mask_;
    const int r_, width_, height_, stride_;
    const float divisor_;
    std::unique_ptr<float[]> rows_;
};

bool squareMeanOnCpuSupported() {
    // The processor is asked once and the answer kept. The pixel format is compared on each call,
    // since the CPU route reads and rounds half floats and would not match work images of another
    // format.
    static const bool processor = __builtin_cpu_supports("avx2") && System::processorHasF16c();
    return processor && Media::Direct3DService::get().pixelFormat == Media::DxgiFormat::R16G16B16A16Float;
}

// The border shader's alpha: k becomes max(1 + c (k mean - 1), 0), 0 where k is below 0.001.
float correctedAlpha(float k, float mean, int c) {
    // An opaque pixel with a mean of 1 keeps its alpha. With k = 1 and c = 2, a mean of 0.8 gives
    // 1 + 2 * (0.8 - 1) = 0.6, and a mean of 0.4 gives -0.2, which is raised to 0. A larger border
    // thus cuts harder at the same mean.
    return k < 0.001f ? 0.0f : std::max(1.0f + static_cast<float>(c) * (k * mean - 1.0f), 0.0f);
}

} // namespace

// The result comes in one of two forms: a single-float image with the mean in red from the CPU, or
// a work image with the mean in alpha from the GPU passes. Callers have to look at the format
// before reading it, as drawBorder does. Asking for the CPU is a wish, and an unsupported
// processor or pixel format falls through to the GPU.
ImageHandle keySquareMean(Media::ResourceBuffer& mask, int r, bool onCpu) {
    constexpr const char* place = "Effect::keySquareMean";
    auto& shaders = filterDrawResources(place).shaders;
    checkWorkImageSize(mask.width, mask.height, place);
    if (onCpu && squareMeanOnCpuSupported()) {
        std::shared_ptr<const Media::ImageBuffer> pixels;
        if (mask.format == Media::DxgiFormat::R16G16B16A16Float) {
            pixels = mask.readPixels(place);
        } else {
            // The work image's alpha, as the copy pass makes it for the GPU's passes.
            auto copy = createWorkImage(mask.width, mask.height, place);
            shaders.image(Shader::Copy).draw(*copy, mask, nullptr);
            pixels = copy->readPixels(place);
        }
        // The means as single floats (each a half float's value), half the bytes of a work image.
        auto means = unclearedImage(Media::DxgiFormat::R32Float, mask.width, mask.height);
        SquareMeanOnCpu(*pixels, r).run([&](int y, const float* row) {
            // Copies the image's width and drops the padding up to the stride.
            std::memcpy(means->row(static_cast<std::uint32_t>(y)), row, std::size_t{mask.width} * sizeof(float));
        });
        auto result = Media::makeResourceBuffer(0, 0, Media::DxgiFormat::R32Float);
        result->width = mask.width;
        result->height = mask.height;
        result->createTexture2D(means.get());
        return result;
    }
    auto copy = createWorkImage(mask.width, mask.height, place);
    shaders.image(Shader::Copy).draw(*copy, mask, nullptr);
    auto blur = EffectService::get().getDefaultEffect<BokashiFilter>();
    // The second pass takes the first one's output. Two one-directional means over the same radius
    // make up the mean over the square.
    copy = blur->blurPass(std::move(copy), false, r, 1, false);
    return blur->blurPass(std::move(copy), true, r, 1, false);
}

namespace {

// Draws the border-corrected alpha of the mask into the target, with the shader that reads the
// mean from the alpha (first) or, for single-float means, from the red.
void drawBorder(const std::array<std::unique_ptr<Media::PixelShader>, 2>& shaders, Media::ResourceBuffer& target,
                Media::ResourceBuffer& mask, int border, bool onCpu, const Media::BlendState* blend,
                const char* place) {
    // The mean is made before the constants are set, so none of its own drawing comes between
    // setting them and the draw that reads them.
    auto mean = keySquareMean(mask, border, onCpu);
    filterDrawResources(place).shaders.setConstants(BorderConstants{border});
    shaders[mean->format == Media::DxgiFormat::R32Float ? 1 : 0]->drawTwoSourcesToBuffer(target, mask, *mean, blend);
}

// The border shader and its form that reads single-float means.
std::array<std::unique_ptr<Media::PixelShader>, 2> loadBorderShaders() {
    // The order is fixed by drawBorder, which takes index 1 for single-float means and index 0
    // otherwise.
    return {loadFilterPixelShader("key_border.frag"),
            loadFilterPixelShader("key_border.frag", "#define MEAN_IN_RED\n")};
}

// Draws the two sources with the block bound at pixel-shader slot 0.
void drawTwo(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& first,
             Media::ResourceBuffer& second, const Media::ConstantBufferCommon& constants) {
    // The lock is held over both the binding and the draw, so another thread that takes it cannot
    // rebind slot 0 in between.
    auto lock = Media::Direct3DService::get().lock();
    constants.bind(0);
    shader.drawTwoSourcesToBuffer(target, first, second, nullptr);
}

} // namespace

void ChromaKeyFilter::createCommonResource() {
    // Without the shared draw resources no record is made and resource_ stays as it was.
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shaders[0] = loadFilterPixelShader("chroma_key_mask.frag");
    made->shaders[1] = loadFilterPixelShader("chroma_key_compose.frag");
    made->border = loadBorderShaders();
    made->constants.create(nullptr, sizeof(Constants));
    // The record is stored once it is complete, so an exception while loading a shader leaves the
    // earlier one in place.
    resource_ = std::move(made);
}

// A prototype of another class changes nothing. Otherwise both filters hold the same record,
// constant buffer included.
void ChromaKeyFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<ChromaKeyFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle ChromaKeyFilter::maskPass(Media::ResourceBuffer& image, const std::array<float, 3>& key, double hueRange,
                                      double saturationRange, int border, bool colorCorrection,
                                      bool transparencyCorrection) {
    constexpr const char* place = "Effect::ChromaKeyFilter::maskPass";
    auto& shared = requireRecord(resource_, place);
    const auto yuv = lumaChroma(key);
    // A grey or black key has no chroma, and the floor of 0.001 keeps its saturation above zero.
    const float keyS = std::max(std::sqrt(yuv[1] * yuv[1] + yuv[2] * yuv[2]), 0.001f);
    // The hue is an angle in half turns, from -1 to 1, and a hue range of 256 likewise becomes 1.
    // The saturation range is relative to the key's own saturation. Pure blue has a saturation of
    // about 0.506, so a range of 128 becomes about 0.253. The border enters as a radius and as one
    // over its window's area, 1/25 for a border of 2. The last flag is inverted: it is 0 when
    // transparency correction is on.
    const Constants block{static_cast<float>(std::atan2(yuv[2], yuv[1]) / std::numbers::pi),
                          keyS,
                          static_cast<float>(hueRange / 256),
                          static_cast<float>(saturationRange * keyS / 256),
                          yuv[1],
                          yuv[2],
                          border,
                          1.0f / static_cast<float>((2 * border + 1) * (2 * border + 1)),
                          colorCorrection ? 1.0f : 0.0f,
                          transparencyCorrection ? 0.0f : 1.0f};
    // filterVideo binds this same buffer again for its compose pass, so the block has to stay
    // unchanged until that draw is done.
    shared.constants.update(&block);
    auto mask = createWorkImage(image.width, image.height, place);
    shared.shaders[0]->drawSourceWithConstants(*mask, image, &shared.constants, nullptr);
    return mask;
}

// Takes the mask over and returns either the same image or a new one. A border below 1 needs no
// correction, as its window would be the single pixel.
ImageHandle ChromaKeyFilter::correctBorder(ImageHandle mask, int border) {
    constexpr const char* place = "Effect::ChromaKeyFilter::correctBorder";
    if (border < 1) return mask;
    auto& shared = requireRecord(resource_, place);
    checkWorkImageSize(mask->width, mask->height, place);
    // A mask of another format takes the drawn route below, where keySquareMean can still compute
    // the means on the CPU from a converted copy.
    if (borderOnCpu && squareMeanOnCpuSupported() && mask->format == Media::DxgiFormat::R16G16B16A16Float) {
        // The whole correction where the means are: the mask's colour kept, its alpha corrected.
        const auto pixels = mask->readPixels(place);
        // The pixels have been read back by now, so the mask can go before the corrected image is
        // allocated. From here on sizes and format come from the pixels.
        mask.reset();
        auto corrected = unclearedImage(pixels->format, pixels->width, pixels->height);
        SquareMeanOnCpu(*pixels, border).run([&](int y, const float* means) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(pixels->row(static_cast<std::uint32_t>(y)));
            auto* out = reinterpret_cast<std::uint16_t*>(corrected->row(static_cast<std::uint32_t>(y)));
            for (std::uint32_t x = 0; x < pixels->width; ++x, in += 4, out += 4) {
                // The three colour components are copied bit for bit, and the alpha alone goes
                // through float and back.
                std::memcpy(out, in, 3 * sizeof(std::uint16_t));
                out[3] = floatToHalf(correctedAlpha(halfToFloat(in[3]), means[x], border));
            }
        });
        return std::make_unique<Media::ResourceBuffer>(*corrected);
    }
    auto corrected = createWorkImage(mask->width, mask->height, place);
    drawBorder(shared.border, *corrected, *mask, border, borderOnCpu, nullptr, place);
    return corrected;
}

ImageHandle ChromaKeyFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ChromaKeyFilter::filterVideo";
    // Without a key colour the picture passes through untouched, before any shared resource is
    // asked for.
    if (keyColor.none) return image;
    auto& shared = requireRecord(resource_, place);
    // The boundary serves as a whole number of pixels in both the mask's constants and the border
    // window, so it is rounded once and passed to both.
    const int c = roundToInt(boundary.getValue(context));
    auto mask = maskPass(*image, colorOf(keyColor), hueRange.getValue(context), saturationRange.getValue(context), c,
                         colorCorrection.value, transparencyCorrection.value);
    mask = correctBorder(std::move(mask), c);
    // The compose pass reads the original picture together with the mask, so it needs a target of
    // its own.
    auto result = createWorkImage(image->width, image->height, place);
    drawTwo(*shared.shaders[1], *result, *image, *mask, shared.constants);
    return result;
}

void LuminanceKeyFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("luminance_key.frag");
    resource_ = std::move(made);
}

void LuminanceKeyFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<LuminanceKeyFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle LuminanceKeyFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::LuminanceKeyFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    auto& shaders = filterDrawResources(place).shaders;
    // The mode number goes to the shader as it is, and the two values are scaled so that 4096
    // becomes 1 and 2048 becomes 0.5.
    shaders.setConstants(SharedConstants{mode.value, static_cast<float>(reference.getValue(context) / 4096),
                                         static_cast<float>(range.getValue(context) / 4096)});
    auto result = createWorkImage(image->width, image->height, place);
    shared.shader->draw(*result, *image, nullptr);
    return result;
}

void ColorKeyFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    // No compose shader is loaded here, because filterVideo applies the mask to the picture by
    // blending.
    made->shaders[0] = loadFilterPixelShader("color_key_mask.frag");
    made->border = loadBorderShaders();
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void ColorKeyFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<ColorKeyFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle ColorKeyFilter::maskPass(Media::ResourceBuffer& image, const std::array<float, 3>& key, double lumaRange,
                                     double chromaRange, int border) {
    constexpr const char* place = "Effect::ColorKeyFilter::maskPass";
    auto& shared = requireRecord(resource_, place);
    const auto yuv = lumaChroma(key);
    const auto luma = static_cast<float>(lumaRange / 4096);
    const auto chroma = static_cast<float>(chromaRange / 4096);
    // The one chroma range serves both chroma axes, while luma has its own. A range of 1024
    // becomes 0.25. The last value is one over the border window's area, 1/9 for a border of 1.
    const Constants block{{yuv[0], yuv[1], yuv[2]},
                          border,
                          {luma, chroma, chroma},
                          1.0f / static_cast<float>((2 * border + 1) * (2 * border + 1))};
    shared.constants.update(&block);
    checkWorkImageSize(image.width, image.height, place);
    // The mask takes the service's mask format, which may differ from the work images' format.
    // keySquareMean converts such a mask before it reads the pixels on the CPU.
    auto mask = Media::makeResourceBuffer(image.width, image.height, Media::Direct3DService::get().maskFormat);
    shared.shaders[0]->drawSourceWithConstants(*mask, image, &shared.constants, nullptr);
    return mask;
}

ImageHandle ColorKeyFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ColorKeyFilter::filterVideo";
    if (keyColor.none) return image;
    auto& shared = requireRecord(resource_, place);
    const int c = roundToInt(boundary.getValue(context));
    auto mask = maskPass(*image, colorOf(keyColor), lumaRange.getValue(context), chromaRange.getValue(context), c);
    auto& resources = filterDrawResources(place);
    // The mask's alpha is multiplied into the picture already in the target. The filter therefore
    // changes the given image in place and returns it, where the chroma key makes a new one.
    const Media::BlendState* multiply = resources.blendStates[keepWhereDrawn];
    if (c < 1)
        resources.shaders.image(Shader::Copy).draw(*image, *mask, multiply);
    else
        drawBorder(shared.border, *image, *mask, c, borderOnCpu, multiply, place);
    return image;
}

ChromaKeyFilter::ChromaKeyFilter() {
    writeEffectHeader(*this, "クロマキー", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(keyColor, 0, 0, 0);
    setDefaultCheck(colorCorrection, false);
    setDefaultCheck(transparencyCorrection, false);
    label = category;
}

std::shared_ptr<EffectBase> ChromaKeyFilter::createInstance() { return std::make_shared<ChromaKeyFilter>(); }

const OptionList& LuminanceKeyFilter::modeList() {
    // The numbers are what LuminanceKeyFilter::filterVideo hands to the shader, so reordering the
    // entries is harmless but renumbering them changes the result. The list is built on the first
    // call and lives until the program ends.
    static const OptionList list = makeOptionList({{0, "暗い部分を透過"},
                                                   {1, "明るい部分を透過"},
                                                   {2, "明暗部分を透過"},
                                                   {3, "明暗部分を透過(補間無し)"},
                                                   {4, "基準部分を透過"},
                                                   {5, "基準部分を透過(補間無し)"}});
    return list;
}

LuminanceKeyFilter::LuminanceKeyFilter() {
    writeEffectHeader(*this, "ルミナンスキー", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> LuminanceKeyFilter::createInstance() { return std::make_shared<LuminanceKeyFilter>(); }

ColorKeyFilter::ColorKeyFilter() {
    writeEffectHeader(*this, "カラーキー", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(keyColor, 0, 0, 0);
    label = category;
}

std::shared_ptr<EffectBase> ColorKeyFilter::createInstance() { return std::make_shared<ColorKeyFilter>(); }

EdgeFilter::EdgeFilter() {
    writeEffectHeader(*this, "エッジ抽出", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 255, 255, 255);
    setDefaultCheck(luminanceEdges, true);
    luminanceEdges.notifyChange = true;
    setDefaultCheck(alphaEdges, false);
    alphaEdges.notifyChange = true;
    label = category;
}

std::shared_ptr<EffectBase> EdgeFilter::createInstance() { return std::make_shared<EdgeFilter>(); }

// Keeps at most one of the two switches on, and both may be off. If luminance edges are on and
// transparency edges are ticked, the changed item is the latter and luminance edges go off. Other
// kinds of event return false, while an item change returns true even when nothing had to be
// switched.
bool EdgeFilter::editEvent(EditEvent& event) {
    if (event.kind != EditEventKind::ItemChanged) return false;
    auto* const* changed = std::get_if<EffectItem*>(&event.detail);
    if (changed && luminanceEdges.value && alphaEdges.value &&
        (*changed == &luminanceEdges || *changed == &alphaEdges)) {
        (*changed == &luminanceEdges ? alphaEdges : luminanceEdges).value = false;
        // The panel's check boxes and the colour window show the switch just turned off.
        if (event.section) {
            event.section->refreshSettingValues = true;
            event.section->updateColorWindow = true;
        }
    }
    return true;
}

void EdgeFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    // The shader's numbering is shifted against the array's: indices 0, 1 and 2 are compiled with
    // QUANTITY 2, 0 and 1. filterVideo picks by array index, so both places have to change
    // together.
    for (int quantity = 0; quantity < 3; ++quantity)
        made->shaders[static_cast<std::size_t>(quantity)] =
            loadFilterPixelShader("edge_extract.frag", System::format("#define QUANTITY %d\n", (quantity + 2) % 3));
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void EdgeFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<EdgeFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle EdgeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::EdgeFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const auto rgb = colorOf(color);
    // Threshold and strength are hundredths, so a setting of 50 reaches the shader as 0.5. The
    // colour is passed fully opaque.
    const Constants block{{rgb[0], rgb[1], rgb[2], 1.0f},
                          static_cast<float>(threshold.getValue(context) * 0.01),
                          static_cast<float>(strength.getValue(context) * 0.01)};
    shared.constants.update(&block);
    // Colour edges (0), luminance edges (1) or transparency edges (2).
    const std::size_t index = luminanceEdges.value ? 1 : (alphaEdges.value ? 2 : 0);
    auto result = createWorkImage(image->width, image->height, place);
    shared.shaders[index]->drawSourceWithConstants(*result, *image, &shared.constants, nullptr);
    return result;
}

} // namespace Effect
