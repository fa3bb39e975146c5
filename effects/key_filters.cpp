#include "effects/key_filters.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "foundation/format.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"
#include "model/edit_section.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace Effect {

namespace {
constexpr const char* category = "抽出";
}

std::array<float, 3> colorOf(const EffectItemColor& item) {
    return {item.red / 255.0f, item.green / 255.0f, item.blue / 255.0f};
}

std::array<float, 3> lumaChroma(const std::array<float, 3>& rgb) {
    const auto [r, g, b] = rgb;
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}

namespace {

// Blend state: the target times the drawn alpha.
constexpr std::size_t keepWhereDrawn = 7;

struct BorderConstants {
    std::int32_t range;
};

// The mean of the mask over the (2r + 1)^2 square around each pixel, zero outside, as two box
// passes of one axis each.
ImageHandle squareMean(Media::ResourceBuffer& mask, int r, const char* place) {
    auto& shaders = filterDrawResources(place).shaders;
    auto copy = createWorkImage(mask.width, mask.height, place);
    shaders.image(Shader::Copy).draw(*copy, mask, nullptr);
    auto blur = EffectService::get().getDefaultEffect<BokashiFilter>();
    copy = blur->blurPass(std::move(copy), false, r, 1, false);
    return blur->blurPass(std::move(copy), true, r, 1, false);
}

// Draws the border-corrected alpha of the mask into the target.
void drawBorder(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& mask, int border,
                const Media::BlendState* blend, const char* place) {
    auto mean = squareMean(mask, border, place);
    filterDrawResources(place).shaders.setConstants(BorderConstants{border});
    shader.drawTwoSourcesToBuffer(target, mask, *mean, blend);
}

// Draws the two sources with the block bound at pixel-shader slot 0.
void drawTwo(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& first,
             Media::ResourceBuffer& second, const Media::ConstantBufferCommon& constants) {
    auto lock = Media::Direct3DService::get().lock();
    constants.bind(0);
    shader.drawTwoSourcesToBuffer(target, first, second, nullptr);
}

} // namespace

void ChromaKeyFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shaders[0] = loadFilterPixelShader("chroma_key_mask.frag");
    made->shaders[1] = loadFilterPixelShader("chroma_key_compose.frag");
    made->shaders[2] = loadFilterPixelShader("key_border.frag");
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void ChromaKeyFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<ChromaKeyFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle ChromaKeyFilter::maskPass(Media::ResourceBuffer& image, const std::array<float, 3>& key, double hueRange,
                                      double saturationRange, int border, bool colorCorrection,
                                      bool transparencyCorrection) {
    constexpr const char* place = "Effect::ChromaKeyFilter::maskPass";
    auto& shared = requireRecord(resource_, place);
    const auto yuv = lumaChroma(key);
    const float keyS = std::max(std::sqrt(yuv[1] * yuv[1] + yuv[2] * yuv[2]), 0.001f);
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
    shared.constants.update(&block);
    auto mask = createWorkImage(image.width, image.height, place);
    shared.shaders[0]->drawSourceWithConstants(*mask, image, &shared.constants, nullptr);
    return mask;
}

ImageHandle ChromaKeyFilter::correctBorder(ImageHandle mask, int border) {
    constexpr const char* place = "Effect::ChromaKeyFilter::correctBorder";
    if (border < 1) return mask;
    auto& shared = requireRecord(resource_, place);
    auto corrected = createWorkImage(mask->width, mask->height, place);
    drawBorder(*shared.shaders[2], *corrected, *mask, border, nullptr, place);
    return corrected;
}

ImageHandle ChromaKeyFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::ChromaKeyFilter::filterVideo";
    if (keyColor.none) return image;
    auto& shared = requireRecord(resource_, place);
    const int c = roundToInt(boundary.getValue(context));
    auto mask = maskPass(*image, colorOf(keyColor), hueRange.getValue(context), saturationRange.getValue(context), c,
                         colorCorrection.value, transparencyCorrection.value);
    mask = correctBorder(std::move(mask), c);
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
    shaders.setConstants(SharedConstants{mode.value, static_cast<float>(reference.getValue(context) / 4096),
                                         static_cast<float>(range.getValue(context) / 4096)});
    auto result = createWorkImage(image->width, image->height, place);
    shared.shader->draw(*result, *image, nullptr);
    return result;
}

void ColorKeyFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shaders[0] = loadFilterPixelShader("color_key_mask.frag");
    made->shaders[1] = loadFilterPixelShader("key_border.frag");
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
    const Constants block{{yuv[0], yuv[1], yuv[2]},
                          border,
                          {luma, chroma, chroma},
                          1.0f / static_cast<float>((2 * border + 1) * (2 * border + 1))};
    shared.constants.update(&block);
    checkWorkImageSize(image.width, image.height, place);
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
    const Media::BlendState* multiply = resources.blendStates[keepWhereDrawn];
    if (c < 1)
        resources.shaders.image(Shader::Copy).draw(*image, *mask, multiply);
    else
        drawBorder(*shared.shaders[1], *image, *mask, c, multiply, place);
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
