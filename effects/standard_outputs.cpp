#include "effects/standard_outputs.h"

#include "effect/input_movie_effect.h"
#include "effects/audio_filters.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/vertex_list.h"
#include "model/object.h"
#include "render/object_list.h"

#include <algorithm>
#include <cmath>

namespace Effect {

BasicOutput::BasicOutput(const char* name, EffectMedia media) {
    writeEffectHeader(*this, name, EffectRole::Output, media);
    setPositionItems(positionList, {&x, &y, &z});
    zoomItem = &zoom;
}

ObjectTransformContext BasicOutput::getOutputView(EffectContext& context) {
    ObjectTransformContext view = context.transform;
    const auto value = [&](const EffectItemNumber& item) { return static_cast<float>(item.getValue(context)); };
    if (!context.keepPosition) {
        view.x += value(x);
        view.y += value(y);
        view.z += value(z);
    }
    if (!context.keepPlacement) {
        view.rotationX += value(rotationX);
        view.rotationY += value(rotationY);
        view.rotationZ += value(rotationZ);
        view.centerX += value(centerX);
        view.centerY += value(centerY);
        view.centerZ += value(centerZ);
        const float scale = static_cast<float>(zoom.getValue(context) * 0.01);
        if (scale != 1.0f) {
            view.zoomX *= scale;
            view.zoomY *= scale;
            view.zoomZ *= scale;
        }
        // A positive aspect narrows the object, a negative one flattens it.
        const double a = aspect.getValue(context);
        if (a > 0) view.zoomX *= static_cast<float>((100 - a) * 0.01);
        if (a < 0) view.zoomY *= static_cast<float>((a + 100) * 0.01);
    }
    view.alpha *= static_cast<float>(1 - transparency.getValue(context) * 0.01);
    // 0 keeps the mode the object inherited.
    if (blendMode.value != 0) view.blendMode = std::clamp(blendMode.value, 0, 23);
    return view;
}

bool BasicOutput::landsAsFrame(EffectContext& context, const Media::RenderBuffer& target,
                               const Media::ResourceBuffer& image) {
    if (context.offscreen || context.vertexList || context.transform.cameraControl || context.transform.groupControl ||
        !context.object || context.object->clipping || Render::hasVideoFilter(context))
        return false;
    if (target.samples != 1 || image.samples != 1 || target.format != image.format || target.width != image.width ||
        target.height != image.height || target.width == 0 || target.height == 0 || !target.hasTexture() ||
        !image.hasTexture())
        return false;
    // Over what lies beneath, only an opaque image leaves its own colours alone.
    const auto* source = context.object->effects.empty()
                             ? nullptr
                             : dynamic_cast<const InputMovieEffect*>(context.object->effects.front().get());
    if (!source || !source->isYuy2) return false;
    const ObjectTransformContext view = getOutputView(context);
    if (view.x != 0 || view.y != 0 || view.z != 0 || view.rotationX != 0 || view.rotationY != 0 ||
        view.rotationZ != 0 || view.zoomX != 1 || view.zoomY != 1 || view.zoomZ != 1 || view.centerX != 0 ||
        view.centerY != 0 || view.centerZ != 0 || view.alpha != 1 || view.blendMode != 0 || view.sampler ||
        view.hideBackFace)
        return false;
    // Every corner of the image's quad on the same corner of the target, at one depth inside the
    // view, so that each pixel centre samples its own texel's centre. The room is far below the
    // rasteriser's grid of vertex positions: the projection of an odd side is off by a millionth.
    constexpr double cornerRoom = 1.0 / 4096;
    const auto& placements = context.facts.placements("Effect::BasicOutput::landsAsFrame");
    const Matrix4 transform =
        multiply(placements.getObjectWorldMatrix(view),
                 placements.getScreenMatrix(view, static_cast<int>(target.width), static_cast<int>(target.height)));
    const auto quad =
        Media::VertexListQuadPosUvCommon::getQuad(static_cast<float>(image.width), static_cast<float>(image.height));
    if (!quad || quad->vertices.size() != 4) return false;
    const float w = transformPoint(quad->vertices[0].x, quad->vertices[0].y, quad->vertices[0].z, 1, transform)[3];
    for (const auto& vertex : quad->vertices) {
        const Vector4 clip = transformPoint(vertex.x, vertex.y, vertex.z, 1, transform);
        if (!(clip[3] > 0) || clip[3] != w || !(std::abs(clip[2]) <= clip[3])) return false;
        const double x = (double(clip[0]) / clip[3] + 1) * 0.5 * target.width;
        const double y = (1 - double(clip[1]) / clip[3]) * 0.5 * target.height;
        if (std::abs(x - double(vertex.u) * target.width) > cornerRoom ||
            std::abs(y - double(vertex.v) * target.height) > cornerRoom)
            return false;
    }
    return true;
}

void BasicOutput::outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) {
    if (context.offscreen)
        drawObject2D(context, target, image);
    else if (landsAsFrame(context, target, image))
        target.overwriteWith(image, "Effect::BasicOutput::outputVideo");
    else
        drawObject3D(context, target, image);
}

bool BasicOutput::outputPieces(EffectContext& context, Media::RenderBuffer& target, Media::PieceTextures& pieces,
                               std::span<const PiecePlacement> placements) {
    return !context.offscreen && drawPieces(context, target, pieces, placements);
}

VideoOutput::VideoOutput() : BasicOutput("標準描画", EffectMedia::Video) { kind = EffectKind::StandardDrawing; }

std::shared_ptr<EffectBase> VideoOutput::createInstance() { return std::make_shared<VideoOutput>(); }

MovieOutput::MovieOutput() : BasicOutput("映像再生", EffectMedia::VideoAudio) {}

std::shared_ptr<EffectBase> MovieOutput::createInstance() { return std::make_shared<MovieOutput>(); }

void MovieOutput::outputAudio(AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) {
    applyVolumeAndPan(context, volume.getValue(context), 0);
    mixAudio(context, mix, audio);
}

AudioOutput::AudioOutput() { writeEffectHeader(*this, "音声再生", EffectRole::Output, EffectMedia::Audio); }

std::shared_ptr<EffectBase> AudioOutput::createInstance() { return std::make_shared<AudioOutput>(); }

void AudioOutput::outputAudio(AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) {
    applyVolumeAndPan(context, volume.getValue(context), pan.getValue(context));
    mixAudio(context, mix, audio);
}

} // namespace Effect
