#include "render/matrix.h"

#include "effect/effect_matrix.h"

#include <cmath>
#include <numbers>

namespace Render {
namespace {

constexpr float degreeToRadian = 0.017453292f;

// Sine and cosine in single precision after reducing the angle to [-pi, pi], so that large angles
// (rotation items reach +-3600 degrees) keep their precision.
struct SineCosine {
    float sine, cosine;
};

SineCosine sineCosine(float degrees) {
    float radians = std::remainder(degrees * degreeToRadian, 2.0f * std::numbers::pi_v<float>);
    return {std::sin(radians), std::cos(radians)};
}

} // namespace

Matrix identityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix translationMatrix(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

Matrix scalingMatrix(float x, float y, float z) { return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}; }

Matrix rotationXMatrix(float degrees) {
    const auto [s, c] = sineCosine(degrees);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Matrix rotationYMatrix(float degrees) {
    const auto [s, c] = sineCosine(degrees);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

Matrix rotationZMatrix(float degrees) {
    const auto [s, c] = sineCosine(degrees);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The effect framework's product: the two layers share one layout (see effect_matrix.h).
Matrix multiply(const Matrix& a, const Matrix& b) { return Effect::multiply(a, b); }

Vector4 transformPoint(const Vector4& point, const Matrix& matrix) {
    Vector4 result{};
    for (int column = 0; column < 4; ++column) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += point[k] * matrix[k * 4 + column];
        result[column] = sum;
    }
    return result;
}

} // namespace Render
