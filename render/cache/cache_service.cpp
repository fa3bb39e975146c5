/*
 * Builds the image, audio and waveform caches into the optionals of one service object and takes
 * them down in reverse. The waveform cache is constructed over the audio cache, which fixes that
 * order: audio has to exist first and go last of the two. Other code reaches a single cache
 * through the find functions, which answer null while it is missing. Discarding empties the caches
 * in turn and calls the installed listener at the end.
 */
#include "render/cache/cache_service.h"

#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/hook.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "render/cache/input_source.h"

namespace Cache {
namespace {

using Instance = System::Service<CacheService>;

System::Hook<std::function<void()>> discardListener{
    {"Cache::setDiscardListener", "input service", "open files stay open"}};

// Runs while the delegating constructor's arguments are evaluated, so a missing source raises
// before any cache is built.
InputSource& installedInput() {
    InputSource* input = inputSource();
    if (!input)
        throw System::buildMessageException("Cache::CacheService::CacheService", "input service not initialized.");
    return *input;
}

// Without the event service the image cache still works but registers no listener, so a scene
// becoming current no longer drops the stored scene frames.
Event::EventService* eventServiceIfAny() {
    using Events = System::Service<Event::EventService>;
    return Events::exists() ? &Events::get() : nullptr;
}

// Stops a cache (its destructor stops it first), then frees it; its group writes its size back
// into the main ini as it goes.
template <class MediaCache>
void stopAndFree(std::optional<MediaCache>& cache) {
    // Does nothing on an empty optional, so a cache finalized early is simply skipped by the
    // service's destructor.
    cache.reset();
}

} // namespace

CacheService::CacheService()
    : CacheService(installedInput(), Setting::SettingService::get().system.mainIni, eventServiceIfAny()) {}

CacheService::CacheService(InputSource& input, System::IniFile& mainIni, Event::EventService* events,
                           SceneFrames scenes, SceneAudio sceneAudio) {
    initializeImageCache(*this, input, mainIni, events, std::move(scenes));
    initializeAudioCache(*this, input, mainIni, events, std::move(sceneAudio));
    initializeWaveformCache(*this, input, mainIni);
}

CacheService::~CacheService() {
    finalizeWaveformCache(*this);
    finalizeAudioCache(*this);
    finalizeImageCache(*this);
}

CacheService& CacheService::get() { return Instance::get(); }

bool CacheService::exists() { return Instance::exists(); }

void CacheService::discard() {
    if (waveformCache) {
        // A computation in progress gives up after its block, so the store empties soon.
        shutdown = true;
        waveformCache->cache.clear();
        // Lowered again so that later waveform requests are computed; closeWaveformCache leaves
        // the flag raised.
        shutdown = false;
    }
    if (imageCache) imageCache->clear();
    if (audioCache) audioCache->store().clear();
    if (const auto listener = discardListener.get()) listener();
}

void CacheService::closeWaveformCache() {
    shutdown = true;
    // The stopped cache object stays in its optional, so findWaveformCache still returns it until
    // it is finalized.
    if (waveformCache) waveformCache->cache.stop();
}

void initializeImageCache(CacheService& service, InputSource& input, System::IniFile& mainIni,
                          Event::EventService* events, SceneFrames scenes) {
    service.imageCache.emplace(input, mainIni, events, std::move(scenes));
}

void finalizeImageCache(CacheService& service) { stopAndFree(service.imageCache); }

void initializeAudioCache(CacheService& service, InputSource& input, System::IniFile& mainIni,
                          Event::EventService* events, SceneAudio scenes) {
    service.audioCache.emplace(input, mainIni, events, std::move(scenes));
}

void finalizeAudioCache(CacheService& service) { stopAndFree(service.audioCache); }

void initializeWaveformCache(CacheService& service, InputSource& input, System::IniFile& mainIni) {
    service.waveformCache.emplace(input, *service.audioCache, mainIni, service.shutdown);
}

void finalizeWaveformCache(CacheService& service) { stopAndFree(service.waveformCache); }

void setDiscardListener(std::function<void()> listener) { discardListener.set(std::move(listener)); }

namespace {
template <typename Cache>
Cache* found(std::optional<Cache> CacheService::*member) {
    if (!CacheService::exists()) return nullptr;
    auto& cache = CacheService::get().*member;
    // Points into the service's own optional, so the result is valid only until that cache is
    // finalized.
    return cache ? &*cache : nullptr;
}
} // namespace

ImageCache* findImageCache() { return found(&CacheService::imageCache); }
AudioCache* findAudioCache() { return found(&CacheService::audioCache); }
WaveformCache* findWaveformCache() { return found(&CacheService::waveformCache); }

} // namespace Cache
