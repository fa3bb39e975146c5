#include "effects/standard_outputs.h"

#include "effects/audio_filters.h"

#include <algorithm>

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

void BasicOutput::outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) {
    if (context.offscreen)
        drawObject2D(context, target, image);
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
