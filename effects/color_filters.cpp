/*
 * Recolours images with pixel shaders: tone and hue correction, a gradation laid over the picture,
 * a single-colour tint, and the replacement of one colour range by another colour. Each filter
 * converts its item values into a constant block, writes it to the record it shares with its
 * prototype and then draws, since another instance may overwrite the block afterwards. The
 * gradation is drawn back into the image it was given, while the other results go into a new image
 * of the same size. Colour replacement also relies on the chroma key filter for its mask.
 */
#include "effects/color_filters.h"

#include "effect/effect_service.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "effects/key_filters.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {
constexpr const char* category = "色調整";

// Blend state 0: premultiplied over.
constexpr std::size_t over = 0;

// Loads the one shader of a class's record and its constant block.
template <typename Record, typename Constants>
std::shared_ptr<Record> makeRecord(const char* file) {
    // The callers assign the result directly, so without draw resources a null record replaces
    // whatever resource_ held.
    if (!Media::DrawResources::exists()) return nullptr;
    auto made = std::make_shared<Record>();
    made->shader = loadFilterPixelShader(file);
    // Only the space is reserved here; the values arrive with the update in filterVideo.
    made->constants.create(nullptr, sizeof(Constants));
    return made;
}

// The record's shader drawn from the image into a new image of its size.
template <typename Record>
ImageHandle drawNew(Record& record, Media::ResourceBuffer& image, const char* place) {
    // The constants are used as they stand, so the caller must have updated them first. The source
    // image is left unchanged.
    auto result = createWorkImage(image.width, image.height, place);
    record.shader->drawSourceWithConstants(*result, image, &record.constants, nullptr);
    return result;
}

} // namespace

