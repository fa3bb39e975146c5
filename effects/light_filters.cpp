/*
 * Builds the light effects and the colour shift: filterVideo reads the items for the current
 * context, makes a light image from the source and composes the two, often on a canvas larger than
 * the image. Filters with shaders of their own load them in createCommonResource, and
 * shareResource hands the same record to another instance; filterVideo needs that record before it
 * can draw. Blurs come from the service's default blur effects. The light filter has two routes,
 * shader passes and LightOnCpu, which follow the same arithmetic, so a change to one has to be
 * made in the other.
 */
#include "effects/light_filters.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "foundation/parallel_rows.h"
#include "foundation/processor.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Effect {

namespace {
constexpr const char* category = "光効果";

// ---- the light on the CPU
//
// The same boxes as its shaders, texels outside the image left out. The alpha is summed down the
// columns once, as prefix sums in double (exact for half floats, so every window is the same sum
// whatever its place); each row then takes its windows, rounds them to half floats as the column
// images hold them, and sums those along the row the same way. The blends are the GPU's: the
// inner light added times the image's alpha, the image over the outer light.

#define LUMORA_LIGHT_HALVES __attribute__((target("f16c")))

// One object serves one run: the source is held by reference and must outlive run(), which moves
// the result out. What outputRow reads is set before the parallel loop and stays unchanged during
// it, and each row writes its own output row, so no locking is needed.
class LightOnCpu {
public:
    LightOnCpu(const Media::ImageBuffer& source, int r, float innerScale, float outerScale, bool backlight,
               const float colour[3])
        : source_(source),
          r_(r),
          innerScale_(innerScale),
          outerScale_(outerScale),
          backlight_(backlight),
          colour_{colour[0], colour[1], colour[2], 1.0f},
          box_(1.0f / static_cast<float>(2 * r + 1)) {}

    LUMORA_LIGHT_HALVES std::shared_ptr<Media::ImageBuffer> run() {
        W_ = static_cast<int>(source_.width);
        H_ = static_cast<int>(source_.height);
        // Row 0 stays zero and row y + 1 holds the sums of source rows 0..y, so a window
        // first..last is row last + 1 minus row first. Alphas 1, 0, 1 down a column give 0, 1, 1,
        // 2, and rows 1..2 sum to 2 - 1 = 1.
        prefix_.assign(static_cast<std::size_t>(H_ + 1) * W_, 0.0);
        // This loop runs in order, before the parallel part, because every row of sums builds on
        // the one above it.
        for (int y = 0; y < H_; ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(source_.row(static_cast<std::uint32_t>(y)));
            const double* above = prefix_.data() + static_cast<std::size_t>(y) * W_;
            double* below = prefix_.data() + static_cast<std::size_t>(y + 1) * W_;
            for (int x = 0; x < W_; ++x) below[x] = above[x] + _cvtsh_ss(in[4 * x + 3]);
        }
        // The outer light reaches r pixels past each side: 100 x 50 with r = 10 becomes 120 x 70.
        // Without it the size stays.
        grow_ = outerScale_ > 0 ? r_ : 0;
        result_ =
            Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, static_cast<std::uint32_t>(W_ + 2 * grow_),
                                       static_cast<std::uint32_t>(H_ + 2 * grow_));
        Worker::inParallelRows(H_ + 2 * grow_, [this](int y) { outputRow(y); });
        return std::move(result_);
    }

private:
    // A trip through a half float and back, which drops the digits a half-float render target
    // could not have kept between two passes.
    static LUMORA_LIGHT_HALVES float rounded(float v) { return _cvtsh_ss(_cvtss_sh(v, _MM_FROUND_TO_NEAREST_INT)); }

