// Placement matrices against a double-precision reference of the same products.
#include "render/placement.h"
#include "tests/render/render_doubles.h"

#include "media/render_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using namespace RenderTest;
using Reference = std::array<double, 16>;

// Row-major product for row vectors: element [i * 4 + j] is row i of a times column j of b, so a
// is applied before b. The result has to start at zero because the loop accumulates into it.
Reference multiply(const Reference& a, const Reference& b) {
    Reference r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

// With row vectors the offsets sit in the fourth row, elements 12 to 14, where a point's w of 1
// picks them up.
Reference translation(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
Reference scaling(double x, double y, double z) { return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}; }
double radians(double degrees) { return degrees * std::numbers::pi / 180; }
// Angles are in degrees. At 90 the second row becomes (0, 0, 1), so +Y turns to +Z; the signs of s
// fix this direction.
Reference rotX(double d) {
    const double s = std::sin(radians(d)), c = std::cos(radians(d));
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}
// The signs are mirrored against the other two axes: at 90 degrees +X turns to -Z.
Reference rotY(double d) {
    const double s = std::sin(radians(d)), c = std::cos(radians(d));
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}
Reference rotZ(double d) {
    const double s = std::sin(radians(d)), c = std::cos(radians(d));
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Order matters: the centre moves to the origin first, so that zoom and rotation act about it,
// then the turns go Z, Y, X, and the position is added last, unscaled and unrotated.
Reference local(const Effect::ObjectTransformContext& p) {
    Reference m = multiply(translation(-p.centerX, -p.centerY, -p.centerZ), scaling(p.zoomX, p.zoomY, p.zoomZ));
    m = multiply(multiply(multiply(m, rotZ(p.rotationZ)), rotY(p.rotationY)), rotX(p.rotationX));
    return multiply(m, translation(p.x, p.y, p.z));
}

// The view looks from 1024 in front of depth 0. The third row copies depth into w and the fourth
// sets z to 51.2, so clip depth is 51.2 / (z + 1024). The vanishing point is moved to the object's
// own position and back; at z = 0 the x terms reduce to 2 * x / w.
Reference screen(const Effect::ObjectTransformContext& p, double w, double h) {
    const Reference perspective = {2048 / w, 0, 0, 0, 0, -2048 / h, 0, 0, 0, 0, 0, 1, 0, 0, 51.2, 0};
    return multiply(multiply(translation(-p.x, -p.y, 1024), perspective), translation(2 * p.x / w, -2 * p.y / h, 0));
}

// The tolerance is 1e-5 absolute up to magnitude 1 and relative above it: an expected 200 allows
// 0.002, while an expected 0 still allows only 1e-5.
void expectNear(const Render::Matrix& actual, const Reference& expected, const char* name) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5 * std::max(1.0, std::abs(expected[i]))) << name << " [" << i << "]";
}

Render::Matrix asFloat(const Reference& m) {
    Render::Matrix r{};
    for (int i = 0; i < 16; ++i) r[i] = static_cast<float>(m[i]);
    return r;
}

// Aspect scales only the Y zoom: zoom 1.5 with aspect 0.5 gives zoomY 0.75. Target and controls
// keep their defaults, so a test that needs them sets them afterwards.
Effect::ObjectTransformContext placement(float x, float y, float z, float rx, float ry, float rz, float zoom,
                                         float cx = 0, float cy = 0, float cz = 0, float aspect = 1) {
    Effect::ObjectTransformContext p;
    p.x = x, p.y = y, p.z = z;
    p.rotationX = rx, p.rotationY = ry, p.rotationZ = rz;
    p.zoomX = zoom, p.zoomY = zoom * aspect, p.zoomZ = zoom;
    p.centerX = cx, p.centerY = cy, p.centerZ = cz;
    return p;
}

