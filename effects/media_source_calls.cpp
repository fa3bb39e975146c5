/*
 * Turns an object's play position into requests to the image and audio caches, for sources whose
 * medium runs over time. A frame request needs only the source's position, while sound is first
 * gathered by audioCall() into one MediaAudioCall. Fetching and preloading sound both go through
 * it, so a preload asks for the same block as a fetch made with the same context. Without the
 * cache they need, fetches return null and preloads do nothing.
 */
#include "effects/media_source_calls.h"

#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"

#include <optional>

namespace Effect {
namespace {

// None where the source is silent: no cache, or a position outside the medium.
std::optional<MediaAudioCall> audioCall(const InputMovieEffect& source, const AudioEffectContext& context) {
    if (!context.scene || context.sampleCount <= 0 || source.mediaLength <= 0) return std::nullopt;
    Cache::AudioCache* cache = Cache::findAudioCache();
    if (!cache) return std::nullopt;
    const double x = source.getPlayPositionInRange(context);
    // The end is exclusive: with a length of 100, a position of 99.5 still yields a block and 100
    // does not.
    if (x >= source.mediaLength) return std::nullopt;
    MediaAudioCall call;
    call.cache = cache;
    call.request = {context.objectSample, static_cast<std::uint32_t>(context.scene->audioRate)};
    call.count = static_cast<std::uint32_t>(context.sampleCount);
    call.speed = source.getPlaySpeed(context);
    // The position with the play time at this speed taken out: 130, of which 30 is speed play
    // time, gives an offset of 100.
    call.offset = x - source.getSpeedPlayTime(context);
    return call;
}

} // namespace

AudioHandle MediaAudioCall::fetch(const std::string& name, unsigned track) const {
    return Cache::getAudioBuffer(*cache, name, track, request, count, offset, speed);
}

void MediaAudioCall::preload(const std::string& name, unsigned track) const {
    Cache::preloadAudio(*cache, name, track, request, count, offset, speed);
}

ImageHandle fetchMediaFrame(const InputMovieEffect& source, const std::string& name, unsigned track,
                            const EffectContext& context, const Media::YuvColorSetting& setting) {
    Cache::ImageCache* cache = Cache::findImageCache();
    if (!cache) return nullptr;
    const auto frame = Cache::getMovieFrame(*cache, name, track, source.getPlayPosition(context));
    if (!frame) return nullptr;
    return std::make_unique<Media::ResourceBuffer>(frame, setting);
}

void preloadMediaFrame(const InputMovieEffect& source, const std::string& name, unsigned track,
                       const EffectContext& context) {
    if (Cache::ImageCache* cache = Cache::findImageCache())
        Cache::preloadMovieFrame(*cache, name, track, source.getPlayPosition(context));
}

void preloadNextMediaFrame(const InputMovieEffect& source, const std::string& name, unsigned track,
                           const EffectContext& context) {
    Cache::ImageCache* cache = Cache::findImageCache();
    if (!cache || !context.object || !context.scene) return;
    // The object's end is inclusive: with an end of 99, frame 98 still asks for 99, and frame 99
    // for nothing. The section test likewise admits an offset equal to the length.
    if (context.frame + 1 > context.objectFrames().end || context.section.offset + 1 > context.section.length) return;
    // A copy, so the caller's context stays as it is. Frame, time and section offset advance
    // together to describe one consistent moment.
    EffectContextCommon next = context;
    next.frame += 1;
    next.time += 1;
    next.section.offset += 1;
    const double position = source.getPlayPosition(next);
    // A still picture (speed 0, or the end of the medium) has nothing further to decode.
    if (position != source.getPlayPosition(context)) Cache::preloadMovieFrame(*cache, name, track, position);
}

AudioHandle fetchMediaAudio(const InputMovieEffect& source, const std::string& name, unsigned track,
                            const AudioEffectContext& context) {
    const auto call = audioCall(source, context);
    if (!call) return nullptr;
    return call->fetch(name, track);
}

void preloadMediaAudio(const InputMovieEffect& source, const std::string& name, unsigned track,
                       const AudioEffectContext& context) {
    if (const auto call = audioCall(source, context)) call->preload(name, track);
}

} // namespace Effect
