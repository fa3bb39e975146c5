#include "effect/effect_matrix.h"

#include "effect/placement_services.h"
#include "tests/effect/fake_placement.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;

void expectMatrix(const Matrix4& got, const Matrix4& expected, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << what << " element " << i;
}

TEST(EffectMatrix, PointsAreRowVectors) {
    const Matrix4 m{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // x * row0 + y * row1 + z * row2 + w * row3.
    EXPECT_EQ(transformPoint(1, 0, 0, 0, m), (Vector4{1, 2, 3, 4}));
    EXPECT_EQ(transformPoint(0, 0, 0, 1, m), (Vector4{13, 14, 15, 16}));
    EXPECT_EQ(transformPoint(1, 1, 1, 1, m), (Vector4{28, 32, 36, 40}));
    // In A x B, A applies first: a translation after a scale moves by the unscaled amount.
    const auto scaleThenMove =
        multiply(Matrix4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, PlacementTest::translation(10, 0, 0));
    EXPECT_EQ(transformPoint(1, 0, 0, 1, scaleThenMove), (Vector4{12, 0, 0, 1}));
}

TEST(EffectMatrix, InverseAndTranspose) {
    const Matrix4 m = multiply(PlacementTest::rotationY(30), PlacementTest::translation(5, -3, 2));
    Matrix4 inverse;
    ASSERT_TRUE(invert(m, inverse));
    expectMatrix(multiply(m, inverse), identityMatrix4(), "m x m^-1");
    EXPECT_FALSE(invert(Matrix4{}, inverse)); // a zoom of 0 has none
    EXPECT_EQ(transpose(Matrix4{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
              (Matrix4{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
}

TEST(EffectMatrix, LookAtRotation) {
    struct Case {
        const char* what;
        Vector3 direction, up;
        Matrix3 expected;
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, 1}, {0, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"not normalised", {0, 0, 5}, {0, 3, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Looking along +x: the view's z is world x, its x world -z.
        {"to the side", {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {"zero direction", {0, 0, 0}, {0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"up along the direction", {0, 1, 0}, {0, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Matrix3 got = lookAtRotation(c.direction, c.up);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6f) << c.what << " element " << i;
    }
}

TEST(EffectMatrix, TransformToScreenIsWorldTimesViewProjection) {
    PlacementTest::FakePlacement placement;
    ObjectTransformContext at;
    at.x = 10;
    at.rotationZ = 90;
    // A camera whose view-projection only doubles.
    PlacementTest::controls().cameraDirection = Vector3{0, 0, 1};
    PlacementTest::controls().cameraViewProjection = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const Matrix4 screen = at.transformToScreen(*placement.services());
    // (1, 0, 0) turns to (0, 1, 0), moves to (10, 1, 0), doubles to (20, 2, 0).
    const auto p = transformPoint(1, 0, 0, 1, screen);
    EXPECT_NEAR(p[0], 20, 1e-5f);
    EXPECT_NEAR(p[1], 2, 1e-5f);
    EXPECT_NEAR(p[3], 1, 1e-6f);
}

} // namespace
