#pragma once
// The key of every media cache: a source name and an index (a frame, a block, or 0). Source names
// are a file path, a track-qualified file key (":" + track character + path) or "*" and a scene
// number. The hash is the 64-bit FNV-1a of the index's eight bytes (sign-extended, least
// significant first) combined by exclusive or with the FNV-1a of the name's bytes; it is never
// stored, so only its spread matters.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Cache {

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;

constexpr std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = fnvOffsetBasis;
    for (char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= fnvPrime;
    }
    return hash;
}

constexpr std::uint64_t fnv1a(std::int64_t value) {
    std::uint64_t hash = fnvOffsetBasis;
    const auto bits = static_cast<std::uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) {
        hash ^= (bits >> shift) & 0xFF;
        hash *= fnvPrime;
    }
    return hash;
}

struct CacheKey {
    std::string name; // UTF-8
    std::int32_t index = 0;

    bool operator==(const CacheKey&) const = default;
};

constexpr std::uint64_t hashCacheKey(std::string_view name, std::int32_t index) {
    return fnv1a(static_cast<std::int64_t>(index)) ^ fnv1a(name);
}

struct CacheKeyHash {
    std::size_t operator()(const CacheKey& key) const noexcept {
        return static_cast<std::size_t>(hashCacheKey(key.name, key.index));
    }
};

// The byte limit of a size in megabytes as the "Cache" group keeps it; nothing below 0.
constexpr std::uint64_t limitOfMegabytes(int megabytes) {
    return megabytes <= 0 ? 0 : static_cast<std::uint64_t>(megabytes) * 1048576;
}

// Stills and movie frames: (path or file key or scene name, frame; 0 for a still).
using ImageCacheKey = CacheKey;

} // namespace Cache

template <>
struct std::hash<Cache::CacheKey> : Cache::CacheKeyHash {};
