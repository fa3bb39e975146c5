#pragma once
// Textures of released images, kept for the next image of the same format and size. Filters make
// and drop frame-sized work images on every frame; a new texture costs the software rasteriser
// fresh pages and a full zeroing on the calling thread, a kept one costs a clear that the
// rasteriser folds into the next draw. What is kept is bounded in bytes (the least recently
// released goes first) and dropped once it has lain unused for a while or for a few rendered
// frames, or once takes of its shape have passed it over a few times: a render that needs fewer
// textures than it once did (textures made ahead for its first frames, a moment that had one more
// in flight) would otherwise keep the rest, a frame's memory each, for as long as it runs. The
// frames count where no take of the shape comes at all (frames composed on the processor take no
// texture) and the pool's own calls, which look at the idle age, are few.
//
// Small textures are not kept: they cost little to make, and a kept one that a queued draw still
// reads makes the next copy into it wait for that draw, where a new one would not.
//
// Used under the GPU lock (the service owns the pool and frees it before its context), except
// `arrive`, which any thread may call.
#include "media/dxgi_format.h"
#include "platform/gl/gl_object.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace Media {

class TexturePool {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t defaultBudget = std::size_t{256} << 20;
    static constexpr Clock::duration defaultIdleAge = std::chrono::seconds(10);
    static constexpr std::size_t minimumBytes = std::size_t{256} << 10;
    // Takes of a shape served by more recently released textures of it before an older one goes.
    static constexpr std::size_t passesBeforeFree = 16;
    // Rendered frames after its release before a texture no take has wanted goes.
    static constexpr std::size_t framesBeforeFree = 8;

    struct Shape {
        DxgiFormat format = DxgiFormat::Unknown;
        std::uint32_t width = 0; // texels
        std::uint32_t height = 0;
        bool operator==(const Shape&) const = default;
    };
    // A texture with the framebuffer made for it, if any (it stays attached while kept).
    struct Kept {
        Gl::Texture texture;
        Gl::Framebuffer framebuffer;
    };

    explicit TexturePool(std::size_t budget = defaultBudget, Clock::duration idleAge = defaultIdleAge)
        : budget_(budget), idleAge_(idleAge) {}
    TexturePool(const TexturePool&) = delete;
    TexturePool& operator=(const TexturePool&) = delete;

    // A kept texture of the shape (the most recently released), or an empty one when none is.
    // Its pixels are whatever its last image left. The older ones of the shape are passed over.
    Kept take(const Shape& shape, Clock::time_point now = Clock::now());
    // Keeps the texture; `bytes` is its storage. Beyond the budget the oldest kept textures are
    // freed; one larger than the budget or smaller than the minimum is freed at once.
    void give(const Shape& shape, std::size_t bytes, Kept kept, Clock::time_point now = Clock::now());
    // Frees what has lain unused longer than the idle age.
    void trim(Clock::time_point now = Clock::now());
    // Once a frame is rendered: frees what has lain unused for framesBeforeFree of them, and what
    // is past the idle age.
    void endFrame(Clock::time_point now = Clock::now());
    void clear();
    // From any thread: a texture made in a context that shares the pool's, whose making has
    // finished there. It is kept from the next take, give or trim on, as if given then, so that
    // textures made ahead on other threads are handed out without the GPU lock being waited for.
    void arrive(const Shape& shape, std::size_t bytes, Kept kept);

    std::size_t keptBytes() const { return keptBytes_; }
    std::size_t keptCount() const { return entries_.size(); }
    // Textures handed out again since the pool was made (not made anew).
    std::size_t reuseCount() const { return reuses_; }

private:
    struct Entry {
        Shape shape;
        std::size_t bytes = 0;
        Clock::time_point released;
        Kept kept;
        std::size_t passes = 0; // takes of its shape served by others since it was released
        std::size_t frames = 0; // frames rendered since it was released
    };
    void keep(Entry entry);
    void admitArrivals(Clock::time_point now);

    std::list<Entry> entries_; // the most recently released first
    std::mutex arrivalsMutex_;
    std::vector<Entry> arrivals_; // guarded by arrivalsMutex_
    std::atomic<bool> hasArrivals_ = false;
    std::size_t keptBytes_ = 0;
    std::size_t reuses_ = 0;
    std::size_t budget_;
    Clock::duration idleAge_;
};

} // namespace Media
