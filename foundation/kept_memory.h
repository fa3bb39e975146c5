#pragma once
// Frame-sized blocks kept between uses, with fresh ones made ready ahead on threads of their own.
// A fresh block costs the kernel's (and, in a virtual machine, the host's) work on every page
// at its first write, more than the conversion that fills it; made ahead, that work runs beside
// the decoding or converting that will need the block.
#include "foundation/aligned_buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace System {

class KeptMemory : public std::enable_shared_from_this<KeptMemory> {
public:
    // At most `keptCount` blocks are kept (those given back and those made ahead), made ahead by at
    // most `preparerCount` threads at once.
    static std::shared_ptr<KeptMemory> create(std::size_t keptCount, std::size_t preparerCount);

    // A kept block when there is one (its size as it was: the caller sizes it), else an empty
    // one. Then has fresh blocks of `bytes` made ready until `spares` are kept.
    AlignedBuffer take(std::uint32_t bytes, std::size_t spares);
    // Keeps the block for a later take, unless enough are kept; any thread.
    void give(AlignedBuffer data);

    // The blocks kept now (tests).
    std::size_t keptNow();
    // The threads started so far to make fresh blocks ahead (tests, measurements).
    std::size_t preparersStarted();

private:
    KeptMemory(std::size_t keptCount, std::size_t preparerCount);
    void startPreparing(std::uint32_t bytes);
    void prepare(std::uint32_t bytes);

    const std::size_t keptCount_;
    const std::size_t preparerCount_;
    std::mutex mutex_;
    std::vector<AlignedBuffer> kept_;
    std::size_t spares_ = 0; // blocks to have ready
    std::size_t preparers_ = 0; // threads making blocks
    std::size_t making_ = 0; // blocks those threads are making now
    std::size_t started_ = 0; // threads started to make blocks, ever
};

} // namespace System
