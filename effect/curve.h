#pragma once
// Small stateless routines that shape the motion of animated values.
#include <array>

namespace Effect {

using Point3 = std::array<double, 3>;

// The parameter t at which the horizontal part of a cubic Bezier easing curve (from x0 to x1 with
// the control values c1 and c2) reaches x, by Newton steps to the tolerance (at most 64). An empty
// or reversed span gives 0.5. The result is not limited to [0, 1].
double solveCubicBezier(double x0, double c1, double c2, double x1, double x, double tolerance);

// The point at t on the segment from p1 (t = 0) to p2 (t = 1) of a smooth curve through the four
// points; t outside [0, 1] extrapolates. When p1 and p2 coincide the answer is p1.
Point3 interpolateSpline(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3);

// The control value next to the middle of three successive values.
double smoothThreePoints(double a, double b, double c);

// The one-dimensional cubic Bezier with the control values p0 to p3 at the parameter t.
double cubicBezier(double p0, double p1, double p2, double p3, double t);

} // namespace Effect
