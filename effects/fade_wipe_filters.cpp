/*
 * Turns an object's place in time into a fade amount and applies it in two ways. Both filters pass
 * their in and out lengths to computeFadeTiming, which gives a progress and says whether the out
 * side is running. FadeFilter scales the context's alpha by that progress and leaves the pixels
 * alone, while WipeFilter builds a mask image from it and blends that into the picture.
 */
#include "effects/fade_wipe_filters.h"

#include "effect/object_frames.h"
#include "effect/scene_facts.h"
#include "effects/filter_gpu.h"
#include "effects/transition_image.h"
#include "media/direct3d_instance.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"

#include <algorithm>

namespace Effect {
namespace {

// Both values index the draw resources' blendStates, so they must stay in step with the order of
// that table.
constexpr std::size_t keepInsideBlend = 7; // image x mask alpha
constexpr std::size_t keepOutsideBlend = 8; // image x (1 - mask alpha)

} // namespace

FadeTiming computeFadeTiming(const EffectContextCommon& context, double in, double out) {
    FadeTiming timing;
    if (!context.scene || !context.object) return timing;
    // The lengths are kept in single precision, the times in double.
    in = static_cast<float>(in);
    out = static_cast<float>(out);
    const auto facts = context.sceneFacts();
    const auto frames = context.objectFrames();
    const double s = facts.scale, r = facts.rate, start = frames.start;
    // The start offset delays only the fade in; the remaining time ignores it. With scale 1, rate
    // 30, start 0 and no offset, time 15 gives 0.5 elapsed, so a length of 2 gives progress 0.25.
    const double elapsed = ((context.time - start - context.startOffset) * s) / r;
    const double remaining = ((frames.end - start) * s) / r - ((context.time - start) * s) / r;
    if (in > 0 && in > elapsed) timing.progress = std::clamp(elapsed / in, 0.0, 1.0);
    if (out > 0 && out > remaining) {
        // Where the two fades overlap the smaller progress wins, yet outward is set even if that
        // came from the fade in.
        timing.progress = std::min(timing.progress, std::clamp(remaining / out, 0.0, 1.0));
        timing.outward = true;
    }
    return timing;
}

FadeFilter::FadeFilter() {
    writeEffectHeader(*this, "フェード", EffectRole::Filter, EffectMedia::Video);
    label = "切り替え効果";
}

std::shared_ptr<EffectBase> FadeFilter::createInstance() { return std::make_shared<FadeFilter>(); }

ImageHandle FadeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    const auto timing = computeFadeTiming(context, fadeIn.getValue(context), fadeOut.getValue(context));
    context.transform.alpha *= static_cast<float>(timing.progress);
    return image;
}

WipeFilter::WipeFilter() {
    writeEffectHeader(*this, "ワイプ", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(keepAspect, true);
    setDefaultCheck(reverseIn, false);
    setDefaultCheck(reverseOut, false);
    label = "切り替え効果";
}

std::shared_ptr<EffectBase> WipeFilter::createInstance() { return std::make_shared<WipeFilter>(); }

ImageHandle WipeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::WipeFilter::filterVideo";
    const auto timing = computeFadeTiming(context, wipeIn.getValue(context), wipeOut.getValue(context));
    if (timing.progress == 1 || !image) return image;
    const bool reversed = timing.outward ? reverseOut.value : reverseIn.value;
    // Reversing takes both the complement here and the outside blend below: progress 0.25 draws
    // the mask at 0.75 and keeps what lies outside it.
    const auto progress = static_cast<float>(reversed ? 1 - timing.progress : timing.progress);
    const auto& entries = Resource::ResourceService::get().transitions.entries;
    // Checked while still signed, since a negative index would turn huge in the cast.
    if (wipeType.value < 0 || wipeType.value >= static_cast<int>(entries.size())) return image;
    auto mask =
        Resource::createTransitionImage(entries[static_cast<std::size_t>(wipeType.value)],
                                        static_cast<int>(image->width), static_cast<int>(image->height), progress,
                                        roundToInt(blur.getValue(context)), keepAspect.value, context.facts.images);
    if (!mask) return image;
    auto& resources = filterDrawResources(place);
    resources.shaders.image(Shader::Copy)
        .draw(*image, *mask, resources.blendStates[reversed ? keepOutsideBlend : keepInsideBlend]);
    return image;
}

} // namespace Effect
