#include "foundation/large_pages.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include <malloc.h>
#include <unistd.h>

namespace System {

namespace {

constexpr std::string_view tunableName = "glibc.malloc.hugetlb";

// The kernel gives large pages to memory that asks for them unless they are switched off.
bool systemGivesLargePages() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(file, modes)) return false;
    return modes.find("[never]") == std::string::npos;
}

constexpr bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

std::optional<std::string> largePageTunables(const char* current) {
    const std::string_view text = current ? current : "";
    // Tunables are name=value pairs separated by colons.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        const std::string_view pair = text.substr(start, end - start);
        if (pair.substr(0, pair.find('=')) == tunableName) return std::nullopt;
        start = end + 1;
    }
    std::string result(text);
    if (!result.empty()) result += ':';
    result += tunableName;
    result += "=1";
    return result;
}

void startWithLargePages(char** argv) {
#if defined(__GLIBC__)
    // Heap blocks from 4 MiB on (a frame-sized texture of the software renderer, say) are mapped
    // on their own, whatever was freed before: the C library otherwise raises this bound to the
    // largest block freed, so that once a frame-sized texture was let go every later one came
    // from the heaps, whose memory stays with the process when the block is freed again.
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    // Fixing that bound also fixes the free end a heap keeps at 128 KiB, so that a block below it
    // taken and freed for every frame (a movie packet's buffers, several hundred KiB) had its
    // pages given back and faulted in anew, zeroed, each time. The heaps keep free ends up to the
    // same 4 MiB, as the library's own bounds would have grown to.
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
    if constexpr (sanitized()) return;
    const auto tunables = largePageTunables(std::getenv("GLIBC_TUNABLES"));
    if (!tunables || !systemGivesLargePages()) return;
    // The program file by its own name, not /proc/self/exe, so that the process keeps its name.
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return;
    path[length] = '\0';
    if (::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
    ::execv(path, argv);
    // Still here: this start goes on with small pages, and the value set stops a second attempt
    // in programs it starts.
#else
    (void)argv;
#endif
}

void releaseFreeHeap() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace System
