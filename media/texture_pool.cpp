#include "media/texture_pool.h"

#include <algorithm>
#include <utility>

namespace Media {

TexturePool::Kept TexturePool::take(const Shape& shape, Clock::time_point now) {
    trim(now);
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.shape == shape; });
    if (found == entries_.end()) return {};
    Kept kept = std::move(found->kept);
    keptBytes_ -= found->bytes;
    entries_.erase(found);
    ++reuses_;
    return kept;
}

void TexturePool::give(const Shape& shape, std::size_t bytes, Kept kept, Clock::time_point now) {
    if (!kept.texture || bytes > budget_ || bytes < minimumBytes) return; // freed here, with the last owner
    entries_.push_front(Entry{shape, bytes, now, std::move(kept)});
    keptBytes_ += bytes;
    while (keptBytes_ > budget_) {
        keptBytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
    trim(now);
}

void TexturePool::trim(Clock::time_point now) {
    while (!entries_.empty() && now - entries_.back().released > idleAge_) {
        keptBytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

} // namespace Media
