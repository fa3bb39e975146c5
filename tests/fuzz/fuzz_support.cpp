#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

MemoryFile::MemoryFile(std::string_view bytes) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
    check(fd_ >= 0, "memfd_create succeeds");
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
        check(put > 0, "the memory file takes every byte");
        done += static_cast<std::size_t>(put);
    }
    // Opening this path gives a description of its own, reading from the first byte.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", property);
    std::abort();
}

} // namespace FuzzSupport
