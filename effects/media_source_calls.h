#pragma once
// What the sources of a time-based medium (movie and audio files, scenes) ask of the caches: the
// frame and the sound at the object's play position, by the medium's cache name and track.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/input_movie_effect.h"
#include "media/yuv_format.h"

#include "render/cache/audio_cache.h"

#include <cstdint>
#include <string>

namespace Effect {

// A block of a medium's sound as the audio cache is asked for it: where the block lies, how many
// samples, and the medium's offset and speed at it.
struct MediaAudioCall {
    Cache::AudioCache* cache = nullptr;
    Cache::AudioRequest request;
    std::uint32_t count = 0;
    double offset = 0.0;
    double speed = 0.0;

    AudioHandle fetch(const std::string& name, unsigned track) const;
    void preload(const std::string& name, unsigned track) const;
};

// The frame at the play position as a work image, converted with the YUV setting; none without
// the image cache or a frame. Render object thread.
ImageHandle fetchMediaFrame(const InputMovieEffect& source, const std::string& name, unsigned track,
                            const EffectContext& context, const Media::YuvColorSetting& setting);
// Asks the image cache for that frame ahead. Render coordinating thread.
void preloadMediaFrame(const InputMovieEffect& source, const std::string& name, unsigned track,
                       const EffectContext& context);
// Asks the image cache for the frame the object shows one frame later, so that the loader thread
// decodes it while this frame is drawn; nothing past the object's end or its section (a file's
// frames only: a scene's preload renders on the calling thread). Render coordinating thread.
void preloadNextMediaFrame(const InputMovieEffect& source, const std::string& name, unsigned track,
                           const EffectContext& context);
// The block of the context's samples at the play position and speed; none outside the medium or
// without the audio cache. The caller has made the medium's facts current.
AudioHandle fetchMediaAudio(const InputMovieEffect& source, const std::string& name, unsigned track,
                            const AudioEffectContext& context);
void preloadMediaAudio(const InputMovieEffect& source, const std::string& name, unsigned track,
                       const AudioEffectContext& context);

} // namespace Effect
