/*
 * Evaluates cubic curves on numbers and 3D points without keeping state, and inverts a Bezier's x
 * coordinate into the parameter t that cubicBezier takes.
 */
#include "effect/curve.h"

#include <algorithm>
#include <cmath>

namespace Effect {
namespace {

double distance(const Point3& a, const Point3& b) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

double solveCubicBezier(double x0, double c1, double c2, double x1, double x, double tolerance) {
    const double span = x1 - x0;
    // Negated so that a NaN span also returns here, as an empty or reversed one does.
    if (!(span > 0)) return 0.5;
    const double u = std::clamp((x - x0) / span, 0.0, 1.0);
    // Control values held within 0..1 keep x from running backwards along t, so one t answers each
    // u.
    const double p1 = std::clamp((c1 - x0) / span, 0.0, 1.0);
    const double p2 = std::clamp((c2 - x0) / span, 0.0, 1.0);
    double t = u;
    for (int step = 0; step < 64; ++step) {
        const double s = 1 - t;
        const double f = 3 * p1 * t * s * s + (3 * p2 * s + t) * t * t - u;
        if (std::fabs(f) < tolerance) break;
        const double d = (9 * t * t - 12 * t + 3) * p1 + (6 * t - 9 * t * t) * p2 + 3 * t * t;
        // A flat tangent would make the Newton step divide by zero.
        if (d == 0) break;
        t -= f / d;
    }
    return t;
}

Point3 interpolateSpline(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3) {
    const double d01 = distance(p1, p0), d12 = distance(p2, p1), d23 = distance(p3, p2);
    // Coincident p1 and p2 leave no segment; past this test both divisors below are positive.
    if (!(d12 > 0)) return p1;
    const double s = 1 - t;
    const double w1 = s * s * s, w2 = 3 * s * s * t, w3 = 3 * s * t * t, w4 = t * t * t;
    Point3 result{};
    for (int k = 0; k < 3; ++k) {
        const double c1 = p1[k] + (d01 * (p2[k] - p1[k]) + d12 * (p1[k] - p0[k])) / (2 * (d12 + d01));
        const double c2 = p2[k] - (d12 * (p3[k] - p2[k]) + d23 * (p2[k] - p1[k])) / (2 * (d23 + d12));
        result[k] = w1 * p1[k] + w2 * c1 + w3 * c2 + w4 * p2[k];
    }
    return result;
}

double smoothThreePoints(double a, double b, double c) {
    const double d = (b - c) * (b - c) + (a - b) * (a - b);
    const double e = d + (c - a) * (c - a);
    if (e < 1) return b;
    // Example: a = 0, b = 0, c = 10 gives d = 100, e = 200 and 2.5.
    return b + 0.5 * d * (c - a) / e;
}

double cubicBezier(double p0, double p1, double p2, double p3, double t) {
    double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * t * u * u * p1 + 3.0 * t * t * u * p2 + t * t * t * p3;
}

} // namespace Effect
