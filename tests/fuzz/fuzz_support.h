#pragma once
// Small pieces the fuzz targets share: readers that take a path get the fuzz bytes through a
// memory file, and properties that must hold for every input stop the run like a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace FuzzSupport {

// The bytes in an anonymous memory file, reachable by path while the object lives; no disk is
// touched, so millions of runs cost nothing but memory.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// Aborts with the message when the property does not hold; the fuzzer keeps the input.
void check(bool holds, const char* property);

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace FuzzSupport
