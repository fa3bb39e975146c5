#pragma once
// Sound of files and scenes in blocks of one second at the source's own rate, loaded ahead on the
// cache's loader thread (files) or rendered by the audio render worker (scenes), and shaped into
// what a render asks for: resampled to the scene's rate by a box filter, at any play speed,
// backwards for a negative speed, always stereo.
#include "render/cache/cache_key.h"
#include "render/cache/media_cache.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Edit {
class Scene;
}
namespace Event {
class EventService;
}
namespace Media {
class AudioBuffer;
}

namespace Cache {

class InputSource;

// (file track key or scene name, block number).
using AudioCacheKey = CacheKey;

// How the audio cache reaches scenes: the scene that a "*N" name stands for, and a render of one
// of its blocks. The render calls back exactly once, with an empty block when it could not be
// made (failed, dropped, or the worker stopped).
struct SceneAudio {
    using Callback = std::function<void(std::shared_ptr<Media::AudioBuffer>)>;
    std::function<std::shared_ptr<Edit::Scene>(std::string_view name)> findScene;
    std::function<void(Edit::Scene& scene, int block, Callback callback)> createSceneAudioBlock;
};

// The scenes of the edit service's project, rendered by the render service's audio worker.
SceneAudio defaultSceneAudio();

class AudioCache : public MediaCache<Media::AudioBuffer, SceneAudio> {
public:
    // Loads "AudioCacheSize" from the "Cache" group of the main ini (written back there when the
    // cache is destroyed), sets the limit and the queue bound, and drops a scene's blocks whenever
    // it becomes current (events may be null: no listener).
    AudioCache(InputSource& input, System::IniFile& mainIni, Event::EventService* events,
               SceneAudio scenes = defaultSceneAudio());

    static constexpr int defaultCacheSize = 64; // megabytes
};

// Where an output sample starts in the source: source sample `index` of block `block`, plus
// `fraction` units of it, where a source sample is `unit` units long and an output sample `step`.
struct AudioBlockPosition {
    std::int32_t block = 0;
    std::uint32_t blockLength = 0; // the source rate: samples per block
    std::uint32_t index = 0;
    std::uint32_t fraction = 0;
    std::uint32_t unit = 0; // the output (scene) rate
    std::uint32_t step = 0;
};

// What a render asks of a source: the first sample counted from the object's start, at the
// scene's audio rate.
struct AudioRequest {
    std::int64_t position = 0;
    std::uint32_t rate = 0;
};

// The bytes a block is charged against the limit: channels x samples x 4.
std::uint64_t audioBytes(const Media::AudioBuffer& block);

// Samples per second of a file's audio (0 when it does not open as audio) or of a scene (0 when
// there is no such scene).
unsigned int getSourceAudioRate(AudioCache& cache, std::string_view name);
// Output sample `position` at `unit` samples per second maps to source time |speed| x position /
// unit + offset seconds, never before the source's first sample.
AudioBlockPosition getAudioBlockPosition(std::int64_t position, std::uint32_t unit, std::uint32_t sourceRate,
                                         double offset, double speed);
// A new stereo block of count samples at the request's rate, from the source's blocks (waiting for
// their loads), each output sample the average of the source over its span; reversed for a
// negative speed; silent from the first block that cannot be had on, and at speed 0. Null when
// the source's rate is unknown. Scene blocks must have been preloaded: the fetch waits for a
// pending one but asks for no render.
std::unique_ptr<Media::AudioBuffer> getAudioBuffer(AudioCache& cache, std::string_view fileName, unsigned int track,
                                                   AudioRequest request, std::uint32_t count, double offset,
                                                   double speed);
// Asks for every block that the same fetch would read, and the one after when the range ends on a
// block boundary: files load on the loader thread, scenes render on the calling thread (the audio
// or video coordinating thread) and are put from the audio object thread.
void preloadAudio(AudioCache& cache, std::string_view fileName, unsigned int track, AudioRequest request,
                  std::uint32_t count, double offset, double speed);
// The loader of file blocks (on the loader thread): reads the key's block and puts it. A failed
// read is logged and puts nothing, so the next request tries again.
void loadAudioBlock(AudioCache& cache, const AudioCacheKey& key);

} // namespace Cache