// The turns beyond 360 degrees check that large angles keep their precision: -3599 is the same
// rotation as 1 degree, and 1234.5 the same as 154.5.
TEST(Placement, LocalAndRotationMatricesMatchTheReference) {
    const struct {
        const char* name;
        Effect::ObjectTransformContext p;
    } cases[] = {
        {"identity", placement(0, 0, 0, 0, 0, 0, 1)},
        {"translated", placement(120, -45, 30, 0, 0, 0, 1)},
        {"every rotation", placement(10, 20, 30, 30, 45, 60, 1.5f, 5, -7, 2, 0.5f)},
        {"negative angles", placement(-300, 200, -100, -90, -135, -10, 0.25f, 16, 16, 0)},
        {"many turns", placement(0, 0, 0, 3600, -3599, 1234.5f, 2)},
    };
    for (const auto& c : cases) {
        expectNear(Render::getObjectLocalMatrix(c.p), local(c.p), c.name);
        // The rotation and scale matrix is given the full placement but must ignore position and
        // centre, so its reference is the local matrix with both zeroed.
        Effect::ObjectTransformContext unmoved = c.p;
        unmoved.x = unmoved.y = unmoved.z = 0;
        unmoved.centerX = unmoved.centerY = unmoved.centerZ = 0;
        expectNear(Render::getObjectRotationScaleMatrix(c.p), local(unmoved), c.name);
    }
}

TEST(Placement, ProductsApplyTheLeftMatrixFirst) {
    // Translate then scale: the translation is scaled too.
    const auto m = Render::multiply(Render::translationMatrix(1, 2, 3), Render::scalingMatrix(2, 2, 2));
    // The origin goes to (1, 2, 3) and then doubles. Applied the other way round it would end at
    // (1, 2, 3). Small whole numbers are exact in float, so plain equality holds.
    const auto p = Render::transformPoint({0, 0, 0, 1}, m);
    EXPECT_EQ(p, (Render::Vector4{2, 4, 6, 1}));
}

// The centre becomes the origin before scaling and rotation, which leave the origin in place, so
// only the final translation to (50, -20, 10) shows.
TEST(Placement, TheCentreLandsOnThePositionForAnyRotation) {
    for (float angle : {0.0f, 33.0f, 90.0f, 180.0f, -270.0f}) {
        const auto p = placement(50, -20, 10, angle, angle * 2, angle * 3, 1.3f, 8, 6, 4);
        const auto mapped =
            Render::transformPoint({p.centerX, p.centerY, p.centerZ, 1}, Render::getObjectLocalMatrix(p));
        EXPECT_NEAR(mapped[0], 50, 1e-4) << angle;
        EXPECT_NEAR(mapped[1], -20, 1e-4) << angle;
        EXPECT_NEAR(mapped[2], 10, 1e-4) << angle;
    }
}

TEST(Placement, ScreenMatrixMatchesTheReferenceAndKeepsPixelSize) {
    const auto p = placement(100, -60, 0, 0, 0, 0, 1);
    expectNear(Render::getScreenMatrix(p, 640, 480), screen(p, 640, 480), "screen");
    // Far from the centre the product still matches (no rounding left in the fourth row).
    const auto far = placement(12345, -9876, 500, 0, 0, 0, 1);
    // In the fourth row x is -12345 * 2048 / 1920 + 1024 * 2 * 12345 / 1920, that is -13168 +
    // 13168 = 0. Floats near 13168 are about 0.001 apart, so a float product that rounds there
    // would miss the 1e-5 allowed around zero.
    expectNear(Render::getScreenMatrix(far, 1920, 1080), screen(far, 1920, 1080), "far");

    // A point at depth 0 keeps its pixel size: one pixel to the right moves 2 / width in clip x.
    const auto m = Render::multiply(Render::getObjectLocalMatrix(p), Render::getScreenMatrix(p, 640, 480));
    // Divides by w, which is 1024 for a point at depth 0, to get the clip position that the frame
    // is measured in.
    const auto at = [&](float x, float y) {
        auto q = Render::transformPoint({x, y, 0, 1}, m);
        return std::array<double, 3>{q[0] / q[3], q[1] / q[3], q[2] / q[3]};
    };
    const auto centre = at(0, 0);
    EXPECT_NEAR(centre[0], 200.0 / 640, 1e-6); // x = 100 of a 640 wide frame
    EXPECT_NEAR(centre[1], 120.0 / 480,
                1e-6); // y = -60 (downwards) is up in clip space
    EXPECT_NEAR(centre[2], 51.2 / 1024, 1e-6);
    EXPECT_NEAR(at(1, 0)[0] - centre[0], 2.0 / 640, 1e-6);
    EXPECT_NEAR(at(0, 1)[1] - centre[1], -2.0 / 480, 1e-6);
    // Nearer points have larger clip depth.
    auto near = Render::transformPoint({0, 0, -100, 1}, m);
    // At depth -100 w is 924, so clip depth is 51.2 / 924, about 0.055, against 0.05 at depth 0.
    EXPECT_GT(near[2] / near[3], centre[2]);
}

