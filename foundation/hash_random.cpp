/*
 * Keeps no state between calls: seed mixes two values into a start state, next turns one state
 * into the following one, and uniform maps a state to a float, so the caller holds and steps the
 * state.
 */
#include "foundation/hash_random.h"

#include <cmath>

namespace System::HashRandom {
namespace {

constexpr std::uint64_t K1 = 0x137bd137bd137bd1ULL;
constexpr std::uint64_t K2 = 0x37bd137bd137bd13ULL;
constexpr std::uint64_t K3 = 0x7bd137bd137bd137ULL;
constexpr std::uint64_t K4 = 0xbd137bd137bd137bULL;

} // namespace

std::uint64_t seed(std::uint64_t a, std::uint64_t b) {
    std::uint64_t v = a * 97553u + b * 135829u;
    v = ((v << 17) ^ v ^ K1) + b;
    v = ((v >> 19) ^ v ^ K2) + a;
    v = ((v << 41) ^ v ^ K3) + b;
    return ((v >> 47) ^ v ^ K4) + a;
}

std::uint64_t next(std::uint64_t h) {
    // Modulo 2^64 this equals h * 97554 + h % 135829.
    std::uint64_t v = h * 97555u - (h / 135829u) * 135829u;
    v = (v << 17) ^ v ^ K1;
    v = (v >> 19) ^ v ^ K2;
    v = (v << 41) ^ v ^ K3;
    return (v >> 47) ^ v ^ K4;
}

float uniform(std::uint64_t h) {
    // Single precision as stored; the product with 2^-32 is exact, so 2^32 gives exactly 1.
    return static_cast<float>(h % 4294967297ULL) * std::ldexp(1.0f, -32);
}

} // namespace System::HashRandom
