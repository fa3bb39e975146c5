/*
 * Decides whether an object's effect chain can be drawn from a kept result, and stores such
 * results in one list shared by three kinds of entry: chain images, sampled colours and section
 * composites. A chain key is built first; a lookup under it either restores the placement the
 * chain left behind or finds nothing, in which case the chain's new image can be handed over for
 * keeping. All kinds share one index, one byte total and one order of use, guarded by one mutex,
 * so storing one kind can push out another. Colours also carry a frame stamp that ends them early.
 */
#include "render/steady_images.h"

#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/steady_image.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/cache_key.h"
#include "render/cache/cache_service.h"
#include "render/cache/image_cache.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace Render {
namespace {

// Each part with its length first, so that no two lists of parts make the same key.
void append(std::string& key, std::string_view part) {
    // The parts "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc"; without the
    // lengths both would be "abc".
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

// Only number items can move; a null item or one of another type counts as still.
bool itemMoves(const Effect::EffectItem* item) {
    const auto* number = dynamic_cast<const Effect::EffectItemNumber*>(item);
    return number && !number->usesNoMove();
}

// The last holder frees the texture under the GPU lock; with the GPU gone its context went too,
// and nothing is left to free.
template <typename Image>
void releaseKept(Image* image) {
    if (!Media::Direct3DService::exists()) return;
    auto gpu = Media::Direct3DService::get().lock();
    delete image;
}

// The width is widened first so that the product is computed in 64 bits: 1920x1080 gives
// 16,588,800 bytes.
std::uint64_t imageBytes(const Media::ResourceBuffer& image) {
    return std::uint64_t{image.width} * image.height * 8; // four 16-bit channels
}

std::uint64_t imageBytes(const Media::RenderBuffer& colours) {
    return std::uint64_t{colours.width} * colours.height * 16; // four 32-bit channels
}

} // namespace

// Collects the scene size, then for each effect that counts its name, its own key and its item
// values. Anything that cannot vouch for itself ends the attempt with no key, which costs only a
// normal run of the chain, whereas a key that missed a dependency would show an outdated image.
std::optional<std::string> steadyChainKey(Effect::EffectContext& context) {
    const auto& object = context.object;
    if (!object || !context.scene || context.offscreen || context.vertexList || object->clipping) return std::nullopt;
    // Filters of following filter objects and of group controls come with their own objects.
    if (!context.objectList || context.objectList->size() != 1 || context.objectList->front() != object)
        return std::nullopt;
    std::string key;
    append(key, std::to_string(context.scene->width) + "x" + std::to_string(context.scene->height));
    // The first effect that is not null is taken as the source, even when disabled; the skip below
    // applies only to those after it.
    bool head = true;
    for (const auto& effect : object->effects) {
        if (!effect) continue;
        // The source always runs; of the rest only the video filters change the image.
        if (!head && (effect->disable || !effect->isVideoFilter())) continue;
        head = false;
        auto* steady = dynamic_cast<Effect::SteadyImage*>(effect.get());
        if (!steady) return std::nullopt;
        const auto own = steady->steadyImageKey(context);
        if (!own) return std::nullopt;
        append(key, effect->name ? effect->name : "");
        append(key, *own);
        for (const auto* item : effect->items) {
            if (itemMoves(item)) return std::nullopt;
            // A value an item cannot name (a font this machine lacks) is not kept; the chain
            // runs and reports it as it draws.
            try {
                append(key, item ? item->toString() : std::string());
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    // Still set when the object has no effects at all, so there is no source whose image could be
    // kept.
    if (head) return std::nullopt;
    return key;
}

// Clears the target and both controls in the copy, so that a kept entry holds no reference to
// things belonging to the frame it was made in.
ChainPlacement ChainPlacement::of(const Effect::EffectContext& context) {
    ChainPlacement placement;
    placement.transform = context.transform;
    placement.transform.target = nullptr;
    placement.transform.cameraControl.reset();
    placement.transform.groupControl.reset();
    placement.extra = context.extra;
    placement.keepPlacement = context.keepPlacement;
    placement.keepPosition = context.keepPosition;
    return placement;
}

void ChainPlacement::applyTo(Effect::EffectContext& context) const {
    // The whole transform is overwritten below, so the current frame's target and controls are set
    // aside first and put back afterwards.
    auto* target = context.transform.target;
    auto camera = std::move(context.transform.cameraControl);
    auto group = std::move(context.transform.groupControl);
    context.transform = transform;
    context.transform.target = target;
    context.transform.cameraControl = std::move(camera);
    context.transform.groupControl = std::move(group);
    context.extra = extra;
    context.keepPlacement = keepPlacement;
    context.keepPosition = keepPosition;
}

// Compares exactly, without tolerance, since a chain may read any of these values. A field added
// to the placement that a chain can read must be added here too, or an image made under another
// value would be accepted.
bool ChainPlacement::operator==(const ChainPlacement& other) const {
    const auto& a = transform;
    const auto& b = other.transform;
    return a.x == b.x && a.y == b.y && a.z == b.z && a.rotationX == b.rotationX && a.rotationY == b.rotationY &&
           a.rotationZ == b.rotationZ && a.zoomX == b.zoomX && a.zoomY == b.zoomY && a.zoomZ == b.zoomZ &&
           a.centerX == b.centerX && a.centerY == b.centerY && a.centerZ == b.centerZ && a.alpha == b.alpha &&
           a.gloss == b.gloss && a.blendMode == b.blendMode && a.sampler == b.sampler &&
           a.hideBackFace == b.hideBackFace && a.orientation == b.orientation && extra == other.extra &&
           keepPlacement == other.keepPlacement && keepPosition == other.keepPosition;
}

// The first output effect decides alone: if one of its items moves the answer is null, and later
// outputs are not tried.
Effect::EffectBase* steadyOutput(const Effect::EffectContext& context) {
    if (!context.object) return nullptr;
    for (const auto& effect : context.object->effects) {
        if (!effect || effect->role != Effect::EffectRole::Output) continue;
        const auto& items = effect->items;
        return std::none_of(items.begin(), items.end(), itemMoves) ? effect.get() : nullptr;
    }
    return nullptr;
}

std::shared_ptr<Media::ResourceBuffer> SteadyImages::find(const std::string& key, Effect::EffectContext& context) {
    std::lock_guard guard(mutex_);
    const auto found = index_.find(key);
    // The placement is compared before anything is applied to the context, so a miss leaves the
    // context untouched and the chain can still run from it. The entry is not removed on a
    // mismatch; a later keep under the same key replaces it.
    if (found == index_.end() || !found->second->image || !(found->second->before == ChainPlacement::of(context)))
        return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    found->second->after.applyTo(context);
    return found->second->image;
}

std::shared_ptr<Media::ResourceBuffer> SteadyImages::keep(const std::string& key,
                                                          std::unique_ptr<Media::ResourceBuffer> image,
                                                          const ChainPlacement& before,
                                                          const Effect::EffectContext& after) {
    if (!image) return nullptr;
    const std::uint64_t bytes = imageBytes(*image);
    // The shared handle with its own deleter is made before the size check, so an image that is
    // too large to keep is also freed under the GPU lock.
    std::shared_ptr<Media::ResourceBuffer> shared(image.release(), releaseKept<Media::ResourceBuffer>);
    if (bytes == 0 || bytes > limit()) return shared;
    std::lock_guard guard(mutex_);
    insert(Entry{key, shared, nullptr, bytes, before, ChainPlacement::of(after), nullptr, {}});
    return shared;
}

namespace {
// Slots live in the same index as the images' keys, which start with a length.
std::string coloursIndexKey(const std::string& slot) { return "colours:" + slot; }
} // namespace

std::shared_ptr<Media::RenderBuffer> SteadyImages::findColours(const std::string& slot, const std::string& key) {
    std::lock_guard guard(mutex_);
    const auto found = index_.find(coloursIndexKey(slot));
    // For colours, compositeKey holds the key of the draw they were made for. A mismatch leaves
    // the old set in place until keepColours replaces it or it is dropped.
    if (found == index_.end() || found->second->compositeKey != key) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    // The stamp marks the colours as used in the current frame, which is what beginFrame checks.
    found->second->frame = frame_;
    return found->second->colours;
}

std::shared_ptr<Media::RenderBuffer> SteadyImages::keepColours(const std::string& slot, const std::string& key,
                                                               std::unique_ptr<Media::RenderBuffer> colours) {
    if (!colours) return nullptr;
    const std::uint64_t bytes = imageBytes(*colours);
    std::shared_ptr<Media::RenderBuffer> shared(colours.release(), releaseKept<Media::RenderBuffer>);
    std::lock_guard guard(mutex_);
    // The slot's older colours go whether or not these fit.
    if (const auto found = index_.find(coloursIndexKey(slot)); found != index_.end()) {
        bytes_ -= found->second->bytes;
        entries_.erase(found->second);
        index_.erase(found);
    }
    if (bytes == 0 || bytes > limit()) return shared;
    insert(Entry{coloursIndexKey(slot), nullptr, shared, bytes, {}, {}, nullptr, key, frame_});
    return shared;
}

namespace {
// Slots live in the same index as the images' keys, which start with a length.
std::string compositeIndexKey(const std::string& slot) { return "composite:" + slot; }
} // namespace

// Hands back the stored key without judging it; the caller has to compare it with its own leading
// draws before using the frame.
SteadyImages::Composite SteadyImages::findComposite(const std::string& slot) {
    std::lock_guard guard(mutex_);
    const auto found = index_.find(compositeIndexKey(slot));
    if (found == index_.end()) return {};
    entries_.splice(entries_.begin(), entries_, found->second);
    return {found->second->compositeKey, found->second->composite};
}

void SteadyImages::keepComposite(const std::string& slot, std::string key, std::unique_ptr<Media::RenderBuffer> frame) {
    if (!frame) return;
    const std::uint64_t bytes = std::uint64_t{frame->width} * frame->height * 8; // four 16-bit channels
    // Declared before the guard, so on the early return below the mutex is released first and the
    // frame is freed after it.
    std::shared_ptr<Media::RenderBuffer> shared(frame.release(), releaseKept<Media::RenderBuffer>);
    std::lock_guard guard(mutex_);
    if (bytes == 0 || bytes > limit()) return;
    insert(Entry{compositeIndexKey(slot), nullptr, nullptr, bytes, {}, {}, std::move(shared), std::move(key)});
}

// Changes only the key: the byte count and the place in the order of use stay, so the rewritten
// frame must have its old size. Without an entry for the slot nothing happens.
void SteadyImages::rekeyComposite(const std::string& slot, std::string key) {
    std::lock_guard guard(mutex_);
    if (const auto found = index_.find(compositeIndexKey(slot)); found != index_.end())
        found->second->compositeKey = std::move(key);
}

// Replaces an entry of the same key, then evicts from the back until the total fits. With a limit
// of 100, an older entry of 30, a newer one of 60 and a new one of 40, the total reaches 130;
// dropping the 30 brings it to 100, which is allowed, and the loop stops.
void SteadyImages::insert(Entry entry) {
    if (const auto found = index_.find(entry.key); found != index_.end()) {
        bytes_ -= found->second->bytes;
        entries_.erase(found->second);
        index_.erase(found);
    }
    bytes_ += entry.bytes;
    entries_.push_front(std::move(entry));
    // The entry has been moved from by now, so the key is read back from the list node.
    index_[entries_.front().key] = entries_.begin();
    const std::uint64_t most = limit();
    while (bytes_ > most && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
}

void SteadyImages::beginFrame() {
    std::list<Entry> dropped;
    {
        std::lock_guard guard(mutex_);
        // Colours drawn in the frame just ended carry the old counter value. If it was 5, the
        // counter becomes 6, colours stamped 5 stay and those stamped 4 go. Images and composites
        // have no colours and are passed over.
        const std::uint64_t previous = frame_++;
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            if (!entry->colours || entry->frame >= previous) {
                ++entry;
                continue;
            }
            bytes_ -= entry->bytes;
            index_.erase(entry->key);
            // Taken before the splice, because afterwards the iterator belongs to the other list
            // and would no longer lead on through this one.
            auto next = std::next(entry);
            dropped.splice(dropped.end(), entries_, entry);
            entry = next;
        }
    }
    // The colours go after the mutex: letting them go takes the GPU lock, never taken inside it.
}

void SteadyImages::clear() {
    std::list<Entry> dropped;
    {
        std::lock_guard guard(mutex_);
        // The index holds iterators into the list, so it is emptied along with it, before the
        // nodes are destroyed.
        index_.clear();
        dropped.swap(entries_);
        bytes_ = 0;
    }
    // The images go after the mutex: letting one go takes the GPU lock, never taken inside it.
}

// One list holds all three kinds, so an entry's kind is told by which of its pointers is set.
std::size_t SteadyImages::keptCount() const {
    std::lock_guard guard(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.image != nullptr; }));
}

std::size_t SteadyImages::keptColoursCount() const {
    std::lock_guard guard(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.colours != nullptr; }));
}

std::size_t SteadyImages::keptCompositeCount() const {
    std::lock_guard guard(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.composite != nullptr; }));
}

std::uint64_t SteadyImages::keptBytes() const {
    std::lock_guard guard(mutex_);
    return bytes_;
}

// A nonzero limit from the constructor wins. Otherwise the cache size is looked up on each call,
// so a changed setting takes effect at the next insertion; a lower one evicts nothing until then.
std::uint64_t SteadyImages::limit() const {
    if (limit_ != 0) return limit_;
    if (const auto* cache = Cache::findImageCache()) return Cache::limitOfMegabytes(cache->cacheSize());
    return Cache::limitOfMegabytes(Cache::ImageCache::defaultCacheSize);
}

} // namespace Render
