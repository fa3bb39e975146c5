/*
 * Checks three numeric helpers against worked values: a solver that finds the parameter at which a
 * cubic Bezier reaches a given x, a spline through four points, and a smoother over three values.
 * The tests share no state, so they can run in any order.
 */
#include "effect/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Effect;

// An x outside the span clamps to 0 or 1, and a span that is empty or reversed answers 0.5.
TEST(SolveCubicBezier, Table) {
    struct Case {
        double x0, c1, c2, x1, x, t;
    };
    const Case cases[] = {
        {0, 0.25, 0.75, 1, 0.5, 0.5}, // symmetric: the start value already solves it
        {0, 0.25, 0.75, 1, -3, 0}, // at or below x0
        {0, 0.25, 0.75, 1, 0, 0},           {0, 0.25, 0.75, 1, 1, 1}, // at or above x1
        {0, 0.25, 0.75, 1, 7, 1},           {2, 0.3, 0.9, 2, 1, 0.5}, // empty span
        {5, 0.3, 0.9, 1, 3, 0.5}, // reversed span
        {0, 1.0 / 3, 2.0 / 3, 1, 0.3, 0.3}, // straight line: t = x
        {10, 10, 20, 20, 15, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(solveCubicBezier(c.x0, c.c1, c.c2, c.x1, c.x, 0.000001), c.t, 1e-9)
            << c.x0 << " " << c.c1 << " " << c.c2 << " " << c.x1 << " " << c.x;
    }
}

// This curve has no handy exact answer, so t is put back into the polynomial; the first term is
// missing because x0 is 0. The strict bounds rule out a clamped end.
TEST(SolveCubicBezier, SolvesAnEasingCurve) {
    const double t = solveCubicBezier(0, 0.42, 1.0, 1, 0.3, 0.000001);
    const double s = 1 - t;
    const double x = 3 * 0.42 * t * s * s + 3 * 1.0 * s * t * t + t * t * t;
    EXPECT_NEAR(x, 0.3, 1e-6);
    EXPECT_GT(t, 0.0);
    EXPECT_LT(t, 1.0);
}

// The curve runs from p1 to p2. Evenly spaced points still give 1.296875 rather than 1.25 at t =
// 0.25, as a cubic with slope 1.5 at both ends does.
TEST(InterpolateSpline, Table) {
    struct Case {
        double t;
        Point3 p0, p1, p2, p3;
        Point3 result;
    };
    const Case cases[] = {
        {0.5, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1.5, 0, 0}},
        {0.25, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1.296875, 0, 0}},
        {0.0, {0, 0, 0}, {1, 5, 2}, {4, -1, 3}, {3, 3, 3}, {1, 5, 2}},
        {1.0, {0, 0, 0}, {1, 5, 2}, {4, -1, 3}, {3, 3, 3}, {4, -1, 3}},
        {0.7, {9, 9, 9}, {1, 2, 3}, {1, 2, 3}, {7, 7, 7}, {1, 2, 3}}, // p1 = p2
    };
    for (const auto& c : cases) {
        Point3 got = interpolateSpline(c.t, c.p0, c.p1, c.p2, c.p3);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(got[k], c.result[k]) << c.t << " axis " << k;
    }
}

TEST(InterpolateSpline, NotANumberDistanceGivesTheFirstPoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Point3 got = interpolateSpline(0.5, {0, 0, 0}, {1, 1, 1}, {nan, 0, 0}, {3, 0, 0});
    EXPECT_EQ(got, (Point3{1, 1, 1}));
}

TEST(InterpolateSpline, EndPointsAreExact) {
    const Point3 p0{0.1, 0.7, -3}, p1{0.3, 1.9, 2.2}, p2{7.7, -0.4, 1.1}, p3{2, 2, 2};
    EXPECT_EQ(interpolateSpline(0, p0, p1, p2, p3), p1);
    EXPECT_EQ(interpolateSpline(1, p0, p1, p2, p3), p2);
}

// The first row's 0.41 is 0.5² + 0.4², and 1.22 adds 0.9². The second and fourth rows keep the
// middle value, where that formula would give about 10.267 and 0 / 0.
TEST(SmoothThreePoints, Table) {
    struct Case {
        double a, b, c, result;
    };
    const Case cases[] = {
        {0, 0.5, 0.9, 0.5 + 0.5 * 0.41 * 0.9 / 1.22},
        {10, 10.2, 10.4, 10.2},
        {0, 10, 20, 10 + 0.5 * 200.0 * 20 / 600.0},
        {5, 5, 5, 5},
    };
    for (const auto& c : cases) EXPECT_NEAR(smoothThreePoints(c.a, c.b, c.c), c.result, 1e-12) << c.a << " " << c.b;
}

} // namespace
