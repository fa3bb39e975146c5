#pragma once
// The images of objects whose whole chain gives the same image on every frame (see
// effect/steady_image.h), kept by each video worker under the image cache's byte limit, least
// recently drawn first to go. A key names everything the image depends on, so an edit of any item
// or file makes a new key and the old image ages out unused.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Effect {
struct EffectContext;
}
namespace Media {
class ResourceBuffer;
}

namespace Render {

// The key of the context's object image when its source and every filter declare it steady and
// no item of theirs moves; none otherwise, and for objects that take filters from other objects,
// clip, draw offscreen or through a vertex list.
std::optional<std::string> steadyChainKey(Effect::EffectContext& context);

class SteadyImages {
public:
    // limitBytes 0: the image cache's limit at each keep (its default without an image cache).
    explicit SteadyImages(std::uint64_t limitBytes = 0) : limit_(limitBytes) {}
    SteadyImages(const SteadyImages&) = delete;
    SteadyImages& operator=(const SteadyImages&) = delete;

    // Object thread, under the GPU lock: the kept image of the key, or null.
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& key);
    // Keeps the image (freed under the GPU lock when the last holder lets go) and answers it
    // shared; an image beyond the limit is answered without being kept.
    std::shared_ptr<Media::ResourceBuffer> keep(const std::string& key, std::unique_ptr<Media::ResourceBuffer> image);
    void clear();

    std::size_t keptCount() const;
    std::uint64_t keptBytes() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<Media::ResourceBuffer> image;
        std::uint64_t bytes = 0;
    };
    std::uint64_t limit() const;

    mutable std::mutex mutex_; // taken inside the GPU lock, never around it
    std::list<Entry> entries_; // most recently drawn first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::uint64_t bytes_ = 0;
    std::uint64_t limit_;
};

} // namespace Render
