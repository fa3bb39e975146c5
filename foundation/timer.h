#pragma once
// Window-less periodic timers of the main thread. Each holder keeps one identifier (0 = not set);
// one process-wide table maps identifiers to callbacks, and the main loop runs them.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace System {

class Timer {
public:
    Timer() = default;
    // Clears the timer, so that no callback outlives its owner.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Starts the timer, or re-arms it with the new interval when it is set; the callback replaces
    // the previous one. The identifier stays the same across re-arming.
    void set(std::uint32_t intervalMs, std::function<void()> callback);
    // Stops the timer and forgets its callback; nothing when it is not set.
    void clear();
    std::uint32_t id() const { return id_; }

    // Timers set right now, in the whole process.
    static std::size_t activeCount();

private:
    std::uint32_t id_ = 0;
};

} // namespace System