    // The column image's row: the colour times the alpha (or for `inverse` one minus it) summed
    // over source rows first..last (held inside) and divided by the box, in half floats.
    LUMORA_LIGHT_HALVES void columnRow(int first, int last, bool inverse, std::vector<float>& out) const {
        // Zeroed before the early return, because the vector is reused and would otherwise still
        // hold the light of an earlier row.
        out.assign(static_cast<std::size_t>(W_) * 4, 0.0f);
        first = std::max(first, 0);
        last = std::min(last, H_ - 1);
        if (first > last) return;
        const double* top = prefix_.data() + static_cast<std::size_t>(first) * W_;
        const double* bottom = prefix_.data() + static_cast<std::size_t>(last + 1) * W_;
        // Only rows inside the image count. With r = 2 at row 0 of an opaque image the window
        // holds 3 rows, so the inverse is 3 - 3 = 0; taking the full 5 would light the opaque edge
        // as if transparent rows lay beyond it.
        const double count = last - first + 1;
        for (int x = 0; x < W_; ++x) {
            const double sum = bottom[x] - top[x];
            // The divisor is the full box even where the window is cut off, so the light fades
            // toward the edges: at r = 2, three opaque rows out of five give 0.6.
            const float level = static_cast<float>(inverse ? count - sum : sum) * box_;
            for (int k = 0; k < 4; ++k) out[static_cast<std::size_t>(4 * x + k)] = rounded(colour_[k] * level);
        }
    }

    // The row boxes of a column row: for each of `width` outputs, the column texels from
    // x - before to x + after (held inside) summed and times the scale.
    static void rowBoxes(const std::vector<float>& columns, int columnCount, int width, int before, int after,
                         float scale, std::vector<float>& out, std::vector<double>& prefix) {
        // One entry more than there are columns, four channels interleaved, so that a window
        // starting at column 0 subtracts zeros. The caller passes the vector in to reuse its
        // memory from row to row.
        prefix.assign(static_cast<std::size_t>(columnCount + 1) * 4, 0.0);
        for (int x = 0; x < columnCount; ++x)
            for (int k = 0; k < 4; ++k)
                prefix[static_cast<std::size_t>(4 * (x + 1) + k)] =
                    prefix[static_cast<std::size_t>(4 * x + k)] + columns[static_cast<std::size_t>(4 * x + k)];
        out.assign(static_cast<std::size_t>(width) * 4, 0.0f);
        for (int x = 0; x < width; ++x) {
            // The inner light asks for r texels on both sides; the outer light asks for 2r before
            // and none after, as its output starts r pixels left of the source.
            const int first = std::max(x - before, 0), last = std::min(x + after, columnCount - 1);
            if (first > last) continue;
            for (int k = 0; k < 4; ++k)
                out[static_cast<std::size_t>(4 * x + k)] =
                    static_cast<float>(prefix[static_cast<std::size_t>(4 * (last + 1) + k)] -
                                       prefix[static_cast<std::size_t>(4 * first + k)]) *
                    scale;
        }
    }

