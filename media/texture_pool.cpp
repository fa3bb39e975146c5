/*
 * Keeps textures of released images in one list, newest release first, and hands them out again by
 * shape. Textures come in through give, or from other threads through a locked side list that the
 * next take, give or trim empties into the main one. An entry leaves by being taken, or by budget,
 * age, passes or frames, and keptBytes_ is lowered with it.
 */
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
    // The rest of the shape lies behind it, released earlier.
    for (auto entry = entries_.erase(found); entry != entries_.end();) {
        // Only entries behind the one taken count a pass, so the sixteenth such take frees a
        // surplus texture.
        if (entry->shape == shape && ++entry->passes >= passesBeforeFree) {
            keptBytes_ -= entry->bytes;
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
    ++reuses_;
    return kept;
}

void TexturePool::give(const Shape& shape, std::size_t bytes, Kept kept, Clock::time_point now) {
    // Earlier arrivals go in first, so the list stays ordered by release time, which trim relies
    // on.
    admitArrivals(now);
    keep(Entry{shape, bytes, now, std::move(kept)});
    trim(now);
}

void TexturePool::keep(Entry entry) {
    if (!entry.kept.texture || entry.bytes > budget_ || entry.bytes < minimumBytes) return; // freed with the entry
    keptBytes_ += entry.bytes;
    entries_.push_front(std::move(entry));
    // The new entry alone fits the budget, so this loop stops before reaching it.
    while (keptBytes_ > budget_) {
        keptBytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

void TexturePool::arrive(const Shape& shape, std::size_t bytes, Kept kept) {
    std::lock_guard lock(arrivalsMutex_);
    arrivals_.push_back(Entry{shape, bytes, {}, std::move(kept)});
    hasArrivals_ = true;
}

void TexturePool::admitArrivals(Clock::time_point now) {
    if (!hasArrivals_.load(std::memory_order_acquire)) return;
    std::vector<Entry> arrived;
    {
        std::lock_guard lock(arrivalsMutex_);
        // Swapped out so that keep, which may free textures, runs without holding up arriving
        // threads.
        arrived.swap(arrivals_);
        hasArrivals_ = false;
    }
    for (Entry& entry : arrived) {
        entry.released = now;
        keep(std::move(entry));
    }
}

void TexturePool::clear() {
    {
        std::lock_guard lock(arrivalsMutex_);
        arrivals_.clear();
        hasArrivals_ = false;
    }
    entries_.clear();
    keptBytes_ = 0;
}

void TexturePool::endFrame(Clock::time_point now) {
    trim(now);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        // Giving a texture back makes a new entry, so its count restarts at zero.
        if (++entry->frames >= framesBeforeFree) {
            keptBytes_ -= entry->bytes;
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
}

void TexturePool::trim(Clock::time_point now) {
    admitArrivals(now);
    while (!entries_.empty() && now - entries_.back().released > idleAge_) {
        keptBytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

} // namespace Media
