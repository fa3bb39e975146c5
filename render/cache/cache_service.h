#pragma once
// The process-wide holder of the media caches, built after the input service and before the
// effect registry, and destroyed after the render workers have stopped (so no load is asked for
// after a cache stopped). Its caches write their sizes back into the "Cache" group as they go.
#include "render/cache/audio_cache.h"
#include "render/cache/image_cache.h"
#include "render/cache/waveform_cache.h"

#include <atomic>
#include <functional>
#include <optional>

namespace System {
class IniFile;
}

namespace Cache {

class CacheService {
public:
    // From the installed input source, the main ini and the event service; raises when no input
    // source is installed.
    CacheService();
    CacheService(InputSource& input, System::IniFile& mainIni, Event::EventService* events,
                 SceneFrames scenes = defaultSceneFrames(), SceneAudio sceneAudio = defaultSceneAudio());
    ~CacheService();
    CacheService(const CacheService&) = delete;
    CacheService& operator=(const CacheService&) = delete;

    static CacheService& get();
    static bool exists();

    // The command "キャッシュを破棄": empties every cache, each once its loader is idle, then
    // lets the input side drop what it keeps of files (see setDiscardListener). The caller holds
    // an edit section, so no render fetches meanwhile.
    void discard();
    // At exit, before anything else goes: a waveform computation in progress ends after its
    // current block, and the loader stops.
    void closeWaveformCache();

    // Set while the waveform cache is being emptied or closed; its loader reads it.
    std::atomic<bool> shutdown{false};
    std::optional<ImageCache> imageCache;
    std::optional<AudioCache> audioCache;
    std::optional<WaveformCache> waveformCache;
};

// Builds the image cache in its place in the service; finalizing stops it, frees it and writes
// its size into the "Cache" group.
void initializeImageCache(CacheService& service, InputSource& input, System::IniFile& mainIni,
                          Event::EventService* events, SceneFrames scenes);
void finalizeImageCache(CacheService& service);
// The same for the audio block cache ("AudioCacheSize").
void initializeAudioCache(CacheService& service, InputSource& input, System::IniFile& mainIni,
                          Event::EventService* events, SceneAudio scenes);
void finalizeAudioCache(CacheService& service);
// The waveform cache ("WaveformCacheSize") over the audio cache, which must exist.
void initializeWaveformCache(CacheService& service, InputSource& input, System::IniFile& mainIni);
void finalizeWaveformCache(CacheService& service);

// What discard() does after the caches are empty: the input service closes its cached files and
// advances its media-information counter. Installed by the input side's wiring; none does nothing.
void setDiscardListener(std::function<void()> listener);

// The cache of that kind of the process's service, or none while either is not built.
ImageCache* findImageCache();
AudioCache* findAudioCache();
WaveformCache* findWaveformCache();

// Gives a class (an effect) the cache service.
class CacheInstance {
public:
    CacheInstance() : cacheService(CacheService::get()) {}
    explicit CacheInstance(CacheService& service) : cacheService(service) {}

    CacheService& cacheService;
};

} // namespace Cache