    // Output row y: the source row under it with the inner light, over the outer light.
    LUMORA_LIGHT_HALVES void outputRow(int y) {
        // Kept per thread to save allocations, so they arrive holding an earlier row's values.
        // `inside` is refilled just for rows that cross the source and must not be read for
        // others.
        thread_local std::vector<float> columns, boxes, inside;
        thread_local std::vector<double> prefix;
        const int sourceY = y - grow_;
        const bool sourceRow = sourceY >= 0 && sourceY < H_;
        if (sourceRow) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(source_.row(static_cast<std::uint32_t>(sourceY)));
            inside.resize(static_cast<std::size_t>(W_) * 4);
            for (int i = 0; i < 4 * W_; ++i) inside[static_cast<std::size_t>(i)] = _cvtsh_ss(in[i]);
            if (innerScale_ > 0) {
                columnRow(sourceY - r_, sourceY + r_, backlight_, columns);
                rowBoxes(columns, W_, W_, r_, r_, innerScale_, boxes, prefix);
                for (int x = 0; x < W_; ++x) {
                    float* pixel = inside.data() + 4 * x;
                    // The loop stops before alpha, so all three channels are scaled by the pixel's
                    // own alpha and a transparent pixel gets no light. Light 0.5 on colour 0.2
                    // with alpha 0.5 gives 0.45. It is rounded here because the shader route
                    // stores this step in the image before the outer light is added.
                    for (int k = 0; k < 3; ++k)
                        pixel[k] = rounded(boxes[static_cast<std::size_t>(4 * x + k)] * pixel[3] + pixel[k]);
                }
            }
        }
        auto* out = reinterpret_cast<std::uint16_t*>(result_->row(static_cast<std::uint32_t>(y)));
        const int width = W_ + 2 * grow_;
        // A radius of 0 also leaves grow_ at 0 while an outer light is still wanted, hence the
        // second test. With no growth each y is a source row, so `inside` has been filled.
        if (grow_ == 0 && outerScale_ <= 0) {
            for (int i = 0; i < 4 * width; ++i)
                out[i] = _cvtss_sh(inside[static_cast<std::size_t>(i)], _MM_FROUND_TO_NEAREST_INT);
            return;
        }
        // The outer light: the window y - 2r .. y of the source's rows, then x - 2r .. x of its columns.
        columnRow(y - 2 * r_, y, false, columns);
        // Output column x lies at source column x - r, so the box centred there runs from x - 2r
        // to x. With r = 3, output 0 covers -6..0, of which only column 0 is inside.
        rowBoxes(columns, W_, width, 2 * r_, 0, outerScale_, boxes, prefix);
        for (int x = 0; x < width; ++x) {
            float light[4];
            for (int k = 0; k < 4; ++k) light[k] = rounded(boxes[static_cast<std::size_t>(4 * x + k)]);
            std::uint16_t* pixel = out + 4 * x;
            const int sourceX = x - grow_;
            if (sourceRow && sourceX >= 0 && sourceX < W_) {
                const float* drawn = inside.data() + 4 * sourceX;
                // The light shows through by what the pixel's alpha leaves free: colour 0.3 with
                // alpha 0.75 over light 0.4 gives 0.3 + 0.4 x 0.25 = 0.4.
                const float keep = 1.0f - drawn[3];
                for (int k = 0; k < 4; ++k) pixel[k] = _cvtss_sh(drawn[k] + light[k] * keep, _MM_FROUND_TO_NEAREST_INT);
            } else {
                for (int k = 0; k < 4; ++k) pixel[k] = _cvtss_sh(light[k], _MM_FROUND_TO_NEAREST_INT);
            }
        }
    }

    const Media::ImageBuffer& source_;
    const int r_;
    // Zero or less switches that light off. Each scale already contains the row pass's division by
    // the box; box_ supplies the column pass's.
    const float innerScale_, outerScale_;
    const bool backlight_;
    const float colour_[4];
    // The inverse of the box width, 0.2 for r = 2, computed in float like the shader route's 1 /
    // box so that both multiply by the same number.
    const float box_;
    int W_ = 0, H_ = 0, grow_ = 0;
    std::vector<double> prefix_;
    std::shared_ptr<Media::ImageBuffer> result_;
};

#undef LUMORA_LIGHT_HALVES

} // namespace

// The keys are the cases of the switch in filterVideo, where 0 falls to the default branch. The
// list is built on the first call and handed out by reference.
const OptionList& GlowFilter::shapeList() {
    static const OptionList list = makeOptionList({{0, "通常"},
                                                   {1, "クロス(4本)"},
                                                   {2, "クロス(6本)"},
                                                   {3, "クロス(8本)"},
                                                   {4, "クロス(10本)"},
                                                   {5, "クロス(12本)"},
                                                   {6, "ライン"}});
    return list;
}

