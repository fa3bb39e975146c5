/*
 * Implements the matrix and vector operations as plain loops over flat arrays, with the element of
 * a row and column at row * 4 + column. Results are returned by value, except that invert reports
 * success and writes to the caller's matrix.
 */
#include "effect/effect_matrix.h"

#include <cmath>
#include <utility>

namespace Effect {
namespace {

Vector3 normalized(const Vector3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Only an exact zero length is caught; the zero vector then passes through lookAtRotation as
    // zero columns.
    if (length == 0) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

Matrix4 identityMatrix4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 result{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + column];
            result[row * 4 + column] = sum;
        }
    return result;
}

Matrix4 transpose(const Matrix4& m) {
    Matrix4 result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) result[column * 4 + row] = m[row * 4 + column];
    return result;
}

bool invert(const Matrix4& m, Matrix4& inverse) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 8; ++column)
            a[row][column] = column < 4 ? m[row * 4 + column] : (column - 4 == row ? 1.0 : 0.0);
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::abs(a[row][column]) > std::abs(a[pivot][column])) pivot = row;
        // The limit is absolute, so the identity scaled by 1e-13 is refused although it has an
        // inverse.
        if (std::abs(a[pivot][column]) < 1e-12) return false;
        std::swap(a[pivot], a[column]);
        const double scale = 1.0 / a[column][column];
        for (double& value : a[column]) value *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            // Saved first, because the loop below overwrites this element when k reaches column.
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k) a[row][k] -= factor * a[column][k];
        }
    }
    // Written only after the last pivot has passed; as m was copied into a, both arguments may be
    // the same matrix.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) inverse[row * 4 + column] = static_cast<float>(a[row][column + 4]);
    return true;
}

Vector4 transformPoint(float x, float y, float z, float w, const Matrix4& m) {
    Vector4 v;
    for (int c = 0; c < 4; ++c) v[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + w * m[12 + c];
    return v;
}

Matrix3 lookAtRotation(const Vector3& direction, const Vector3& up) {
    const Vector3 z = normalized(direction);
    const Vector3 x = normalized(cross(up, z));
    // z and x are perpendicular unit vectors, so y needs no normalising.
    const Vector3 y = cross(z, x);
    return {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
}

} // namespace Effect
