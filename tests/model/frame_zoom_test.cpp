/*
 * Checks zoom stepping with a table of cases: 12345 is no level, so one step either way gives 20
 * and two give 30, while 100 steps from 75 stop at 100000.
 */
#include "model/frame_zoom.h"

#include <gtest/gtest.h>

namespace {

TEST(StepFrameZoom, StepsAlongTheLevelsClampedAndFromBeforeTheFirstWhenOffThem) {
    struct Case {
        int zoom, steps, expected;
    };
    for (const Case c : {Case{12345, -1, 20}, Case{12345, 1, 20}, Case{12345, 2, 30}, Case{100000, 1, 100000},
                         Case{20, -1, 20}, Case{10000, 1, 15000}, Case{10000, -3, 4000}, Case{75, 100, 100000}})
        EXPECT_EQ(Component::stepFrameZoom(c.zoom, c.steps).get(), c.expected) << c.zoom << " " << c.steps;
}

} // namespace
