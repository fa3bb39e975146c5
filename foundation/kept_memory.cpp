/*
 * Hands out kept blocks and restocks them in the background. A take pops the block kept last and
 * reserves threads for the shortfall; each thread allocates and touches blocks outside the lock
 * until those kept and in progress reach the target. One mutex guards the list and the counters.
 */
#include "foundation/kept_memory.h"

#include <algorithm>
#include <thread>

namespace System {
namespace {

constexpr std::uint32_t pageBytes = 4096;

} // namespace

std::shared_ptr<KeptMemory> KeptMemory::create(std::size_t keptCount, std::size_t preparerCount) {
    return std::shared_ptr<KeptMemory>(new KeptMemory(keptCount, preparerCount));
}

KeptMemory::KeptMemory(std::size_t keptCount, std::size_t preparerCount)
    : keptCount_(keptCount), preparerCount_(preparerCount) {
    kept_.reserve(keptCount_);
}

AlignedBuffer KeptMemory::take(std::uint32_t bytes, std::size_t spares) {
    AlignedBuffer data;
    std::size_t start = 0;
    {
        std::lock_guard guard(mutex_);
        if (!kept_.empty()) {
            data = std::move(kept_.back());
            kept_.pop_back();
        }
        // The latest call sets the target. Threads are counted before they exist, so concurrent
        // takes stay within preparerCount_: with nothing kept or in progress, 3 spares and 2
        // allowed threads give start = 2.
        spares_ = std::min(spares, keptCount_);
        while (preparers_ + start < preparerCount_ && kept_.size() + making_ + start < spares_) ++start;
        preparers_ += start;
        started_ += start;
    }
    // Runs after the lock is released, because a failed start locks the mutex again.
    for (; start > 0; --start) startPreparing(bytes);
    return data;
}

void KeptMemory::give(AlignedBuffer data) {
    std::lock_guard guard(mutex_);
    if (data.data() && kept_.size() < keptCount_) kept_.push_back(std::move(data)); // reserved: no throw
}

std::size_t KeptMemory::keptNow() {
    std::lock_guard guard(mutex_);
    return kept_.size();
}

std::size_t KeptMemory::preparersStarted() {
    std::lock_guard guard(mutex_);
    return started_;
}

void KeptMemory::startPreparing(std::uint32_t bytes) {
    try {
        // The captured shared_ptr keeps this object alive until the detached thread ends.
        std::thread([memory = shared_from_this(), bytes] { memory->prepare(bytes); }).detach();
    } catch (...) {
        std::lock_guard guard(mutex_);
        --preparers_; // the taker's first writes fault the pages in
    }
}

// Fresh blocks with every page touched, until the spares are there.
void KeptMemory::prepare(std::uint32_t bytes) {
    for (;;) {
        {
            std::lock_guard guard(mutex_);
            // Counting blocks in progress stops two threads from both making the last spare.
            if (kept_.size() + making_ >= spares_) {
                --preparers_;
                return;
            }
            ++making_;
        }
        AlignedBuffer data;
        try {
            data.allocMemory(bytes);
        } catch (...) {
            std::lock_guard guard(mutex_);
            --making_;
            --preparers_;
            return;
        }
        // One write a page makes the pages real here rather than at the taker's first write.
        for (std::uint32_t offset = 0; offset < bytes; offset += pageBytes) data.data()[offset] = 0;
        std::lock_guard guard(mutex_);
        --making_;
        // Blocks given back during the allocation may have filled the list.
        if (kept_.size() < keptCount_) kept_.push_back(std::move(data));
    }
}

} // namespace System
