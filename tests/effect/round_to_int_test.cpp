/*
 * Checks Effect::roundToInt against a table of doubles: halves, ordinary fractions, values that
 * are not finite, and values on both sides of the int limits.
 */
#include "effect/round_to_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

struct RoundCase {
    double value;
    int expected;
};

TEST(RoundToIntTest, HalvesGoAwayFromZeroAndWhatNoIntHoldsIsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 2147483647.4 still rounds down to INT_MAX, while 2147483647.5 would round to 2147483648.
    const RoundCase cases[] = {
        {0.0, 0},
        {0.49, 0},
        {0.5, 1},
        {-0.5, -1},
        {2.5, 3},
        {-2.5, -3},
        {1.4999, 1},
        {nan, 0},
        {infinity, 0},
        {-infinity, 0},
        {2147483647.4, INT_MAX},
        {-2147483648.4, INT_MIN},
        {2147483647.5, 0},
        {-2147483648.5, 0},
        {1e300, 0},
    };
    for (const RoundCase& c : cases) EXPECT_EQ(Effect::roundToInt(c.value), c.expected) << c.value;
}

} // namespace
