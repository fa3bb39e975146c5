#pragma once
// The rounding of item values and of the pixel counts effects derive from them.
#include <climits>
#include <cmath>

namespace Effect {

// Nearest 32-bit integer, halves away from zero; 0 for NaN, infinities and out-of-range results.
inline int roundToInt(double value) {
    if (!std::isfinite(value)) return 0;
    const double rounded = std::round(value); // halves away from zero
    if (rounded < static_cast<double>(INT_MIN) || rounded > static_cast<double>(INT_MAX)) return 0;
    return static_cast<int>(rounded);
}

} // namespace Effect
