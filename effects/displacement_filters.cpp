/*
 * Resamples a picture in two ways: by the colours of a map, or to a new size. The displacement
 * filter gets its map from the kept one or draws and blurs it, turns the items into Constants, and
 * hands both to either the processor's gather or a shader. Render workers share the kept map, so
 * it is touched only under keptMutex_, while the slow work runs outside the lock. The resize
 * filter needs no record, as it draws with the built-in shaders.
 */
#include "effects/displacement_filters.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/displacement_gather.h"
#include "effects/filter_gpu.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {
constexpr const char* category = "変形";
}

// A local static, so the list exists by the time the method item's initialiser asks for it. The
// numbers are the values that updateItemState and filterVideo test.
const OptionList& DisplacementFilter::methodList() {
    static const OptionList list = makeOptionList({{0, "移動変形"}, {1, "拡大変形"}, {2, "回転変形"}});
    return list;
}

DisplacementFilter::DisplacementFilter() {
    writeEffectHeader(*this, "ディスプレイスメントマップ", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y});
    // Another method shows other items, so the setting panel is rebuilt.
    method.notifyChange = true;
    // Points at this instance's own item, which is declared after the map and so is linked here,
    // once both exist.
    map.fitScene = &fitScene;
    setDefaultCheck(fitScene, false);
    setDefaultCheck(fitSize, false);
    label = category;
}

std::shared_ptr<EffectBase> DisplacementFilter::createInstance() { return std::make_shared<DisplacementFilter>(); }

void DisplacementFilter::updateItemState() {
    moveX.visible = moveY.visible = method.value == 0;
    zoom.visible = zoomAspect.visible = method.value == 1;
    turn.visible = method.value == 2;
}

void DisplacementFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shaders[0] = loadFilterPixelShader("deformation_displacement.frag");
    made->shaders[1] = loadFilterPixelShader("deformation_displacement.frag", "#define ROTATION\n");
    // The source and the map both read through the sampler at slot 0.
    for (auto& shader : made->shaders) sampleWithSlotZero(*shader, 2);
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void DisplacementFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<DisplacementFilter*>(&prototype)) resource_ = same->resource_;
}

void DisplacementFilter::prefetchVideo(EffectContext& context) { map.prepareFigure(context); }

namespace {

// The zoom deformation of one axis as a displacement factor: growing pulls the sampling point
// toward the centre, shrinking pushes it out.
float zoomLength(double z) { return static_cast<float>(z > 0 ? 2 / (z + 1) - 2 : -2 * z); }

} // namespace

