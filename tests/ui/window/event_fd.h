#pragma once
// An eventfd for the handle tests: readable while its counter is non-zero; closed with the object.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace TestSupport {

struct EventFd {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    EventFd() = default;
    ~EventFd() { close(fd); }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;
    void signal() const {
        const std::uint64_t one = 1;
        ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    void reset() const {
        std::uint64_t value = 0;
        (void)!read(fd, &value, sizeof value);
    }
};

} // namespace TestSupport
