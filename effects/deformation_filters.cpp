/*
 * Bends a picture on the GPU in three ways: rings spreading from a centre, lines shifted along a
 * wave, and a wrap into polar coordinates. In each filter createCommonResource builds a record of
 * shaders and a constant buffer, and shareResource lets another instance hold the same one, so a
 * record must be there before filterVideo reaches requireRecord. filterVideo then reads the items
 * for the current frame, packs them into Constants, updates the shared buffer and draws into a new
 * work image.
 */
#include "effects/deformation_filters.h"

#include "effects/filter_gpu.h"
#include "media/direct3d_instance.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"

#include <cmath>
#include <numbers>
#include <string>

namespace Effect {

namespace {
constexpr const char* category = "変形";
}

RippleFilter::RippleFilter() {
    writeEffectHeader(*this, "波紋", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    // These ranges also bound the products in filterVideo: the interval is at most 101, so the
    // ring count and the swell stay within 10 100 either way.
    setIntegerRange(waveCount, 0, 0, 100);
    setIntegerRange(waveInterval, 0, 0, 100);
    setIntegerRange(amplification, 0, -100, 100);
    label = category;
}

std::shared_ptr<EffectBase> RippleFilter::createInstance() { return std::make_shared<RippleFilter>(); }

RasterFilter::RasterFilter() {
    writeEffectHeader(*this, "ラスター", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(vertical, false);
    setDefaultCheck(randomAmplitude, false);
    label = category;
}

std::shared_ptr<EffectBase> RasterFilter::createInstance() { return std::make_shared<RasterFilter>(); }

PolarFilter::PolarFilter() {
    writeEffectHeader(*this, "極座標変換", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> PolarFilter::createInstance() { return std::make_shared<PolarFilter>(); }

namespace {

constexpr std::size_t borderSampler = 0;
constexpr std::size_t mirrorAcrossSampler = 4;
constexpr double pi = std::numbers::pi;

} // namespace

// Without draw resources the record stays unset and no shader is loaded.
void RippleFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("deformation_ripple.frag");
    sampleWithSlotZero(*made->shader);
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

// Shares the record rather than copying it, so every draw has to write its own constants first. A
// prototype of another class leaves the record as it was.
void RippleFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<RippleFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle RippleFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::RippleFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    // One more than the item, so 0 still gives a factor of 1. An item of 2 with 3 waves and an
    // amplification of -4 gives 3, 9 and -12.
    const int interval = waveInterval.value + 1;
    // The item holds half a wavelength, so a width of 30 becomes 1/60 wave per pixel; its minimum
    // of 1 keeps the divisor above zero. At 2 seconds and speed 150 the offset is 300 pixels, or
    // five such waves.
    const Constants block{
        {static_cast<float>(image->width * 0.5 + centerX.getValue(context)),
         static_cast<float>(image->height * 0.5 + centerY.getValue(context))},
        {static_cast<float>(1 / (2 * width.getValue(context))), static_cast<float>(height.getValue(context) * 0.5)},
        static_cast<float>(secondsFromStart(context) * speed.getValue(context)),
        interval * waveCount.value,
        interval,
        interval * amplification.value,
    };
    shared.constants.update(&block);
    bindSampler(borderSampler);
    auto result = createWorkImage(image->width, image->height, place);
    shared.shader->drawSourceWithConstants(*result, *image, &shared.constants, nullptr);
    return result;
}

void RasterFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    // Odd indices are the vertical variants; pairs 0, 2 and 4 are plain, RANDOM and SHIFT_TABLE.
    // Index 5 thus defines VERTICAL and SHIFT_TABLE. filterVideo picks by these numbers, so both
    // must change together.
    for (std::size_t index = 0; index < 6; ++index) {
        std::string definitions = index % 2 ? "#define VERTICAL\n" : "";
        if (index >= 2) definitions += index >= 4 ? "#define SHIFT_TABLE\n" : "#define RANDOM\n";
        made->shaders[index] = loadFilterPixelShader("deformation_raster.frag", definitions);
    }
    made->shaders[6] = loadFilterPixelShader("deformation_raster.frag", "#define SHIFTS\n");
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void RasterFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<RasterFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle RasterFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::RasterFilter::filterVideo";
    const int L = roundToInt(width.getValue(context)), lambda = roundToInt(height.getValue(context));
    // Leaves before the divisions by the wavelength below.
    if (L == 0 || lambda == 0) return image;
    auto& shared = requireRecord(resource_, place);
    const bool across = vertical.value, noisy = randomAmplitude.value;
    const unsigned n = across ? image->width : image->height;
    const double range = lambda;
    // The middle term adds whole wavelengths only, which leaves the phase alone: 1080 lines at
    // wavelength 100 give 100 * (10 + 1) - 540 = 560 at time 0.
    const Constants block{
        noisy ? 1 : 0,
        static_cast<float>(L),
        static_cast<float>(secondsFromStart(context) * (cycle.getValue(context) * range) +
                           range * (n / static_cast<unsigned>(lambda) + 1) - n * 0.5),
        static_cast<float>(2 * pi / range),
        static_cast<float>(1 / range),
    };
    // Room for a shift of L either way: 1920 x 1080 with L = 100 becomes 2120 x 1080, or 1920 x
    // 1280 when vertical.
    auto result = across ? createWorkImage(image->width, image->height + 2LL * L, place)
                         : createWorkImage(image->width + 2LL * L, image->height, place);
    shared.constants.update(&block);
    if (!noisy) {
        shared.shaders[across ? 1 : 0]->drawSourceWithConstants(*result, *image, &shared.constants, nullptr);
        return result;
    }
    auto* noise = Resource::ResourceService::get().smoothNoiseTexture.createResource();
    // The lines' shifts once each (lines -1 .. n), where a one-row table holds them.
    std::unique_ptr<Media::ResourceBuffer> shifts;
    if (n + 2 <= Media::ResourceBuffer::maxSide && !shiftsPerPixel) {
        shifts = Media::makeResourceBuffer(n + 2, 1, Media::DxgiFormat::R32Float);
        // Has to run before the main draw, which reads this table instead of the noise.
        shared.shaders[6]->drawSourceWithConstants(*shifts, *noise, &shared.constants, nullptr);
    }
    // Held over the bind and the draw, so that no other holder of the lock can rebind slot 0 in
    // between.
    auto lock = Media::Direct3DService::get().lock();
    shared.constants.bind(0);
    if (shifts)
        shared.shaders[across ? 5 : 4]->drawTwoSourcesToBuffer(*result, *image, *shifts, nullptr);
    else
        shared.shaders[across ? 3 : 2]->drawTwoSourcesToBuffer(*result, *image, *noise, nullptr);
    return result;
}

void PolarFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("deformation_polar.frag");
    sampleWithSlotZero(*made->shader);
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void PolarFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<PolarFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle PolarFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::PolarFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const double w = image->width, h = image->height;
    const double e = centerWidth.getValue(context);
    // The outer radius: 800 x 600 at zoom 100 with no centre width gives 1400 / pi, about 445.6,
    // and a side of 892.
    const double R = zoom.getValue(context) / 100 * (w + h) / pi + e;
    double turn = rotation.getValue(context);
    while (turn < 0) turn += 360;
    // Swirl as radians per pixel of radius, one full turn per unit between the inner and outer
    // radius. The zoom minimum of 100 keeps that distance above zero.
    const double pia = swirl.getValue(context) * 2 * pi / (R - e);
    const Constants block{
        static_cast<float>(R),
        static_cast<float>(e),
        static_cast<float>(turn * 2 * pi / 360 + 3.5 * pi),
        static_cast<float>(pia),
        static_cast<float>(std::min(std::abs(pia * w * 2 * std::numbers::sqrt2 / (2 * pi)), w)),
        static_cast<float>(w / (2 * pi)),
        static_cast<float>((h + e) / R),
    };
    const auto side = static_cast<long long>(std::ceil(2 * R));
    auto result = createWorkImage(side, side, place);
    context.transform.centerX = 0;
    context.transform.centerY = 0;
    shared.constants.update(&block);
    bindSampler(mirrorAcrossSampler);
    shared.shader->drawSourceWithConstants(*result, *image, &shared.constants, nullptr);
    return result;
}

} // namespace Effect
