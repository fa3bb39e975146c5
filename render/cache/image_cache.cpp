#include "render/cache/image_cache.h"

#include "media/image_buffer.h"
#include "render/cache/input_source.h"
#include "render/cache/scene_entries.h"
#include "render/cache/scene_file_name.h"

namespace Cache {
namespace {

using ImageHandle = std::shared_ptr<Media::ImageBuffer>;

ImageCache::Store::Loader loaderOf(ImageCache& cache, const ImageCacheKey& key) {
    return [&cache, key] { loadImage(cache, key); };
}

// Asks for the scene's frame; nothing to ask with completes it at once.
void requestSceneFrame(ImageCache& cache, Edit::Scene& scene, const ImageCacheKey& key) {
    if (!cache.scenes.requestSceneImage) {
        cache.cache.complete(key);
        return;
    }
    completeByRender(
        cache.cache, key,
        [&](SceneFrames::Callback callback) { cache.scenes.requestSceneImage(scene, key.index, std::move(callback)); },
        imageBytes);
}

} // namespace

SceneFrames defaultSceneFrames() {
    SceneFrames scenes;
    scenes.findScene = [](std::string_view name) { return findSceneOfFileName(name); };
    return scenes;
}

ImageCache::ImageCache(InputSource& input, System::IniFile& mainIni, Event::EventService* events, SceneFrames scenes)
    : input(input), scenes(std::move(scenes)), self_(std::make_shared<Store*>(&cache)) {
    config.addInt("ImageCacheSize", imageCacheSize, defaultCacheSize);
    config.attach(mainIni);
    cache.setLimit(limitOfMegabytes(imageCacheSize));
    cache.setQueueBound(queueBound);
    dropSceneEntriesWhenCurrent(events, self_);
}

ImageCache::~ImageCache() {
    self_.reset();
    cache.stop();
}

void ImageCache::setCacheSize(int megabytes) {
    imageCacheSize = megabytes;
    cache.setLimit(limitOfMegabytes(megabytes));
}

std::uint64_t imageBytes(const Media::ImageBuffer& image) {
    return static_cast<std::uint64_t>(image.pitch) * image.height;
}

ImageHandle getImage(ImageCache& cache, std::string_view fileName) {
    ImageCacheKey key{std::string(fileName), 0};
    return cache.cache.get(key, loaderOf(cache, key));
}

void preloadImage(ImageCache& cache, std::string_view fileName) {
    ImageCacheKey key{std::string(fileName), 0};
    cache.cache.preload(key, loaderOf(cache, key));
}

ImageHandle getMovieFrame(ImageCache& cache, std::string_view fileName, unsigned int track, double time) {
    std::string name = cache.input.makeMultiTrackFileName(fileName, track);
    if (isSceneFileName(name)) {
        auto scene = cache.scenes.findScene ? cache.scenes.findScene(name) : nullptr;
        if (!scene) return {};
        // Registering the frame here would leave it pending with no render asked for, and the
        // next preload of it would wait for ever.
        return cache.cache.waitFor({std::move(name), sceneFrameAt(*scene, time)});
    }
    auto frame = cache.input.videoFrameAt(name, time);
    if (!frame) return {};
    ImageCacheKey key{std::move(name), *frame};
    return cache.cache.get(key, loaderOf(cache, key));
}

void preloadMovieFrame(ImageCache& cache, std::string_view fileName, unsigned int track, double time) {
    std::string name = cache.input.makeMultiTrackFileName(fileName, track);
    if (isSceneFileName(name)) {
        auto scene = cache.scenes.findScene ? cache.scenes.findScene(name) : nullptr;
        if (!scene) return;
        ImageCacheKey key{std::move(name), sceneFrameAt(*scene, time)};
        // Stored: nothing to do. Unknown: now pending, so render it. Pending: wait for it; when it
        // came to nothing, render it again.
        if (cache.cache.get(key)) return;
        requestSceneFrame(cache, *scene, key);
        return;
    }
    auto frame = cache.input.videoFrameAt(name, time);
    if (!frame) return;
    ImageCacheKey key{std::move(name), *frame};
    cache.cache.preload(key, loaderOf(cache, key));
}

void loadImage(ImageCache& cache, const ImageCacheKey& key) {
    ImageHandle image = cache.input.readVideo(key.name, key.index);
    if (!image) return;
    const std::uint64_t bytes = imageBytes(*image);
    cache.cache.put(key, std::move(image), bytes);
}

} // namespace Cache
