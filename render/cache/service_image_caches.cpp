/*
 * Passes the image and movie-frame requests of effects on to the image cache's free functions. The
 * lookup runs anew in each call and no pointer is kept, so a cache that has gone is never reached
 * through an old one; without a cache a get answers null and a preload does nothing.
 */
#include "render/cache/service_image_caches.h"

#include "render/cache/cache_service.h"
#include "render/cache/image_cache.h"

namespace Cache {
namespace {

class ServiceImageCaches : public Effect::ImageCaches {
public:
    std::shared_ptr<Media::ImageBuffer> getImage(const std::string& path) override {
        auto* images = cache();
        return images ? Cache::getImage(*images, path) : nullptr;
    }
    void preloadImage(const std::string& path) override {
        if (auto* images = cache()) Cache::preloadImage(*images, path);
    }
    std::shared_ptr<Media::ImageBuffer> getMovieFrame(const std::string& source, int track, double seconds) override {
        auto* images = cache();
        return images ? Cache::getMovieFrame(*images, source, static_cast<unsigned>(track), seconds) : nullptr;
    }
    void preloadMovieFrame(const std::string& source, int track, double seconds) override {
        if (auto* images = cache()) Cache::preloadMovieFrame(*images, source, static_cast<unsigned>(track), seconds);
    }

private:
    static ImageCache* cache() {
        // Tested before get(), so that asking for an image never depends on the service being
        // there.
        if (!CacheService::exists()) return nullptr;
        auto& service = CacheService::get();
        return service.imageCache ? &*service.imageCache : nullptr;
    }
};

} // namespace

Effect::ImageCaches& serviceImageCaches() {
    // Built at the first call; it holds no state.
    static ServiceImageCaches caches;
    return caches;
}

} // namespace Cache
