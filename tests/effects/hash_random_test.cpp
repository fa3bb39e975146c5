/*
 * Checks a 64-bit generator in which seed folds two arguments into a state, next steps that state,
 * and uniform maps a state to a float from 0 to 1, both ends included. The caller carries the
 * state from call to call, so equal arguments give equal sequences.
 */
#include "effects/hash_random.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;

// Reference states worked out by hand from the generator's definition (64-bit wrapping).
TEST(HashRandom, SeedAndNextFollowTheirDefinition) {
    EXPECT_EQ(HashRandom::seed(1, 2), 0x03f3244476b7445fULL);
    EXPECT_EQ(HashRandom::next(HashRandom::seed(1, 2)), 0x022310a62f54d9cfULL);
    // Seeding with two zeros gives the same state as stepping from 0.
    EXPECT_EQ(HashRandom::seed(0, 0), 0xe6664c4f32c445c6ULL);
    EXPECT_EQ(HashRandom::next(0), 0xe6664c4f32c445c6ULL);
    // A negative 32-bit argument is sign-extended by the caller.
    EXPECT_EQ(HashRandom::seed(static_cast<std::uint64_t>(std::int64_t{-1}), 5), 0x93b6025e8d7e4643ULL);
    EXPECT_FLOAT_EQ(HashRandom::uniform(HashRandom::next(HashRandom::seed(1, 2))), 0.17654092609882355f);
}

TEST(HashRandom, UniformReachesBothEndsThroughItsModulus) {
    constexpr std::uint64_t modulus = 4294967297ULL;
    for (std::uint64_t k : {0ULL, 1ULL, 2ULL, 12345ULL, 4294967295ULL}) {
        EXPECT_EQ(HashRandom::uniform(k * modulus), 0.0f) << k;
        // For k = 4294967295 the product is 2^64 - 1 and the sum wraps to 4294967295; as a float
        // fraction of 2^32 that still rounds to 1.
        EXPECT_EQ(HashRandom::uniform(k * modulus + 4294967296ULL), 1.0f) << k;
    }
    EXPECT_EQ(HashRandom::uniform(2147483648ULL), 0.5f);
}

TEST(HashRandom, TheSameArgumentsGiveTheSameSequence) {
    auto sequence = [](std::uint64_t a, std::uint64_t b) {
        std::vector<float> values;
        auto state = HashRandom::seed(a, b);
        for (int i = 0; i < 8; ++i) {
            state = HashRandom::next(state);
            values.push_back(HashRandom::uniform(state));
        }
        return values;
    };
    EXPECT_EQ(sequence(7, 99), sequence(7, 99));
    EXPECT_NE(sequence(7, 99), sequence(8, 99));
    for (float value : sequence(3, 4)) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

} // namespace