GlowFilter::GlowFilter() {
    writeEffectHeader(*this, "グロー", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(lightColor, 0, 0, 0);
    setDefaultCheck(lightOnly, false);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> GlowFilter::createInstance() { return std::make_shared<GlowFilter>(); }

BloomFilter::BloomFilter() {
    writeEffectHeader(*this, "発光", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(lightColor, 0, 0, 0);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> BloomFilter::createInstance() { return std::make_shared<BloomFilter>(); }

const OptionList& FlashFilter::compositionList() {
    static const OptionList list = makeOptionList({{0, "前方に合成"}, {1, "後方に合成"}, {2, "光成分のみ"}});
    return list;
}

FlashFilter::FlashFilter() {
    writeEffectHeader(*this, "閃光", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(lightColor, 0, 0, 0);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> FlashFilter::createInstance() { return std::make_shared<FlashFilter>(); }

DiffusionFilter::DiffusionFilter() {
    writeEffectHeader(*this, "拡散光", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(fixedSize, false);
    label = category;
}

std::shared_ptr<EffectBase> DiffusionFilter::createInstance() { return std::make_shared<DiffusionFilter>(); }

LightFilter::LightFilter() {
    writeEffectHeader(*this, "ライト", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(backlight, false);
    setDefaultColor(color, 255, 255, 255);
    label = category;
}

std::shared_ptr<EffectBase> LightFilter::createInstance() { return std::make_shared<LightFilter>(); }

// filterVideo takes the key apart: key % 3 picks the pair of channels and key / 3 the A or B
// variant, so the order of the entries matters.
const OptionList& ColorShiftFilter::kindList() {
    static const OptionList list =
        makeOptionList({{0, "赤緑A"}, {1, "赤青A"}, {2, "緑青A"}, {3, "赤緑B"}, {4, "赤青B"}, {5, "緑青B"}});
    return list;
}

ColorShiftFilter::ColorShiftFilter() {
    writeEffectHeader(*this, "色ずれ", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> ColorShiftFilter::createInstance() { return std::make_shared<ColorShiftFilter>(); }

} // namespace Effect

// ---- drawing

namespace Effect {
namespace {

// Pi / 180, to turn degrees into radians.
constexpr float degree = 0.017453292f;
constexpr std::size_t borderSampler = 0;

// The bright pass of the glow and the luminescence: the luma above the threshold times k, each
// channel limited to k, into a new image of the same size; then the light colour.
ImageHandle brightPart(Media::ResourceBuffer& image, float threshold, float k, const EffectItemColor& color,
                       const char* place) {
    auto bright = createWorkImage(image.width, image.height, place);
    auto& shaders = filterDrawResources(place).shaders;
    // k goes in twice, as the gain and as the limit of a channel. The constants belong to the
    // shared shader set, so they are set right before the draw that reads them.
    shaders.setConstants(Shader::BrightPassConstants{threshold, k, k});
    shaders.image(Shader::BrightPass).draw(*bright, image, nullptr);
    tintImage(*bright, color, place);
    return bright;
}

} // namespace

// Without draw resources no record is made and resource_ stays empty; drawRay asks for it through
// requireRecord.
void GlowFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    resource_ = makeShaderRecord<1>({{"glow_ray.frag", {}}}, sizeof(Constants));
}

// Copies the shared pointer, so both instances use one record. A prototype of another type leaves
// resource_ as it was.
void GlowFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<GlowFilter*>(&prototype)) resource_ = same->resource_;
}

void GlowFilter::drawRay(Media::ResourceBuffer& canvas, Media::ResourceBuffer& source, float length, float stepRatio,
                         float angleDegrees) {
    constexpr const char* place = "Effect::GlowFilter::drawRay";
    if (length <= 0) return;
    auto& record = requireRecord(resource_, place);
    const float w = static_cast<float>(source.width), h = static_cast<float>(source.height);
    // About one sample per pixel of length, but no more than the source's diagonal and no fewer
    // than 5. A 300 x 400 source with length 1000 takes 500 samples 2 pixels apart; length 3 takes
    // 5 samples 0.6 apart.
    const int n = std::max(5, static_cast<int>(std::ceil(std::min(std::hypot(w, h), length))));
    const float theta = angleDegrees * degree;
    const float count = static_cast<float>(n);
    // The first pair centres the source on the canvas; widths 100 and 140 give -20. Widening to
    // signed 64 bits first keeps the difference negative instead of wrapping. The second pair is
    // one step along the ray, straight along y at angle 0.
    const Constants block{{static_cast<float>((static_cast<long long>(source.width) - canvas.width) / 2),
                           static_cast<float>((static_cast<long long>(source.height) - canvas.height) / 2)},
                          {-std::sin(theta) * length / count, std::cos(theta) * length / count},
                          stepRatio,
                          n};
    record.constants.update(&block);
    record.shaders[0]->drawSourceWithConstants(canvas, source, &record.constants, blendState(Blend::addColour, place));
}

ImageHandle GlowFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::GlowFilter::filterVideo";
    auto blurs = EffectService::get().getDefaultEffect<BokashiFilter>();
    const int form = shape.value;
    float k = static_cast<float>(strength.getValue(context) * 0.01 * 32);
    // The halo form gets four times the gain of the rays: strength 100 gives 128 instead of 32.
    if (form == 0) k *= 4;
    auto bright = brightPart(*image, static_cast<float>(threshold.getValue(context) * 0.01), k, lightColor, place);
    const int u = roundToInt(spread.getValue(context));
    const long long grow = fixedSize.value ? 0 : 2LL * u;
    auto canvas = createWorkImage(image->width + grow, image->height + grow, place);
    // The rays and halos are added onto the canvas, so it has to start from zero.
    canvas->clearUav(0);
    const float F = static_cast<float>(u), s = static_cast<float>(ratio.getValue(context) * 0.01), I = s * F;
    const float J = static_cast<float>(angle.getValue(context));
    switch (form) {
    case 1:
        drawRay(*canvas, *bright, F, 1, J);
        drawRay(*canvas, *bright, I, 1, J + 90);
        break;
    case 2:
        for (float turn : {0.0f, 120.0f, -120.0f}) drawRay(*canvas, *bright, F, s, J + turn);
        break;
    case 3:
        drawRay(*canvas, *bright, F, 1, J);
        drawRay(*canvas, *bright, I, 1, J + 45);
        drawRay(*canvas, *bright, F, 1, J + 90);
        drawRay(*canvas, *bright, I, 1, J - 45);
        break;
    case 4:
        for (int ray = 0; ray < 5; ++ray) drawRay(*canvas, *bright, F, s, J + 72.0f * static_cast<float>(ray));
        break;
    case 5:
        // Six rays 30 degrees apart, the even ones of full length and the odd ones scaled by the
        // ratio.
        for (int ray = 0; ray < 6; ++ray)
            drawRay(*canvas, *bright, ray % 2 ? I : F, 1, J + 30.0f * static_cast<float>(ray));
        break;
    case 6: drawRay(*canvas, *bright, I, 1, J + 90); break;
    default:
        // Like the rays, a spread of 0 draws no halo: its two steps would add the bright image
        // itself twice.
        if (u > 0) {
            // The second halo is blurred from the first, and the two radii add up to the spread: 5
            // is split into 2 and 3. The bright image is given away here, as this form needs it no
            // more.
            auto halo = blurs->blur(std::move(bright), u / 2, 0, 0);
            addCentered(*canvas, *halo, place);
            halo = blurs->boxBlur(std::move(halo), u - u / 2);
            addCentered(*canvas, *halo, place);
        }
        break;
    }
    // The ray forms still own the bright image at this point; it is released before the blur asks
    // for more memory.
    bright.reset();
    canvas = blurs->boxBlur(std::move(canvas), roundToInt(blur.getValue(context)));
    // The offset is worked out from the canvas the blur returned, not from the size it was created
    // with.
    if (!lightOnly.value)
        drawOffset(*canvas, *image, static_cast<int>((static_cast<long long>(image->width) - canvas->width) / 2),
                   static_cast<int>((static_cast<long long>(image->height) - canvas->height) / 2),
                   blendState(Blend::addUnder, place), place);
    return canvas;
}

ImageHandle BloomFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::BloomFilter::filterVideo";
    auto blurs = EffectService::get().getDefaultEffect<BokashiFilter>();
    const double s = strength.getValue(context) * 0.01;
    // Up to 100% the gain is proportional, above that it climbs three times as fast; both branches
    // give 1 at s = 1, so there is no jump. Strength 50 gives 0.625, 100 gives 1.25 and 200 gives
    // 5.
    const auto k = static_cast<float>(1.25 * (s <= 1 ? s : 3 * s - 2));
    auto bright = brightPart(*image, static_cast<float>(threshold.getValue(context) * 0.01), k, lightColor, place);
    const int r = roundToInt(spread.getValue(context));
    const bool fixed = fixedSize.value;
    const long long grow = fixed ? 0 : 2LL * r;
    auto canvas = centeredCopy(*image, image->width + grow, image->height + grow, place);
    image.reset();
    const int d = roundToInt(spreadSpeed.getValue(context)) + 50;
    int radius = r;
    for (int layer = 0; layer < 4; ++layer) {
        // Each layer blurs the unblurred bright part, so the first three work on clones and the
        // last takes the original, saving a copy.
        auto light = layer < 3 ? bright->clone() : std::move(bright);
        light = blurs->blur(std::move(light), radius, 0, fixed ? 1 : 0);
        addCentered(*canvas, *light, place);
        // Whole-number percentage, rounded down: a spread of 100 with a speed of 0 gives d = 50
        // and the radii 100, 50, 25, 12.
        radius = d * radius / 100;
    }
    return canvas;
}

ImageHandle FlashFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::FlashFilter::filterVideo";
    auto radial = EffectService::get().getDefaultEffect<BlurFilter>();
    constexpr float burstRange = 75;
    const auto cx = static_cast<float>(x.getValue(context)), cy = static_cast<float>(y.getValue(context));
    // The radial blur trims what would not fit; the burst fails instead, as the other filters do.
    if (!fixedSize.value) {
        const auto bounds = BlurFilter::radialBounds(static_cast<int>(image->width), static_cast<int>(image->height),
                                                     burstRange, cx, cy);
        checkWorkImageSize(static_cast<long long>(bounds.right) - bounds.left,
                           static_cast<long long>(bounds.bottom) - bounds.top, place);
    }
    // The burst reports its centre move into a zeroed record of its own, added to the placement.
    ObjectTransformContext shift;
    auto burst = radial->radialBlur(*image, shift, burstRange, cx, cy, fixedSize.value);
    context.transform.centerX += shift.centerX;
    context.transform.centerY += shift.centerY;
    // Centres the image on the burst, then takes back the centre move the burst reported. Widths
    // 100 and 160 with a move of 10 give -30 - 10 = -40.
    const int dx = roundToInt((static_cast<double>(image->width) - burst->width) / 2 - shift.centerX);
    const int dy = roundToInt((static_cast<double>(image->height) - burst->height) / 2 - shift.centerY);
    tintImage(*burst, lightColor, place);
    const auto s = static_cast<float>(strength.getValue(context) * 0.01);
    // Strength can only dim the burst; from 100% up it is left at full brightness.
    if (s < 1) fillImage(*burst, {0, 0, 0, s}, Blend::scaleByAlpha, place);
    // The image is added last, under or over the burst. Any value other than 0 and 1 returns the
    // light alone.
    switch (composition.value) {
    case 0: drawOffset(*burst, *image, dx, dy, blendState(Blend::addUnder, place), place); break;
    case 1: drawOffset(*burst, *image, dx, dy, blendState(Blend::over, place), place); break;
    default: break;
    }
    return burst;
}

void DiffusionFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    // The size 0 means the record has no constant block of its own; filterVideo hands its values
    // over through the shared shader set instead.
    resource_ = makeShaderRecord<1>({{"diffusion_lighten.frag", {}}}, 0);
}

void DiffusionFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<DiffusionFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle DiffusionFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::DiffusionFilter::filterVideo";
    auto blurs = EffectService::get().getDefaultEffect<BokashiFilter>();
    auto& record = requireRecord(resource_, place);
    // A clone is blurred because the sharp image is needed twice more, for the canvas and as the
    // second source. The blurred copy decides the output size.
    auto blurred = blurs->blur(image->clone(), roundToInt(spread.getValue(context)), 0, fixedSize.value ? 1 : 0);
    auto out = centeredCopy(*image, blurred->width, blurred->height, place);
    const SharedConstants block{{static_cast<int>((static_cast<long long>(image->width) - out->width) / 2),
                                 static_cast<int>((static_cast<long long>(image->height) - out->height) / 2)},
                                static_cast<float>(strength.getValue(context) * 0.01)};
    // The shared constants must still be these when the draw runs, so nothing that sets them, such
    // as a bright pass, may come between the two lines.
    filterDrawResources(place).shaders.setConstants(block);
    record.shaders[0]->drawTwoSourcesToBuffer(*out, *blurred, *image, blendState(Blend::over, place));
    return out;
}

namespace {
// The light's box shaders, in the record's order.
enum LightPass : std::size_t { GrowingRows, GrowingAlphaColumns, Rows, AlphaColumns, InverseAlphaColumns };
} // namespace

bool LightFilter::cpuSupported(Media::DxgiFormat format) {
    // Asked once and remembered. LightOnCpu is compiled for F16C instructions and would fault on a
    // processor without them, so this test has to come before its use.
    static const bool processor = System::processorHasF16c();
    return processor && format == Media::DxgiFormat::R16G16B16A16Float;
}

void LightFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    // The order is that of the LightPass values, which index this array; adding or moving an entry
    // means changing the enum alike.
    resource_ = makeShaderRecord<5>({{"light_box.frag", "#define HORIZONTAL\n#define GROWING\n"},
                                     {"light_box.frag", "#define GROWING\n#define ALPHA\n"},
                                     {"light_box.frag", "#define HORIZONTAL\n"},
                                     {"light_box.frag", "#define ALPHA\n"},
                                     {"light_box.frag", "#define INVERSE\n"}},
                                    sizeof(Constants));
}

void LightFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<LightFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle LightFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::LightFilter::filterVideo";
    auto& record = requireRecord(resource_, place);
    double c = strength.getValue(context) * 0.01;
    const int r = roundToInt(spread.getValue(context));
    const double h = ratio.getValue(context) * 0.01;
    // a is the inner strength and c the outer. A positive ratio weakens the inner light, a
    // negative one the outer: strength 80 with ratio 50 gives a = 0.4 and c = 0.8, and at 100 or
    // -100 just one of them remains.
    double a = c;
    if (h > 0) a = (1 - h) * c;
    if (h < 0) c = (1 + h) * c;
    const float box = static_cast<float>(2 * r + 1);
    if (a <= 0 && c <= 0) return image;
    if (onCpu && cpuSupported(image->format)) {
        const float colour[3] = {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f};
        // The column pass has already divided by the box once, so this is the second division.
        // Without backlight the inner light is halved: with a = 1 and r = 2, opaque surroundings
        // give 5 x 0.1 = 0.5 of the colour.
        const float inner = a > 0 ? static_cast<float>(backlight.value ? a / box : a / 2 / box) : 0.0f;
        const float outer = c > 0 ? static_cast<float>(c / box) : 0.0f;
        // LightOnCpu creates its result itself rather than through createWorkImage, so the grown
        // size is checked here first.
        if (c > 0) checkWorkImageSize(image->width + 2LL * r, image->height + 2LL * r, place);
        // Built and run in one expression, so that the pixels read back live as long as the object
        // that refers to them.
        auto pixels = LightOnCpu(*image->readImageBuffer(), r, inner, outer, backlight.value, colour).run();
        return std::make_unique<Media::ResourceBuffer>(*pixels);
    }
    Constants block{{color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, 1.0f}, r, 1 / box};
    // The passes share one constant buffer and differ in the scale, so it is updated before each
    // draw.
    const auto pass = [&](LightPass index, Media::ResourceBuffer& target, Media::ResourceBuffer& source, float divive,
                          const Media::BlendState* blend) {
        block.divive = divive;
        record.constants.update(&block);
        record.shaders[index]->drawSourceWithConstants(target, source, &record.constants, blend);
    };
    // The columns are finished in an image of their own before the rows are drawn, because the
    // rows go straight onto the image the columns were read from.
    if (a > 0) {
        auto columns = createWorkImage(image->width, image->height, place);
        pass(backlight.value ? InverseAlphaColumns : AlphaColumns, *columns, *image, 1 / box, nullptr);
        const float inner = static_cast<float>(backlight.value ? a / box : a / 2 / box);
        pass(Rows, *image, *columns, inner, blendState(Blend::addInside, place));
    }
    // The image grows by one axis per pass, first r rows above and below, then r columns on each
    // side. Drawing the image at (-r, -r) puts it back in the middle, over the light.
    if (c > 0) {
        auto columns = createWorkImage(image->width, image->height + 2LL * r, place);
        pass(GrowingAlphaColumns, *columns, *image, 1 / box, nullptr);
        auto outer = createWorkImage(image->width + 2LL * r, image->height + 2LL * r, place);
        pass(GrowingRows, *outer, *columns, static_cast<float>(c / box), nullptr);
        drawOffset(*outer, *image, -r, -r, blendState(Blend::over, place), place);
        return outer;
    }
    return image;
}

void ColorShiftFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    resource_ = makeShaderRecord<1>({{"color_shift.frag", {}}}, sizeof(Constants));
    // Pairs with the bindSampler call in filterVideo: the shader reads through slot 0, and the
    // shifted samples can fall outside the image.
    sampleWithSlotZero(*resource_->shaders[0]);
}

void ColorShiftFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<ColorShiftFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle ColorShiftFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ColorShiftFilter::filterVideo";
    const int form = shiftType.value;
    if (form < 0 || form > 5) return image;
    auto& record = requireRecord(resource_, place);
    const auto theta = static_cast<float>(angle.getValue(context) * 3.14159265358979323846 / 180);
    const auto length = static_cast<float>(shiftWidth.getValue(context));
    const float dx = -std::sin(theta) * length, dy = std::cos(theta) * length;
    // The margin is the shift rounded up, less a thousandth so that float error does not add a
    // pixel: at 90 degrees the cosine is a tiny non-zero number, which would otherwise give 1
    // instead of 0. A shift of 10.4 gives 11.
    const auto mx = static_cast<long long>(std::ceil(std::abs(dx) - 0.001f));
    const auto my = static_cast<long long>(std::ceil(std::abs(dy) - 0.001f));
    auto result = createWorkImage(image->width + 2 * mx, image->height + 2 * my, place);
    const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
    // Pixels turned into texture coordinates, the unit of the channel offsets.
    const float shift[2] = {dx / w, dy / h};
    Constants block{{1 / w, 1 / h},
                    {static_cast<float>(-mx), static_cast<float>(-my)},
                    {},
                    {},
                    {},
                    static_cast<float>(strength.getValue(context) * 0.01),
                    form / 3};
    // Red-green, red-blue, green-blue: the first channel moves by the shift, the second against it.
    float* channels[3][2] = {
        {block.offsetR, block.offsetG}, {block.offsetR, block.offsetB}, {block.offsetG, block.offsetB}};
    for (int axis = 0; axis < 2; ++axis) {
        // The pointers lead into the block itself, so this has to happen before the update below.
        // Form 4 picks pair 1, red against blue, and the channel outside the pair keeps its zero
        // offset.
        channels[form % 3][0][axis] = shift[axis];
        channels[form % 3][1][axis] = -shift[axis];
    }
    record.constants.update(&block);
    bindSampler(borderSampler);
    record.shaders[0]->drawSourceWithConstants(*result, *image, &record.constants, nullptr);
    return result;
}

} // namespace Effect
