/*
 * Answers the timeline's waveform requests from a store and computes what is missing in the
 * background. A paint calls getWaveform, which queues loadWaveform; that sizes the waveform from
 * the file's rate and sample count, fills it from one-second audio blocks and posts an event once
 * it is stored. canLoadWaveform is asked before each costly step, so a computation gives way soon
 * after playback or file output starts.
 */
#include "render/cache/waveform_cache.h"

#include "foundation/event_service.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/service.h"
#include "media/audio_analysis.h"
#include "media/audio_buffer.h"
#include "model/edit_section.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "render/cache/audio_cache.h"
#include "render/cache/input_source.h"
#include "render/cache/render_source.h"

#include <climits>
#include <cmath>
#include <mutex>

namespace Cache {
namespace {

constexpr const char* loadPlace = "Cache::loadWaveform";

System::Hook<std::function<bool()>> outputQuery{
    {"Cache::setOutputJobQuery", "output service", "waveforms are computed during file output"}};

bool outputJobRunning() {
    const auto running = outputQuery.get();
    return running && running();
}

// The current scene's own flag, which the player sets: read under a read section, since the
// edit service changes its current scene only inside an edit section.
bool currentScenePlays() {
    using EditServiceInstance = System::Service<Edit::EditService>;
    // Without an edit service nothing plays, so this does not hold a computation back.
    if (!EditServiceInstance::exists()) return false;
    Edit::ReadSection section;
    EditServiceInstance::get().beginReadSection(section);
    return section.scene && section.scene->playing.load();
}

} // namespace

WaveformCache::WaveformCache(InputSource& input, AudioCache& audio, System::IniFile& mainIni,
                             const std::atomic<bool>& closing)
    : input(input), audio(audio), closing(closing), playing(currentScenePlays) {
    config.addInt("WaveformCacheSize", waveformCacheSize, defaultCacheSize);
    config.attach(mainIni);
    // Set after attach, since the saved size may have replaced the default by then.
    cache.setLimit(limitOfMegabytes(waveformCacheSize));
    cache.setQueueBound(queueBound);
}

// Queued tasks hold a reference to this object and read its members, so the loader has to end
// before they go.
WaveformCache::~WaveformCache() { cache.stop(); }

void WaveformCache::setCacheSize(int megabytes) {
    waveformCacheSize = megabytes;
    cache.setLimit(limitOfMegabytes(megabytes));
}

std::shared_ptr<Media::WaveformBuffer> getWaveform(WaveformCache& cache, std::string_view fileName,
                                                   unsigned int track) {
    WaveformCacheKey key{cache.input.makeMultiTrackFileName(fileName, track), 0};
    if (auto stored = cache.cache.find(key)) return stored;
    // Only while the queue has room, so that the paint never waits for a slot.
    if (cache.cache.queuedTasks() < WaveformCache::queueBound)
        cache.cache.preload(key, [&cache, key] { loadWaveform(cache, key); });
    return nullptr;
}

bool canLoadWaveform(WaveformCache& cache) {
    // The playing query comes last because by default it enters a read section of the edit
    // service; the cheaper tests spare it that.
    return cache.cache.isRunning() && !cache.closing.load() && !outputJobRunning() &&
           !(cache.playing && cache.playing());
}

void loadWaveform(WaveformCache& cache, const WaveformCacheKey& key) {
    if (!canLoadWaveform(cache)) return;
    const unsigned int rate = cache.input.audioRate(key.name);
    if (rate == 0) {
        // Also a file that does not open as audio; the timeline asks again on every paint.
        System::Log::verbose(loadPlace, "no audio rate for %s.", key.name);
        return;
    }
    // Asked again because reading the rate goes to the file's input and conditions may have
    // changed meanwhile.
    if (!canLoadWaveform(cache)) return;
    const std::int64_t samples = cache.input.audioSampleCount(key.name);
    if (samples <= 0) {
        System::Log::warn(loadPlace, "no audio samples in %s.", key.name);
        return;
    }
    // Rounded up so that a partial last second gets its block: 100000 samples at 48000 per second
    // are 2.08 seconds, hence 3 blocks.
    const auto blocks = static_cast<std::int64_t>(std::ceil(static_cast<double>(samples) / rate));
    // The block index of the audio cache is 32-bit as well.
    if (blocks > Media::WaveformBuffer::maxBlocks || blocks > INT32_MAX) {
        System::Log::warn(loadPlace, "audio of %s too long for a waveform (%lld blocks).", key.name,
                          static_cast<long long>(blocks));
        return;
    }
    auto waveform = std::make_shared<Media::WaveformBuffer>(blocks);
    for (std::int64_t i = 0; i < blocks; ++i) {
        AudioCacheKey blockKey{key.name, static_cast<std::int32_t>(i)};
        auto block =
            cache.audio.store().get(blockKey, [&audio = cache.audio, blockKey] { loadAudioBlock(audio, blockKey); });
        waveform->setBlock(block.get(), i);
        // Leaving here drops the partial waveform, as the store receives it only after the last
        // block.
        if (!canLoadWaveform(cache)) return;
    }
    // Stored before the event is posted, so that a paint answering the event finds it.
    cache.cache.put(key, waveform, waveform->getByteSize());
    Event::EventService::post(Event::EventCommandType::CacheReady);
}

void setOutputJobQuery(std::function<bool()> query) { outputQuery.set(std::move(query)); }

bool hasOutputJobQuery() { return outputQuery.filled(); }

} // namespace Cache