// The turn sends the block's x into depth: x = 32 ends at z = -32 and x = -32 at z = 32. Their w
// differs, 992 against 1056, but the vanishing point lies on the object's own x, so perspective
// moves neither sideways and both stay at 200 / 640.
TEST(Placement, ARotationOfNinetyAboutYCollapsesToAVerticalLine) {
    const auto p = placement(100, -60, 0, 0, 90, 0, 1);
    const auto m = Render::multiply(Render::getObjectLocalMatrix(p), Render::getScreenMatrix(p, 640, 480));
    for (auto [x, y] : {std::pair{-32.0f, -24.0f}, {32.0f, -24.0f}, {32.0f, 24.0f}, {0.0f, 10.0f}}) {
        auto q = Render::transformPoint({x, y, 0, 1}, m);
        EXPECT_NEAR(q[0] / q[3], 200.0 / 640, 1e-5) << x << "," << y;
    }
}

TEST(Placement, ControlsChooseTheViewAndWorld) {
    useGpu();
    Media::RenderBuffer target;
    target.createTexture2D(64, 48);
    CallLog log;
    // Depth 20 is not zero on purpose: the camera and group matrix without controls has to take it
    // out again, which a depth of 0 would not show.
    const auto p = placement(10, 5, 20, 15, 25, 35, 1.2f, 3, 4, 5, 0.8f);

    auto group = groupControl("group", &log);
    const Reference groupWorld = multiply(rotZ(30), translation(7, 8, 9));
    // Built from another position than p, so that a result using the object's own view cannot pass
    // for the group's.
    const Reference groupView = screen(placement(1, 2, 0, 0, 0, 0, 1), 64, 48);
    group->world = asFloat(groupWorld);
    group->view = asFloat(groupView);
    auto groupObject = std::make_shared<Edit::Object>(nullptr);
    groupObject->effects.push_back(group);

    auto camera = std::make_shared<TestCameraControl>("camera", &log);
    const Reference cameraMatrix = multiply(rotX(20), screen(placement(0, 0, 0, 0, 0, 0, 1), 64, 48));
    camera->viewProjection = asFloat(cameraMatrix);
    auto cameraObject = std::make_shared<Edit::Object>(nullptr);
    cameraObject->effects.push_back(camera);

    // The group's world matrix follows the object's local one, with or without a camera. For the
    // view the camera wins over the group, and the group over the object's own screen matrix. The
    // last column leaves out the object's local placement.
    const struct {
        const char* name;
        bool withCamera, withGroup;
        Reference world, viewProjection, cameraGroup;
    } cases[] = {
        {"none", false, false, local(p), screen(p, 64, 48), multiply(translation(0, 0, -20), screen(p, 64, 48))},
        {"group", false, true, multiply(local(p), groupWorld), groupView, multiply(groupWorld, groupView)},
        {"camera", true, false, local(p), cameraMatrix, cameraMatrix},
        {"both", true, true, multiply(local(p), groupWorld), cameraMatrix, multiply(groupWorld, cameraMatrix)},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that a control set for one does not stay on for the next.
        // The target's 64 x 48 is the size used in the expected matrices.
        auto q = p;
        q.target = &target;
        if (c.withCamera) q.cameraControl = cameraObject;
        if (c.withGroup) q.groupControl = groupObject;
        expectNear(Render::getObjectWorldMatrix(q), c.world, c.name);
        expectNear(Render::getViewProjectionMatrix(q), c.viewProjection, c.name);
        expectNear(Render::getCameraGroupMatrix(q), c.cameraGroup, c.name);
    }
}

} // namespace