ColorFilter::ColorFilter() {
    writeEffectHeader(*this, "色調補正", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(saturate, true);
    label = category;
}

std::shared_ptr<EffectBase> ColorFilter::createInstance() { return std::make_shared<ColorFilter>(); }

const OptionList& GradationFilter::shapeList() {
    // The shape value goes into the constant block as it is, and filterVideo treats 0 apart, so
    // renumbering these entries means changing filterVideo and the shader too.
    static const OptionList list = makeOptionList({{0, "線形"}, {1, "円形"}, {2, "矩形"}, {3, "凸形"}});
    return list;
}

GradationFilter::GradationFilter() {
    writeEffectHeader(*this, "グラデーション", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    setDefaultColor(startColor, 255, 255, 255);
    setDefaultColor(endColor, 0, 0, 0);
    label = category;
}

std::shared_ptr<EffectBase> GradationFilter::createInstance() { return std::make_shared<GradationFilter>(); }

MonochromeFilter::MonochromeFilter() {
    writeEffectHeader(*this, "単色化", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 255, 255, 255);
    setDefaultCheck(keepLuminance, true);
    label = category;
}

std::shared_ptr<EffectBase> MonochromeFilter::createInstance() { return std::make_shared<MonochromeFilter>(); }

ColorChangeFilter::ColorChangeFilter() {
    writeEffectHeader(*this, "特定色域変換", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(beforeColor, 0, 0, 0);
    setDefaultColor(afterColor, 255, 255, 255);
    setDefaultCheck(colorCorrection, false);
    label = category;
}

std::shared_ptr<EffectBase> ColorChangeFilter::createInstance() { return std::make_shared<ColorChangeFilter>(); }

void ColorFilter::createCommonResource() { resource_ = makeRecord<CommonResource, Constants>("color_correct.frag"); }

void ColorFilter::shareResource(EffectBase& prototype) {
    // Only a prototype of the same class has a matching record; with another one resource_ is left
    // alone.
    if (auto* same = dynamic_cast<ColorFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle ColorFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ColorFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const double h = hue.getValue(context), y = luminance.getValue(context), s = saturation.getValue(context);
    // The contrast factor also enters the offset that opens the block, so that value * c + offset
    // keeps mid grey in place at brightness 100. Contrast 200 gives c = 2 and an offset of (1 -
    // 1.5) * 2 + 0.5 = -0.5, and 0.5 * 2 - 0.5 is 0.5 again. With both at 100 the offset is 0.
    const auto c = static_cast<float>(contrast.getValue(context) * 0.01);
    // The YUV step is the identity at these defaults, where its rounded rows would only blur colours.
    const Constants block{static_cast<float>((brightness.getValue(context) * 0.01 - 1.5) * c + 0.5),
                          c,
                          static_cast<float>(h * 0.017453292),
                          static_cast<float>(y * 0.01),
                          static_cast<float>(s * 0.01),
                          saturate.value ? 1 : 0,
                          (h != 0 || y != 100 || s != 100) ? 1 : 0};
    shared.constants.update(&block);
    return drawNew(shared, *image, place);
}

void GradationFilter::createCommonResource() {
    resource_ = makeRecord<CommonResource, Constants>("color_gradation.frag");
}

void GradationFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<GradationFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle GradationFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::GradationFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const auto theta = static_cast<float>(angle.getValue(context) * std::numbers::pi / 180);
    const auto colour = [](const EffectItemColor& item, float* out) {
        const auto rgb = colorOf(item);
        const float value[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
        // A colour set to none becomes four zeros, alpha included, so that end of the gradation is
        // transparent rather than black.
        for (int i = 0; i < 4; ++i) out[i] = item.none ? 0.0f : value[i];
    };
    const int type = shape.value;
    Constants block{};
    colour(startColor, block.col0);
    colour(endColor, block.col1);
    // The negated pixel position of the gradation's centre: a 200 x 100 image with centre X 10
    // gives (-110, -50).
    block.offset[0] = -(static_cast<float>(image->width) / 2 + static_cast<float>(centerX.getValue(context)));
    block.offset[1] = -(static_cast<float>(image->height) / 2 + static_cast<float>(centerY.getValue(context)));
    // Angle 0 points to the top of the image, (0, -1), and 90 to the right, (1, 0).
    block.direction[0] = std::sin(theta);
    block.direction[1] = -std::cos(theta);
    // Only the linear shape gets an extra pixel: a width of 0 gives a range of 1 there and 0 for
    // the other shapes.
    block.range = static_cast<float>(width.getValue(context)) + (type == 0 ? 1.0f : 0.0f);
    block.type = type;
    shared.constants.update(&block);
    // The gradation is drawn at full strength into an image of its own; strength and blend mode
    // come in when it is laid over the picture below.
    auto gradation = drawNew(shared, *image, place);
    const auto k = static_cast<float>(strength.getValue(context) * 0.01);
    auto& resources = filterDrawResources(place);
    const int mode = blendMode.value;
    // Mode 0 needs just the opacity and the blend state, so it can draw straight onto the picture
    // without a copy.
    if (mode == 0) {
        resources.shaders.setConstants(Shader::OpacityConstants{k});
        resources.shaders.image(Shader::Opacity).draw(*image, *gradation, resources.blendStates[over]);
    } else {
        // The blend shader takes the picture as a source while also drawing into it. Direct3D
        // cannot sample a texture that is bound as the render target, so a copy serves as the
        // source.
        auto frame = createWorkImage(image->width, image->height, place);
        resources.shaders.image(Shader::Copy).draw(*frame, *image, nullptr);
        resources.shaders.setConstants(Shader::BlendConstants{mode, k, {0, 0}});
        resources.shaders.image(Shader::Blend)
            .drawTwoSourcesToBuffer(*image, *gradation, *frame, resources.blendStates[over]);
    }
    return image;
}

void MonochromeFilter::createCommonResource() {
    resource_ = makeRecord<CommonResource, Constants>("color_monochrome.frag");
}

void MonochromeFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<MonochromeFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle MonochromeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::MonochromeFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const auto k = static_cast<float>(strength.getValue(context) * 0.01);
    const auto yuv = lumaChroma(colorOf(color));
    // The first weight belongs to the luminance, the next two to the chroma. At strength 50 they
    // are 0, 0.5, 0.5 with the luminance kept and 0.5, 0.5, 0.5 without.
    const Constants block{{keepLuminance.value ? 0.0f : k, k, k, 0.0f}, {yuv[0], yuv[1], yuv[2]}};
    shared.constants.update(&block);
    return drawNew(shared, *image, place);
}

void ColorChangeFilter::createCommonResource() {
    resource_ = makeRecord<CommonResource, Constants>("color_change.frag");
}

void ColorChangeFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<ColorChangeFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle ColorChangeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ColorChangeFilter::filterVideo";
    // With either colour unset there is nothing to replace, so the image itself is returned and no
    // record is needed.
    if (beforeColor.none || afterColor.none) return image;
    auto& shared = requireRecord(resource_, place);
    const int b = roundToInt(boundary.getValue(context));
    // Only the mask passes of this filter are used; the colours, ranges and boundary come from the
    // items here, not from its own.
    auto chromaKey = EffectService::get().getDefaultEffect<ChromaKeyFilter>();
    const auto before = colorOf(beforeColor);
    auto mask = chromaKey->maskPass(*image, before, hueRange.getValue(context), saturationRange.getValue(context), b,
                                    false, false);
    // The border step takes over the mask and hands back the corrected one, so it must follow
    // maskPass and use the same boundary.
    mask = chromaKey->correctBorder(std::move(mask), b);
    const auto from = lumaChroma(before), to = lumaChroma(colorOf(afterColor));
    // The source luminance is held at 0.001 or more, because black, the default colour to replace,
    // would make it 0. The reciprocal is one over the pixel count of a square reaching b pixels
    // each way: b = 2 gives 5 x 5 = 25 pixels and 0.04, b = 0 gives 1.
    const Constants block{to[0],
                          to[1],
                          to[2],
                          std::max(from[0], 0.001f),
                          from[1],
                          from[2],
                          b,
                          1.0f / static_cast<float>((2 * b + 1) * (2 * b + 1)),
                          colorCorrection.value ? 1.0f : 0.0f};
    shared.constants.update(&block);
    auto result = createWorkImage(image->width, image->height, place);
    // Held until the function returns, so that no other thread taking this lock can change the
    // bound constants between the bind and the draw.
    auto lock = Media::Direct3DService::get().lock();
    // The two-source draw is not passed the constants, so they have to be bound to slot 0
    // beforehand.
    shared.constants.bind(0);
    shared.shader->drawTwoSourcesToBuffer(*result, *image, *mask, nullptr);
    return result;
}

} // namespace Effect
