#pragma once
// Placement matrices: 4 x 4 floats in rows, applied to row vectors (a point (x, y, z, 1) maps to p
// x M, translation in the fourth row), so in a product A x B the matrix A applies first. Kept as
// plain arrays so that every layer can hand them on (vertex lists, constant buffers, anchors).
#include <array>

namespace Render {

using Matrix = std::array<float, 16>;
using Vector4 = std::array<float, 4>;

Matrix identityMatrix();
Matrix translationMatrix(float x, float y, float z);
Matrix scalingMatrix(float x, float y, float z);
// Right-handed rotations for row vectors; angles in degrees.
Matrix rotationXMatrix(float degrees);
Matrix rotationYMatrix(float degrees);
Matrix rotationZMatrix(float degrees);

Matrix multiply(const Matrix& a, const Matrix& b);
// p x M for the row vector p.
Vector4 transformPoint(const Vector4& point, const Matrix& matrix);

} // namespace Render
