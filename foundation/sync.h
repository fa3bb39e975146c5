#pragma once
// Small synchronisation objects. Event and Timer are descriptors (eventfd, timerfd) so that the
// main loop can watch them next to its other sources; the semaphore bounds worker queues.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Sync {

// A manual-reset event: once set it stays signalled until reset.
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Waits without time limit until the event is signalled; does not reset it.
    void wait();
    bool isSet() const;
    // The descriptor is readable while the event is signalled.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A counting semaphore whose maximum is fixed once. Until setMax is called with a non-zero size
// it does not exist, and acquire lets everyone through. close() ends it for good: waiting and
// later callers return false at once (a stopped worker must not leave producers blocked).
class Semaphore {
public:
    // Creates the semaphore with count and maximum n; nothing when n is 0 or it already exists.
    void setMax(std::int32_t n);
    bool exists() const;
    // Waits without time limit for a free slot; false when the semaphore was closed.
    bool acquire();
    // Frees `count` slots, never above the maximum.
    void release(std::int32_t count = 1);
    void close();
    // Callers blocked in acquire right now (for owners that report on back-pressure, and tests).
    int waiters() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t max_ = 0;
    std::int32_t count_ = 0;
    int waiters_ = 0;
    bool closed_ = false;
};

// An automatic-reset periodic timer: reading its expirations resets it.
class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // First expiry after ms milliseconds, then every ms milliseconds.
    void setInterval(std::uint32_t ms);
    // Disarms the timer.
    void clear();
    // The expirations since the last call (0 when none), which also resets the descriptor.
    std::uint64_t takeExpirations();
    // The descriptor is readable while the timer has expired.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace Sync
