#pragma once
// The matrix operations of the effect framework. Matrices are 4 x 4 floats in rows, applied to row
// vectors: a point (x, y, z, w) maps to x * row0 + y * row1 + z * row2 + w * row3, translation
// lives in the fourth row, and in a product A x B the matrix A applies first. The render engine's
// matrices have the same layout, so they pass between the two unchanged.
#include <array>

namespace Effect {

using Matrix4 = std::array<float, 16>;
using Vector4 = std::array<float, 4>;
using Vector3 = std::array<float, 3>;
using Matrix3 = std::array<float, 9>; // rows

Matrix4 identityMatrix4();
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
Matrix4 transpose(const Matrix4& m);
// The inverse; false (and the output untouched) for a matrix without one.
bool invert(const Matrix4& m, Matrix4& inverse);
// x * row0 + y * row1 + z * row2 + w * row3.
Vector4 transformPoint(float x, float y, float z, float w, const Matrix4& m);

// The rotation of a view looking along the direction: its columns are the view's axes x, y and z
// in world coordinates (z the normalised direction, x the normalised cross product of the up
// vector and z, y the cross product of z and x), so it turns world directions into the view's.
// A direction or cross product of zero length gives zeros instead of dividing by it.
Matrix3 lookAtRotation(const Vector3& direction, const Vector3& up);

} // namespace Effect
