#include "render/cache/image_cache.h"

#include "media/image_buffer.h"
#include "model/scene.h"
#include "render/cache/input_source.h"
#include "render/cache/render_source.h"
#include "render/cache/scene_entries.h"
#include "render/cache/scene_file_name.h"
#include "render/render_service.h"

#include <algorithm>

namespace Cache {
namespace {

using ImageHandle = std::shared_ptr<Media::ImageBuffer>;

ImageCache::Store::Loader loaderOf(ImageCache& cache, const ImageCacheKey& key) {
    return [&cache, key] { loadImage(cache, key); };
}

// A still that does not load is remembered, so that the next frames neither read nor log it again.
// The memo is asked again here: a request that checked it while an earlier load was failing can
// post its own load after that one completed.
ImageCache::Store::Loader stillLoaderOf(ImageCache& cache, const ImageCacheKey& key) {
    return [&cache, key] {
        if (cache.stillKnownToFail(key.name)) return;
        if (!loadImage(cache, key)) cache.rememberFailedStill(key.name);
    };
}

// Asks for the scene's frame; nothing to ask with completes it at once.
void requestSceneFrame(ImageCache& cache, Edit::Scene& scene, const ImageCacheKey& key) {
    auto& store = cache.store();
    if (!cache.scenes().requestSceneImage) {
        store.complete(key);
        return;
    }
    completeByRender(
        store, key,
        [&](SceneFrames::Callback callback) {
            cache.scenes().requestSceneImage(scene, key.index, std::move(callback));
        },
        imageBytes);
}

} // namespace

SceneFrames defaultSceneFrames() {
    SceneFrames scenes;
    scenes.findScene = [](std::string_view name) { return findSceneOfFileName(name); };
    scenes.requestSceneImage = [](Edit::Scene& scene, int frame, SceneFrames::Callback callback) {
        Render::RenderService* render = renderService();
        if (!render) {
            callback(nullptr);
            return;
        }
        render->video.requestSceneImage(&scene, frame, std::move(callback));
    };
    return scenes;
}

ImageCache::ImageCache(InputSource& input, System::IniFile& mainIni, Event::EventService* events, SceneFrames scenes)
    : MediaCache(input, mainIni, events, std::move(scenes), "ImageCacheSize", defaultCacheSize) {}

std::uint64_t imageBytes(const Media::ImageBuffer& image) {
    return static_cast<std::uint64_t>(image.pitch) * image.height;
}

void ImageCache::clear() {
    store().clear();
    {
        std::lock_guard lock(stepsMutex_);
        movieSteps_.clear();
    }
    std::lock_guard lock(failedMutex_);
    failedStills_.clear();
}

void ImageCache::settleMovieFrames(const ImageCacheKey& key) {
    int below = 0;
    {
        std::lock_guard lock(stepsMutex_);
        auto [found, added] = movieSteps_.try_emplace(key.name, MovieSteps{key.index, false});
        MovieSteps& steps = found->second;
        if (added || steps.revisited) return;
        if (key.index < steps.latest - keptBehind) {
            steps.revisited = true;
            return;
        }
        steps.latest = std::max(steps.latest, key.index);
        below = steps.latest - keptBehind;
    }
    store().removeIf([&](const ImageCacheKey& stored) { return stored.index < below && stored.name == key.name; });
}

ImageCache::FileStamp ImageCache::stampOf(const std::string& fileName) {
    std::error_code error;
    FileStamp stamp;
    stamp.time = std::filesystem::last_write_time(fileName, error);
    if (error) return {};
    stamp.size = std::filesystem::file_size(fileName, error);
    stamp.exists = !error;
    return stamp;
}

bool ImageCache::stillKnownToFail(const std::string& fileName) {
    {
        std::lock_guard lock(failedMutex_);
        if (!failedStills_.contains(fileName)) return false;
    }
    const FileStamp now = stampOf(fileName);
    std::lock_guard lock(failedMutex_);
    auto found = failedStills_.find(fileName);
    if (found == failedStills_.end()) return false;
    if (found->second == now) return true;
    failedStills_.erase(found); // the file changed: read it again
    return false;
}

void ImageCache::rememberFailedStill(const std::string& fileName) {
    const FileStamp stamp = stampOf(fileName);
    std::lock_guard lock(failedMutex_);
    failedStills_[fileName] = stamp;
}

ImageHandle getImage(ImageCache& cache, std::string_view fileName) {
    ImageCacheKey key{std::string(fileName), 0};
    if (cache.stillKnownToFail(key.name)) return {};
    return cache.store().get(key, stillLoaderOf(cache, key));
}

void preloadImage(ImageCache& cache, std::string_view fileName) {
    ImageCacheKey key{std::string(fileName), 0};
    if (cache.stillKnownToFail(key.name)) return;
    cache.store().preload(key, stillLoaderOf(cache, key));
}

ImageHandle getMovieFrame(ImageCache& cache, std::string_view fileName, unsigned int track, double time) {
    std::string name = cache.input().makeMultiTrackFileName(fileName, track);
    if (isSceneFileName(name)) {
        auto scene = cache.scenes().findScene ? cache.scenes().findScene(name) : nullptr;
        if (!scene) return {};
        ImageCacheKey key{std::move(name), sceneFrameAt(*scene, time)};
        // Whatever could deliver it is queued behind this task.
        if (Render::RenderVideoWorker::inObjectTask()) return cache.store().find(key);
        // Registering the frame here would leave it pending with no render asked for, and the
        // next preload of it would wait for ever.
        return cache.store().waitFor(key);
    }
    auto frame = cache.input().videoFrameAt(name, time);
    if (!frame) return {};
    ImageCacheKey key{std::move(name), *frame};
    ImageHandle image = cache.store().get(key, loaderOf(cache, key));
    cache.settleMovieFrames(key);
    return image;
}

void preloadMovieFrame(ImageCache& cache, std::string_view fileName, unsigned int track, double time) {
    std::string name = cache.input().makeMultiTrackFileName(fileName, track);
    if (isSceneFileName(name)) {
        auto scene = cache.scenes().findScene ? cache.scenes().findScene(name) : nullptr;
        if (!scene || Render::RenderVideoWorker::refuseRecursiveScene(scene->number)) return;
        const ImageCacheKey key{std::move(name), sceneFrameAt(*scene, time)};
        // Stored: nothing to do. Unknown: registered now, so render it. Pending: wait for the
        // render asked for it; when that came to nothing, register it anew and render it again.
        auto& store = cache.store();
        for (;;) {
            bool registered = false;
            if (store.get(key, registered)) return;
            if (registered) {
                requestSceneFrame(cache, *scene, key);
                return;
            }
            if (!store.isRunning()) return;
        }
    }
    auto frame = cache.input().videoFrameAt(name, time);
    if (!frame) return;
    ImageCacheKey key{std::move(name), *frame};
    cache.store().preload(key, loaderOf(cache, key));
}

bool loadImage(ImageCache& cache, const ImageCacheKey& key) {
    ImageHandle image = cache.input().readVideo(key.name, key.index);
    if (!image) return false;
    const std::uint64_t bytes = imageBytes(*image);
    cache.store().put(key, std::move(image), bytes);
    return true;
}

} // namespace Cache
