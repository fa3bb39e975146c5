#pragma once
// The process's resident memory as the system counts it (/proc/self/statm): what a user sees the
// program hold, heap left in the C library's free lists and mapped blocks included.
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace BenchSupport {

inline std::int64_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

} // namespace BenchSupport
