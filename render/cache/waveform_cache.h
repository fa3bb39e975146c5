#pragma once
// The waveforms of files for the timeline: 128 (minimum, maximum) points per second of audio,
// computed on the cache's loader thread from the audio cache's blocks, and only while nothing
// more urgent runs (no playback, no file output, not shutting down). A fetch never waits: it
// answers what is stored, or queues the computation and answers empty; the finished waveform is
// announced with the CacheReady command, and the next paint fetches it.
#include "foundation/config.h"
#include "foundation/preload_cache.h"
#include "render/cache/cache_key.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

namespace Media {
class WaveformBuffer;
}

namespace Cache {

class AudioCache;
class InputSource;

// (track-qualified file name, 0).
using WaveformCacheKey = CacheKey;

class WaveformCache {
public:
    using Store = System::PreLoadCache<WaveformCacheKey, Media::WaveformBuffer>;

    // Loads "WaveformCacheSize" from the "Cache" group (written back when the cache goes). The
    // loader reads the blocks through the audio cache and reads `closing` after every block.
    WaveformCache(InputSource& input, AudioCache& audio, System::IniFile& mainIni, const std::atomic<bool>& closing);
    // Stops the loader after its running computation.
    ~WaveformCache();
    WaveformCache(const WaveformCache&) = delete;
    WaveformCache& operator=(const WaveformCache&) = delete;

    void setCacheSize(int megabytes);

    static constexpr std::int32_t queueBound = 2;
    static constexpr int defaultCacheSize = 64; // megabytes

    InputSource& input;
    AudioCache& audio;
    const std::atomic<bool>& closing;
    // Whether the current scene plays: by default the playing flag of the installed edit
    // service's current scene. Tests of the cache alone set it.
    std::function<bool()> playing;
    int waveformCacheSize = defaultCacheSize; // megabytes, before the group that saves it
    System::Config config{"Cache"};
    Store cache;
};

// The stored waveform of the file's track, or empty after queueing its computation (when fewer
// than two are queued and it is not pending already). Never blocks.
std::shared_ptr<Media::WaveformBuffer> getWaveform(WaveformCache& cache, std::string_view fileName, unsigned int track);
// A computation may run: the loader is running, the cache is not closing, no file output job runs
// and the current scene does not play.
bool canLoadWaveform(WaveformCache& cache);
// The loader, on the loader thread: computes the key's waveform block by block and stores it,
// unless it may no longer run; then it stores nothing and a later fetch starts again.
void loadWaveform(WaveformCache& cache, const WaveformCacheKey& key);

// Whether a file output job runs: installed by the output side; none means no job.
void setOutputJobQuery(std::function<bool()> query);
bool hasOutputJobQuery();

} // namespace Cache
