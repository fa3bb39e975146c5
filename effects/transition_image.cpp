/*
 * Builds a wipe's mask by one of two routes. An entry with a path gets a cleared work image that a
 * clipping filter cuts, or that receives a scaled shape and then an optional blur. An entry
 * without one has its picture read through the image caches and turned into a mask by the
 * luminance matte shader, whose threshold band slides with the progress. Nothing is kept between
 * calls.
 */
#include "effects/transition_image.h"

#include "effect/effect_service.h"
#include "effect/image_services.h"
#include "effects/blur_filters.h"
#include "effects/clip_filters.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "media/direct3d_instance.h"
#include "media/draw_surface.h"
#include "media/resource/path_data.h"
#include "media/resource_buffer.h"

#include <cairo.h>

#include <algorithm>

namespace Resource {
namespace {

constexpr const char* place = "Resource::createTransitionImage";
constexpr std::size_t clampSampler = 1;

// Fills the path in opaque white, fitted to the given box. beginDraw is paired with endDraw on
// both ways out, so an exception from the path building or the fill still ends the drawing before
// it travels on.
void fillShape(Media::ResourceBuffer& image, const PathData& path, double left, double top, double width,
               double height) {
    auto surface = image.getSurface();
    cairo_t* cairo = surface->beginDraw();
    try {
        auto geometry = path.createPathGeometry(left, top, width, height);
        cairo_set_source_rgba(cairo, 1, 1, 1, 1);
        cairo_new_path(cairo);
        cairo_append_path(cairo, geometry.get());
        cairo_fill(cairo);
    } catch (...) {
        surface->endDraw();
        throw;
    }
    surface->endDraw();
}

} // namespace

Effect::ImageHandle createTransitionImage(const TransitionEntry& entry, int width, int height, float progress, int blur,
                                          bool keepAspect, Effect::ImageCaches* images) {
    if (width <= 0 || height <= 0) return nullptr;
    // The path alone decides the route: even a Clock or straight entry goes to the file form when
    // it has none.
    if (!entry.path) return createTransitionImageFromFile(entry, width, height, progress, blur, keepAspect, images);
    auto image = Effect::createWorkImage(width, height, place);
    const float opaqueBlack[4] = {0, 0, 0, 1};
    auto& effects = Effect::EffectService::get();
    switch (entry.mode) {
    case TransitionEntry::Clock:
        image->clearRenderTarget(opaqueBlack);
        effects.getDefaultEffect<Effect::AngleClipFilter>()->clip(*image, 90, (1 - progress) * -360, 0, 0, blur, false);
        break;
    case TransitionEntry::Horizontal:
        image->clearRenderTarget(opaqueBlack);
        // The cut is placed relative to the image's centre: at width 800, progress 0.25 gives
        // -200, 0.5 gives 0 and 1 gives 400.
        effects.getDefaultEffect<Effect::LineClipFilter>()->clip(*image, -90, 0, (progress - 0.5f) * width, 0, blur);
        break;
    case TransitionEntry::Vertical:
        image->clearRenderTarget(opaqueBlack);
        effects.getDefaultEffect<Effect::LineClipFilter>()->clip(*image, 0, 0, 0, (progress - 0.5f) * height, blur);
        break;
    case TransitionEntry::Shape: {
        const float clear[4] = {0, 0, 0, 0};
        image->clearRenderTarget(clear);
        float boxWidth = width * entry.scale * progress, boxHeight = height * entry.scale * progress;
        // A square box on the longer side: 1920x1080 at scale 1 and progress 0.5 gives 960x960
        // instead of 960x540.
        if (keepAspect) boxWidth = boxHeight = progress * static_cast<float>(std::max(width, height)) * entry.scale;
        // At progress 0 the box is empty, and the image stays fully transparent.
        if (boxWidth > 0 && boxHeight > 0)
            fillShape(*image, *entry.path, (width - boxWidth) / 2.0, (height - boxHeight) / 2.0, boxWidth, boxHeight);
        if (blur > 0) image = effects.getDefaultEffect<Effect::BokashiFilter>()->blur(std::move(image), blur, 0, 2);
        break;
    }
    }
    return image;
}

Effect::ImageHandle createTransitionImageFromFile(const TransitionEntry& entry, int width, int height, float progress,
                                                  int blur, bool keepAspect, Effect::ImageCaches* images) {
    if (!images) return nullptr;
    auto picture = images->getImage(entry.file);
    // A zero side would also end up as a divisor in the aspect ratio below.
    if (!picture || picture->width == 0 || picture->height == 0) return nullptr;
    Media::ResourceBuffer source(*picture);
    auto result = Effect::createWorkImage(width, height, place);
    // The threshold band moves from above the brightest to below the darkest, widening with the blur.
    const float g = static_cast<float>(blur + 16) / 384.0f;
    // With blur 32, g is 0.125: progress 0 gives the band 1 to 1.25, progress 1 gives -0.25 to 0.
    const float c = 1 - (2 * g + 1) * progress + g;
    Shader::LuminanceMatteConstants block{c - g, c + g, {1, 1}};
    if (keepAspect) {
        // The picture's aspect over the output's. A square picture on 1920x1080 gives 0.5625,
        // which goes to the vertical scale; a 3840x1080 one gives 2, so the horizontal scale
        // becomes 0.5.
        const float l = (static_cast<float>(height) * static_cast<float>(picture->width)) /
                        (static_cast<float>(width) * static_cast<float>(picture->height));
        if (l >= 1)
            block.scale[0] = 1 / l;
        else
            block.scale[1] = l;
    }
    auto& shaders = Effect::filterDrawResources(place).shaders;
    shaders.setConstants(block);
    Effect::bindSampler(clampSampler);
    shaders.image(Shader::LuminanceMatte).draw(*result, source, nullptr);
    return result;
}

} // namespace Resource
