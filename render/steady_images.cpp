#include "render/steady_images.h"

#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/steady_image.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/cache_key.h"
#include "render/cache/cache_service.h"
#include "render/cache/image_cache.h"

namespace Render {
namespace {

// Each part with its length first, so that no two lists of parts make the same key.
void append(std::string& key, std::string_view part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

bool itemMoves(const Effect::EffectItem* item) {
    const auto* number = dynamic_cast<const Effect::EffectItemNumber*>(item);
    return number && number->movement && number->movement != Effect::noMoveMovement;
}

bool isVideoFilter(const Effect::EffectBase& effect) {
    return !effect.disable && effect.role == Effect::EffectRole::Filter &&
           (effect.media == Effect::EffectMedia::Video || effect.media == Effect::EffectMedia::VideoAudio);
}

// The last holder frees the texture under the GPU lock; with the GPU gone its context went too,
// and nothing is left to free.
void releaseKept(Media::ResourceBuffer* image) {
    if (!Media::Direct3DService::exists()) return;
    auto gpu = Media::Direct3DService::get().lock();
    delete image;
}

std::uint64_t imageBytes(const Media::ResourceBuffer& image) {
    return std::uint64_t{image.width} * image.height * 8; // four 16-bit channels
}

} // namespace

std::optional<std::string> steadyChainKey(Effect::EffectContext& context) {
    const auto& object = context.object;
    if (!object || !context.scene || context.offscreen || context.vertexList || object->clipping) return std::nullopt;
    // Filters of following filter objects and of group controls come with their own objects.
    if (!context.objectList || context.objectList->size() != 1 || context.objectList->front() != object)
        return std::nullopt;
    std::string key;
    append(key, std::to_string(context.scene->width) + "x" + std::to_string(context.scene->height));
    bool head = true;
    for (const auto& effect : object->effects) {
        if (!effect) continue;
        // The source always runs; of the rest only the video filters change the image.
        if (!head && !isVideoFilter(*effect)) continue;
        head = false;
        auto* steady = dynamic_cast<Effect::SteadyImage*>(effect.get());
        if (!steady) return std::nullopt;
        const auto own = steady->steadyImageKey(context);
        if (!own) return std::nullopt;
        append(key, effect->name ? effect->name : "");
        append(key, *own);
        for (const auto* item : effect->items) {
            if (itemMoves(item)) return std::nullopt;
            append(key, item ? item->toString() : std::string());
        }
    }
    if (head) return std::nullopt;
    return key;
}

std::shared_ptr<Media::ResourceBuffer> SteadyImages::find(const std::string& key) {
    std::lock_guard guard(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->image;
}

std::shared_ptr<Media::ResourceBuffer> SteadyImages::keep(const std::string& key,
                                                          std::unique_ptr<Media::ResourceBuffer> image) {
    if (!image) return nullptr;
    const std::uint64_t bytes = imageBytes(*image);
    std::shared_ptr<Media::ResourceBuffer> shared(image.release(), releaseKept);
    const std::uint64_t most = limit();
    if (bytes == 0 || bytes > most) return shared;
    std::lock_guard guard(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
        bytes_ -= found->second->bytes;
        entries_.erase(found->second);
        index_.erase(found);
    }
    entries_.push_front(Entry{key, shared, bytes});
    index_[key] = entries_.begin();
    bytes_ += bytes;
    while (bytes_ > most && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
    return shared;
}

void SteadyImages::clear() {
    std::lock_guard guard(mutex_);
    index_.clear();
    entries_.clear();
    bytes_ = 0;
}

std::size_t SteadyImages::keptCount() const {
    std::lock_guard guard(mutex_);
    return entries_.size();
}

std::uint64_t SteadyImages::keptBytes() const {
    std::lock_guard guard(mutex_);
    return bytes_;
}

std::uint64_t SteadyImages::limit() const {
    if (limit_ != 0) return limit_;
    if (const auto* cache = Cache::findImageCache()) return Cache::limitOfMegabytes(cache->cacheSize());
    return Cache::limitOfMegabytes(Cache::ImageCache::defaultCacheSize);
}

} // namespace Render
