#pragma once
// The images of objects whose whole chain gives the same image on every frame (see
// effect/steady_image.h), kept by each video worker under the image cache's byte limit, least
// recently drawn first to go. A key names everything the image depends on, so an edit of any item
// or file makes a new key and the old image ages out unused.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "effect/effect_context.h"
namespace Effect {
class EffectBase;
}
namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media

namespace Render {

// The key of the context's object image when its source and every filter declare it steady and
// no item of theirs moves; none otherwise, and for objects that take filters from other objects,
// clip, draw offscreen or through a vertex list.
std::optional<std::string> steadyChainKey(Effect::EffectContext& context);
// The output of the context's object when none of its items moves, so that its placement stays
// from frame to frame; null otherwise.
Effect::EffectBase* steadyOutput(const Effect::EffectContext& context);

// The part of an object's context that its source and filters may change along with the image
// (a text sets the centre it turns about): kept with the image, so that a frame drawn from the
// kept image is placed as one whose chain ran. The frame's target and controls are not part of it.
struct ChainPlacement {
    Effect::ObjectTransformContext transform;
    std::array<int, 3> extra{};
    bool keepPlacement = false;
    bool keepPosition = false;

    static ChainPlacement of(const Effect::EffectContext& context);
    void applyTo(Effect::EffectContext& context) const;
    bool operator==(const ChainPlacement& other) const;
};

class SteadyImages {
public:
    // limitBytes 0: the image cache's limit at each keep (its default without an image cache).
    explicit SteadyImages(std::uint64_t limitBytes = 0) : limit_(limitBytes) {}
    SteadyImages(const SteadyImages&) = delete;
    SteadyImages& operator=(const SteadyImages&) = delete;

    // Object thread, under the GPU lock: the kept image of the key, or null. The context, as it
    // stands before the chain would run, takes what the chain did to it when the image was kept;
    // a context that stood otherwise then finds nothing.
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& key, Effect::EffectContext& context);
    // Keeps the image (freed under the GPU lock when the last holder lets go) with the placement
    // the context stood at before the chain ran and the one it ran to, and answers it shared; an
    // image beyond the limit is answered without being kept.
    std::shared_ptr<Media::ResourceBuffer> keep(const std::string& key, std::unique_ptr<Media::ResourceBuffer> image,
                                                const ChainPlacement& before, const Effect::EffectContext& after);
    // The same for the colours a flat draw samples from a kept image (see
    // Effect::OutputShaderEffect::drawObjectSampled), under a key that adds the draw's to the
    // chain's. Each slot (an object) keeps one set, which newer colours of another key replace:
    // an object whose phase or scale changes from frame to frame holds no more than its latest.
    std::shared_ptr<Media::RenderBuffer> findColours(const std::string& slot, const std::string& key);
    std::shared_ptr<Media::RenderBuffer> keepColours(const std::string& slot, const std::string& key,
                                                     std::unique_ptr<Media::RenderBuffer> colours);
    // The frame a section had after its leading steady draws, kept under a slot (its scene) with
    // the key of those draws, so that a later frame with the same leading draws starts as a copy
    // of it. The frame counts toward the limit like the images; an empty key when none is kept.
    struct Composite {
        std::string key;
        std::shared_ptr<Media::RenderBuffer> frame;
    };
    Composite findComposite(const std::string& slot);
    void keepComposite(const std::string& slot, std::string key, std::unique_ptr<Media::RenderBuffer> frame);
    // The kept frame of the slot, written again in place, now stands for these draws.
    void rekeyComposite(const std::string& slot, std::string key);
    // A new top-level frame begins (object thread): colours that no draw of the frame before took
    // go, so that the objects of a slideshow, each shown for a while and then gone, hold no kept
    // colours after they have left.
    void beginFrame();
    // Everything kept goes (any thread; not under the GPU lock).
    void clear();

    std::size_t keptCount() const; // images
    std::size_t keptColoursCount() const;
    std::size_t keptCompositeCount() const;
    std::uint64_t keptBytes() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<Media::ResourceBuffer> image;
        std::shared_ptr<Media::RenderBuffer> colours; // instead of the image
        std::uint64_t bytes = 0;
        ChainPlacement before;
        ChainPlacement after;
        std::shared_ptr<Media::RenderBuffer> composite; // instead of either, with its draws' key
        std::string compositeKey; // also the key of the colours, kept under their slot
        std::uint64_t frame = 0; // the frame whose draw last took the colours
    };
    std::uint64_t limit() const;
    void insert(Entry entry); // under the mutex

    mutable std::mutex mutex_; // taken inside the GPU lock, never around it
    std::list<Entry> entries_; // most recently drawn first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::uint64_t bytes_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t limit_;
};

} // namespace Render
