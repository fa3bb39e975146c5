#pragma once
// The one deterministic source of random numbers for effects: the same arguments give the same
// numbers in every run and on every machine. There is no generator object; each user derives a
// start state from values of its own and steps it. All arithmetic is unsigned 64-bit and wraps.
#include <cstdint>

namespace System::HashRandom {

// The start state for two arguments (a 32-bit value is sign-extended by the caller first).
std::uint64_t seed(std::uint64_t a, std::uint64_t b);
// The state that follows h.
std::uint64_t next(std::uint64_t h);
// A number from 0 to 1, both included (the modulus is 2^32 + 1).
float uniform(std::uint64_t h);

} // namespace System::HashRandom
