/*
 * Keeps content in files that are believed only when every check passes. A key is hashed to 128
 * bits: the first half names the file, and the whole stands in the header beside the hashes of
 * driver and content. Loading computes these again and takes a mismatch or a read error for a
 * miss; storing logs a failed write and goes on. An empty folder turns both off.
 */
#include "media/shader_disk_cache.h"

#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <pwd.h>
#include <unistd.h>

namespace Media {
namespace {

constexpr char magic[8] = {'L', 'M', '2', 'S', 'H', 'D', 'R', '1'};

using Hash = std::array<std::uint64_t, 2>;

// Two differently seeded 64-bit hashes with a final mix: 128 bits, so that two keys sharing a
// file name still tell each other apart by the hash inside.
std::uint64_t hash64(std::string_view bytes, std::uint64_t seed) {
    // File names and headers both rest on this result, so a change to any step makes the entries
    // already on disk miss.
    std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

Hash hash128(std::string_view bytes) { return {hash64(bytes, 0), hash64(bytes, 0x9e3779b97f4a7c15ull)}; }

// Written and read as raw memory, in the machine's own byte order. The fields fill 64 bytes
// without padding (8 + 16 + 16 + 8 + 16). A new layout needs a new magic, so that older files are
// turned away.
struct Header {
    char magic[8];
    Hash driver;
    Hash key;
    std::uint64_t size;
    Hash checksum;
};

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, and the next choice gets its turn.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string homeFolder() {
    if (auto home = environmentValue("HOME")) return *home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

} // namespace

ShaderDiskCache::ShaderDiskCache(std::string folder, std::string kind, std::string driver)
    : folder_(std::move(folder)), kind_(std::move(kind)), driver_(std::move(driver)) {}

std::string ShaderDiskCache::pathOf(std::string_view key) const {
    // The driver is not part of the name, so entries of the same kind and key for two drivers
    // replace each other in one file.
    return System::format("%s/%s-%016llx.bin", folder_, kind_, static_cast<unsigned long long>(hash128(key)[0]));
}

std::optional<std::string> ShaderDiskCache::find(std::string_view key) const {
    if (folder_.empty()) return std::nullopt;
    std::string bytes;
    try {
        if (!System::File::readAll(pathOf(key), bytes)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Header header{};
    // Must come before the copy, which would read past the end of a shorter file.
    if (bytes.size() < sizeof(header)) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof(header));
    std::string_view content = std::string_view(bytes).substr(sizeof(header));
    if (std::memcmp(header.magic, magic, sizeof(magic)) != 0 || header.driver != hash128(driver_) ||
        header.key != hash128(key) || header.size != content.size() || header.checksum != hash128(content))
        return std::nullopt;
    return std::string(content);
}

void ShaderDiskCache::store(std::string_view key, std::string_view content) const {
    if (folder_.empty()) return;
    Header header{};
    std::memcpy(header.magic, magic, sizeof(magic));
    header.driver = hash128(driver_);
    header.key = hash128(key);
    header.size = content.size();
    header.checksum = hash128(content);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
    bytes.append(content);
    try {
        System::File::createDirectory(folder_);
        System::File::writeAtomically(pathOf(key), bytes);
    } catch (const std::exception& error) {
        System::Log::warn("Media::ShaderDiskCache::store", "shader cache entry not written: %s", error.what());
    }
}

std::string ShaderDiskCache::defaultFolder() {
    std::string base;
    if (auto own = environmentValue("LUMORA2_CACHE")) {
        // Returned without the "/shaders" suffix, since find and store take only an empty folder
        // as switched off.
        if (*own == "off") return {};
        base = *own;
    } else if (auto data = environmentValue("LUMORA2_DATA")) {
        base = *data + "/cache";
    } else if (auto xdg = environmentValue("XDG_CACHE_HOME"); xdg && xdg->starts_with('/')) {
        base = *xdg + "/lumora2";
    } else {
        base = homeFolder() + "/.cache/lumora2";
    }
    return base + "/shaders";
}

} // namespace Media
