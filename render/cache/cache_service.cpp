#include "render/cache/cache_service.h"

#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "render/cache/input_source.h"

namespace Cache {
namespace {

using Instance = System::Service<CacheService>;

std::function<void()>& discardListener() {
    static std::function<void()> listener;
    return listener;
}

InputSource& installedInput() {
    InputSource* input = inputSource();
    if (!input)
        throw System::buildMessageException("Cache::CacheService::CacheService", "input service not initialized.");
    return *input;
}

Event::EventService* eventServiceIfAny() {
    using Events = System::Service<Event::EventService>;
    return Events::exists() ? &Events::get() : nullptr;
}

} // namespace

CacheService::CacheService()
    : CacheService(installedInput(), Setting::SettingService::get().system.mainIni, eventServiceIfAny()) {}

CacheService::CacheService(InputSource& input, System::IniFile& mainIni, Event::EventService* events,
                           SceneFrames scenes) {
    initializeImageCache(*this, input, mainIni, events, std::move(scenes));
}

CacheService::~CacheService() { finalizeImageCache(*this); }

CacheService& CacheService::get() { return Instance::get(); }

bool CacheService::exists() { return Instance::exists(); }

void CacheService::discard() {
    if (imageCache) imageCache->cache.clear();
    if (discardListener()) discardListener()();
}

void initializeImageCache(CacheService& service, InputSource& input, System::IniFile& mainIni,
                          Event::EventService* events, SceneFrames scenes) {
    service.imageCache.emplace(input, mainIni, events, std::move(scenes));
}

void finalizeImageCache(CacheService& service) {
    if (!service.imageCache) return;
    service.imageCache->cache.stop();
    service.imageCache.reset(); // its group writes "ImageCacheSize" back as it goes
}

void setDiscardListener(std::function<void()> listener) { discardListener() = std::move(listener); }

} // namespace Cache
