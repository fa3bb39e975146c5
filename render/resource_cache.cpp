/*
 * Pairs a list in order of use with a hash index of iterators into it, so lookup, replacement and
 * eviction need no scan. Lookups move an entry to the front, and insertions charge the running
 * total and then trim from the back. List, index and total must change together.
 */
#include "render/resource_cache.h"

#include "media/resource_buffer.h"

#include <algorithm>

namespace Render {

ResourceCache::ResourceCache(std::int64_t limit) : index_(8), limit_(limit) { index_.max_load_factor(1.0f); }

ResourceCache::~ResourceCache() = default;

std::shared_ptr<Media::ResourceBuffer> ResourceCache::find(const std::string& name) {
    const auto found = index_.find(name);
    if (found == index_.end()) return nullptr;
    // Splicing moves the node without invalidating its iterator, so the index needs no update.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->image;
}

void ResourceCache::insert(const std::string& name, std::shared_ptr<Media::ResourceBuffer> image, std::int64_t size) {
    if (const auto found = index_.find(name); found != index_.end()) {
        total_ -= found->second->size;
        entries_.erase(found->second);
        index_.erase(found);
    }
    // A negative charge would let the total fall and the cache grow without bound.
    const std::int64_t charge = size > 0 ? size : 0;
    entries_.push_front({charge, std::move(image), name});
    index_.emplace(name, entries_.begin());
    total_ += charge;
    trim();
}

std::shared_ptr<Media::ResourceBuffer> ResourceCache::getOrCreate(const std::string& name, std::uint32_t width,
                                                                  std::uint32_t height) {
    width = std::min(width, Media::ResourceBuffer::maxSide);
    height = std::min(height, Media::ResourceBuffer::maxSide);
    std::shared_ptr<Media::ResourceBuffer> image = find(name);
    if (!image || image->width != width || image->height != height)
        image = std::make_shared<Media::ResourceBuffer>(width, height);
    // A reused image replaces its own entry while the local handle keeps it alive; the caller gets
    // it even when trimming drops it at once.
    insert(name, image, std::int64_t{width} * height);
    return image;
}

void ResourceCache::trim() {
    // With no room at all even images of no pixels are dropped.
    while ((total_ > limit_ || limit_ <= 0) && !entries_.empty()) {
        const Entry& last = entries_.back();
        total_ -= last.size;
        // last refers into the list, so its name has to be read before the node is popped.
        index_.erase(last.name);
        entries_.pop_back();
    }
}

} // namespace Render