ImageHandle DisplacementFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::DisplacementFilter::filterVideo";
    const double theta = rotation.getValue(context) * std::numbers::pi / 180;
    const int S = roundToInt(size.getValue(context));
    const double a = aspect.getValue(context) * 0.01;
    const bool fit = fitSize.value;
    // An aspect of 100 or -100 would make one map side zero and its inverse infinite. Fitting to
    // the source ignores the aspect, so it passes.
    if (S <= 0 || (!fit && (a <= -1 || a >= 1))) return image;
    auto& shared = requireRecord(resource_, place);
    const int b = roundToInt(blur.getValue(context));
    // Files and scene frames may change under the same choice; a figure drawn at a size does not.
    // Maps past the side limit are made every frame rather than held.
    constexpr int keptSideLimit = 2048;
    const bool keepable = map.figure >= 0 && map.scene < 0 && S <= keptSideLimit;
    const std::array<int, 3> key{map.figure, S, b};
    KeptMap made;
    if (keepable) {
        std::lock_guard hold(keptMutex_);
        // Copies the pointers, so the map stays alive for this draw even if another worker
        // replaces the kept one.
        if (kept_.image && kept_.key == key) made = kept_;
    }
    if (!made.image) {
        // The map is read by its colour: a figure drawn as coverage alone becomes its white picture.
        ImageHandle drawn = maskAsPicture(map.getMaskImage(context, S, S), place);
        if (!drawn) return image;
        // Taken from the drawn size before the blur: a 400 x 200 drawing for size 200 gives 0.5,
        // which then scales the blurred sides.
        made.scale = static_cast<double>(S) / std::max(drawn->width, drawn->height);
        if (b > 0) drawn = EffectService::get().getDefaultEffect<BokashiFilter>()->blur(std::move(drawn), b, 0, 0);
        made.key = key;
        made.image = std::move(drawn);
        // Two workers may both have made the map; the later one simply replaces an equal or newer
        // choice.
        if (keepable) {
            std::lock_guard hold(keptMutex_);
            kept_ = made;
        }
    }
    const auto& mapImage = made.image;
    const double k = made.scale;
    double e = image->width, f = image->height;
    if (!fit) {
        e = mapImage->width * k;
        f = mapImage->height * k;
        // The aspect only ever shrinks a side: 0.25 turns a width of 200 into 150, and -0.25 does
        // the same to the height.
        if (a > 0) e *= 1 - a;
        if (a < 0) f *= 1 + a;
    }
    // Added to a pixel position, the offset gives its distance from the map's centre: for a width
    // of 1920 and X = 100 it is -1060, so pixel 1060 lands on 0.
    Constants block{{static_cast<float>(-(image->width / 2.0) - x.getValue(context)),
                     static_cast<float>(-(image->height / 2.0) - y.getValue(context))},
                    {0, 0},
                    {static_cast<float>(1 / e), static_cast<float>(1 / f)},
                    static_cast<float>(std::sin(theta)),
                    static_cast<float>(std::cos(theta)),
                    method.value};
    switch (method.value) {
    case 0:
        block.len[0] = static_cast<float>(moveX.getValue(context) * 2);
        block.len[1] = static_cast<float>(moveY.getValue(context) * 2);
        break;
    case 1: {
        const double z = zoom.getValue(context) * 0.01, q = zoomAspect.getValue(context) * 0.01;
        const double zx = q > 0 ? z * (1 - q) : z, zy = q < 0 ? z * (1 + q) : z;
        // Zoom 100 with aspect 50 gives factors 0.5 and 1, hence lengths of about -0.67 and -1.
        // Zoom 0 gives 0, no displacement.
        block.len[0] = zoomLength(zx);
        block.len[1] = zoomLength(zy);
        break;
    }
    // A turn of 25 becomes -pi. Only the first length is set; the second stays 0.
    default: block.len[0] = static_cast<float>(turn.getValue(context) * 0.01 * (-4 * std::numbers::pi)); break;
    }
    // The processor's path needs both images in half floats; any other format goes to the shaders
    // below.
    if (onCpu && image->format == Media::DxgiFormat::R16G16B16A16Float &&
        mapImage->format == Media::DxgiFormat::R16G16B16A16Float) {
        if (!made.plane) {
            made.plane = std::make_shared<const DisplacementMapPlane>(*mapImage->readImageBuffer());
            if (keepable) {
                std::lock_guard hold(keptMutex_);
                // Another worker may have kept a different map meanwhile, and this plane must not
                // be paired with that image.
                if (kept_.image == made.image) kept_.plane = made.plane;
            }
        }
        static const bool vectors = displacementVectorsSupported();
        auto pixels = displaceOnCpu(*image->readImageBuffer(), *made.plane, block, vectors);
        return std::make_unique<Media::ResourceBuffer>(*pixels);
    }
    shared.constants.update(&block);
    bindSampler(0);
    auto result = createWorkImage(image->width, image->height, place);
    auto lock = Media::Direct3DService::get().lock();
    shared.constants.bind(0);
    // Move and zoom share shader 0, told apart by the type in the constants; rotation has its own.
    shared.shaders[method.value == 2 ? 1 : 0]->drawTwoSourcesToBuffer(*result, *image, *mapImage, nullptr);
    return result;
}

ResizeFilter::ResizeFilter() {
    writeEffectHeader(*this, "リサイズ", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(nearest, false);
    setDefaultCheck(inPixels, false);
    label = category;
}

std::shared_ptr<EffectBase> ResizeFilter::createInstance() { return std::make_shared<ResizeFilter>(); }

namespace {
constexpr std::size_t clampSampler = 1;
constexpr std::size_t pointClampSampler = 6;
} // namespace

ImageHandle ResizeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ResizeFilter::filterVideo";
    const double z = zoom.getValue(context) * 0.01;
    const double width = image->width, height = image->height;
    double sx = x.getValue(context) * 0.01, sy = y.getValue(context) * 0.01;
    // Here X and Y are target sizes in whole pixels, turned into factors that the zoom still
    // multiplies: 960 on a 1920 wide image at zoom 200 gives 0.5 * 2 = 1.
    if (inPixels.value) {
        sx = roundToInt(x.getValue(context)) / width;
        sy = roundToInt(y.getValue(context)) / height;
    }
    const double fx = z * sx, fy = z * sy;
    if (fx == 1 && fy == 1) return image;
    if (fx <= 0 || fy <= 0) return nullptr;
    // In 64 bits: the factors reach 10 000 per axis, far past the work-image limit, which the
    // size check reports.
    const long long newWidth = std::llround(width * fx), newHeight = std::llround(height * fy);
    // Rounding can reach zero with a positive factor: 3 pixels at 0.1 give 0.
    if (newWidth < 1 || newHeight < 1) return nullptr;
    auto result = createWorkImage(newWidth, newHeight, place);
    auto& resources = filterDrawResources(place);
    if (nearest.value) {
        bindSampler(pointClampSampler);
        resources.shaders.image(Shader::Sample).draw(*result, *image, nullptr);
    } else {
        bindSampler(clampSampler);
        // The inverse factors are source pixels per output pixel, so 50 % passes 2. They must be
        // set before the draw that reads them.
        resources.shaders.setConstants(
            Shader::ResampleConstants{{static_cast<float>(1 / fx), static_cast<float>(1 / fy)}});
        resources.shaders.image(Shader::Resample).draw(*result, *image, nullptr);
    }
    return result;
}

} // namespace Effect
