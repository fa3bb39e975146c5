#pragma once
// The named work images of one render request, so that a later object of the same frame can reuse
// them (script buffers stored as "cache:<name>", masks named "*<name>"). Bounded by the sum of the
// images' pixel counts; the least recently used images leave first. A cache belongs to one request
// and is used only on that request's object thread, so it has no lock.
#include "effect/image_services.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace Media {
class ResourceBuffer;
}

namespace Render {

class ResourceCache : public Effect::TemporaryImages {
public:
    // limit: the "TemporaryImageCacheSize" value, in pixels; 0 or below keeps nothing.
    explicit ResourceCache(std::int64_t limit);
    ~ResourceCache() override;
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // The image stored under the name, which becomes the most recently used; empty when absent.
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& name) override;
    // Stores the image under the name (replacing an entry of that name) as the most recently used,
    // charged `size` pixels, then trims. An image larger than the limit does not stay.
    void insert(const std::string& name, std::shared_ptr<Media::ResourceBuffer> image, std::int64_t size);
    // Drops least recently used images until the total fits the limit.
    void trim();

    std::int64_t getLimit() const { return limit_; }
    std::int64_t getTotal() const { return total_; }
    std::size_t getCount() const { return entries_.size(); }

private:
    struct Entry {
        std::int64_t size;
        std::shared_ptr<Media::ResourceBuffer> image;
        std::string name;
    };
    using EntryList = std::list<Entry>; // most recently used first

    EntryList entries_;
    std::unordered_map<std::string, EntryList::iterator> index_;
    std::int64_t limit_;
    std::int64_t total_ = 0;
};

} // namespace Render
