/*
 * Wraps eventfd and timerfd counters as pollable objects, and builds a bounded slot counter from a
 * mutex and a condition variable. An Event or Timer is signalled while its kernel counter is
 * non-zero, so resetting either one means reading that counter. The semaphore's fields are read
 * and changed only under its mutex; release and close wake the waiters, which then check the state
 * again.
 */
#include "foundation/sync.h"

#include "foundation/exception.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

namespace Sync {
namespace {

// Reads and returns the 8-byte counter of an eventfd or timerfd; 0 when nothing is pending.
std::uint64_t drainCounter(int fd) {
    std::uint64_t value = 0;
    while (::read(fd, &value, sizeof(value)) < 0) {
        // The descriptors are non-blocking, so an empty counter fails with EAGAIN and ends here as
        // 0 instead of blocking.
        if (errno != EINTR) return 0;
    }
    return value;
}

} // namespace

Event::Event() {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) throw System::buildLastErrorException("eventfd", "Sync::Event::Event");
}

Event::~Event() { ::close(fd_); }

void Event::set() {
    // A signalled counter stays readable; writing again only raises it.
    std::uint64_t one = 1;
    while (::write(fd_, &one, sizeof(one)) < 0 && errno == EINTR) {}
}

void Event::reset() { drainCounter(fd_); }

void Event::wait() {
    pollfd entry{fd_, POLLIN, 0};
    for (;;) {
        int result = ::poll(&entry, 1, -1);
        if (result > 0) return;
        if (result < 0 && errno != EINTR) throw System::buildLastErrorException("poll", "Sync::Event::wait");
    }
}

bool Event::isSet() const {
    pollfd entry{fd_, POLLIN, 0};
    while (::poll(&entry, 1, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return (entry.revents & POLLIN) != 0;
}

void Semaphore::setMax(std::int32_t n) {
    std::lock_guard lock(mutex_);
    // Only the first positive size counts: setMax(4) followed by setMax(8) leaves 4 slots.
    if (n <= 0 || max_ > 0) return;
    max_ = n;
    count_ = n;
}

bool Semaphore::exists() const {
    std::lock_guard lock(mutex_);
    return max_ > 0;
}

bool Semaphore::acquire() {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    if (max_ == 0) return true;
    ++waiters_;
    changed_.wait(lock, [this] { return closed_ || count_ > 0; });
    --waiters_;
    // Closing wins over a free slot, so a caller woken by both still gets false and takes nothing.
    if (closed_) return false;
    --count_;
    return true;
}

void Semaphore::release(std::int32_t count) {
    {
        std::lock_guard lock(mutex_);
        if (max_ == 0 || count <= 0) return;
        // With a maximum of 4 and 3 slots free, release(2) gives 4, not 5.
        count_ = std::min(max_, count_ + count);
    }
    // Several slots may have been freed at once, so every waiter is woken and those that find none
    // sleep again.
    changed_.notify_all();
}

void Semaphore::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

int Semaphore::waiters() const {
    std::lock_guard lock(mutex_);
    return waiters_;
}

Timer::Timer() {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd_ < 0) throw System::buildLastErrorException("timerfd_create", "Sync::Timer::Timer");
}

Timer::~Timer() { ::close(fd_); }

void Timer::setInterval(std::uint32_t ms) {
    itimerspec spec{};
    // The nanosecond field must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns.
    spec.it_interval.tv_sec = ms / 1000;
    spec.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    spec.it_value = spec.it_interval;
    // A zero value would disarm the timer; the shortest interval is one nanosecond instead.
    if (ms == 0) spec.it_value.tv_nsec = spec.it_interval.tv_nsec = 1;
    if (::timerfd_settime(fd_, 0, &spec, nullptr) < 0)
        throw System::buildLastErrorException("timerfd_settime", "Sync::Timer::setInterval");
}

void Timer::clear() {
    itimerspec spec{};
    if (::timerfd_settime(fd_, 0, &spec, nullptr) < 0)
        throw System::buildLastErrorException("timerfd_settime", "Sync::Timer::clear");
    // Drained after disarming, when no further expiry can make the descriptor readable again.
    drainCounter(fd_);
}

std::uint64_t Timer::takeExpirations() { return drainCounter(fd_); }

} // namespace Sync
