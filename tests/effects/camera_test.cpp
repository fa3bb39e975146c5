// The camera control's geometry, its drags and the camera lights and options.
#include "effects/camera_control.h"
#include "effects/camera_effects.h"
#include "tests/effect/fake_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Effect;

// Where a world point lands on a width x height frame, in pixels from the top-left corner.
std::array<float, 2> pixelOf(const Vector4& point, const Matrix4& viewProjection, int width, int height) {
    // Dividing by w gives -1 to 1 across the frame, which is shifted and scaled to pixels: 0 on a
    // width of 1920 gives 960. The y term is subtracted because pixel rows count downwards.
    const Vector4 clip = transformPoint(point[0], point[1], point[2], 1, viewProjection);
    return {(clip[0] / clip[3] + 1) * width * 0.5f, (1 - clip[1] / clip[3]) * height * 0.5f};
}

Matrix4 viewProjectionOf(const CameraParam& state, int width, int height) {
    // The view comes first and the projection second; swapping the factors gives another matrix.
    // The projection takes its distance from the state, independently of where the eye stands.
    return multiply(cameraViewMatrix(state), cameraProjectionMatrix(state.distance, width, height));
}

TEST(CameraGeometry, TheDefaultCameraKeepsObjectsAtTheirPixelPositionAndSize) {
    const auto matrix = viewProjectionOf(CameraParam{}, 1920, 1080);
    // The origin is the frame centre and y grows downwards: (100, -50) lands on pixel (1060, 490).
    for (const auto& [x, y] : std::vector<std::array<float, 2>>{{0, 0}, {100, -50}, {-960, 540}, {300, 200}}) {
        const auto pixel = pixelOf({x, y, 0, 1}, matrix, 1920, 1080);
        EXPECT_NEAR(pixel[0], x + 960, 1e-3) << x << "," << y;
        EXPECT_NEAR(pixel[1], y + 540, 1e-3) << x << "," << y;
    }
    // Depth after the division: d / (20 z), 1 at the near plane.
    const Vector4 clip = transformPoint(0, 0, 0, 1, matrix);
    EXPECT_NEAR(clip[2] / clip[3], 1024.0f / 20 / 1024, 1e-6);
}

TEST(CameraGeometry, TheFieldOfViewSetsTheViewingDistance) {
    // Half the height over the tangent of half the angle: 540 / tan(30°) = 935.3075. An angle of
    // zero or less has no such distance and falls back to 1024.
    EXPECT_NEAR(cameraViewingDistance(60, 1080), 935.3075, 1e-3);
    EXPECT_EQ(cameraViewingDistance(0, 1080), 1024.0f);
    EXPECT_EQ(cameraViewingDistance(-5, 1080), 1024.0f);

    CameraParam state;
    state.distance = cameraViewingDistance(60, 1080);
    const auto matrix = viewProjectionOf(state, 1920, 1080);
    const auto left = pixelOf({-50, 0, 0, 1}, matrix, 1920, 1080);
    const auto right = pixelOf({50, 0, 0, 1}, matrix, 1920, 1080);
    // Only the projection distance changes while the eye stays 1024 away, so 100 units shrink to
    // 100 * 935.3075 / 1024 = 91.3 pixels.
    EXPECT_NEAR(right[0] - left[0], 91.3, 0.05);
}

TEST(CameraGeometry, AnEyeOnItsTargetLooksAlongZAndTiltTurnsTheImage) {
    CameraParam state;
    state.eye = {10, 20, 30, 1};
    state.target = {10, 20, 30, 1};
    // An eye on its target gives a direction of length zero, which cannot be normalised. The
    // target is therefore moved one unit along z, from 30 to 31.
    EXPECT_EQ(separatedTarget(state), (Vector4{10, 20, 31, 1}));
    // A point straight ahead lands in the centre.
    const auto ahead = pixelOf({10, 20, 500, 1}, viewProjectionOf(state, 640, 480), 640, 480);
    EXPECT_NEAR(ahead[0], 320, 1e-3);
    EXPECT_NEAR(ahead[1], 240, 1e-3);

    CameraParam tilted;
    tilted.tilt = 90;
    const auto pixel = pixelOf({100, 0, 0, 1}, viewProjectionOf(tilted, 1000, 1000), 1000, 1000);
    // Turned a quarter about the viewing axis, the point leaves the horizontal line.
    EXPECT_NEAR(pixel[0], 500, 1e-2);
    // The absolute value accepts a turn either way; the distance of 100 pixels from the centre is
    // what must survive.
    EXPECT_NEAR(std::abs(pixel[1] - 500), 100, 1e-2);
}

TEST(CameraGeometry, CornerRaysPointFromTheFrameCornersToTheEye) {
    const auto rays = cameraCornerRays(CameraParam{}, 1920, 1080);
    // The length of the line from a frame corner on the plane z = 0 to the eye at z = -1024, about
    // 1503.9, which makes the expected rays unit vectors. Their order is top left, top right,
    // bottom right, bottom left; the top left corner (-960, -540, 0) gives (960, 540, -1024) / n.
    const float n = std::sqrt(960.0f * 960 + 540.0f * 540 + 1024.0f * 1024);
    const std::array<Vector3, 4> expected{{{960 / n, 540 / n, -1024 / n},
                                           {-960 / n, 540 / n, -1024 / n},
                                           {-960 / n, -540 / n, -1024 / n},
                                           {960 / n, -540 / n, -1024 / n}}};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(rays[i][k], expected[i][k], 1e-5) << i << "," << k;
}

TEST(CameraGeometry, TheFreeViewTextRoundTripsThroughTheSceneLayout) {
    CameraParam state;
    state.eye = {1, 2, 3, 1};
    state.target = {4, 5, 6, 1};
    state.tilt = 7;
    state.distance = 800;
    std::array<float, 14> view{};
    state.toView(view);
    const auto back = CameraParam::fromView(view);
    EXPECT_EQ(back.eye, state.eye);
    EXPECT_EQ(back.target, state.target);
    // The up vector was not set above, so this checks that its default survives the trip too.
    EXPECT_EQ(back.up, state.up);
    EXPECT_EQ(back.tilt, 7);
    EXPECT_EQ(back.distance, 800);
}

TEST(CameraOrbit, PixelsTurnTheCameraAndThePitchStaysOffTheVerticalAxis) {
    CameraDragState state;
    state.pitch = 1.5f;
    orbitCamera(state, 100, 0);
    // 100 pixels turn the yaw by 100 * pi / 1000, so 1000 pixels make half a turn.
    EXPECT_NEAR(state.yaw, 0.314159, 1e-5);
    orbitCamera(state, 0, -100000);
    // The pitch is held between 0.001 and pi - 0.001. At 0 or pi the viewing direction would be
    // parallel to the vertical axis and the camera would have no defined sideways direction.
    EXPECT_FLOAT_EQ(state.pitch, 0.001f);
    orbitCamera(state, 0, 100000);
    EXPECT_FLOAT_EQ(state.pitch, 3.1405928f);

    // The eye at the angles keeps its length around the target point.
    state.pitch = 3.14159265f / 2;
    state.yaw = 0;
    state.length = 1024;
    state.targetPoint = {0, 0, 0, 1};
    const auto eye = orbitEye(state);
    EXPECT_NEAR(eye[0], 0, 1e-3);
    EXPECT_NEAR(eye[1], 0, 1e-3);
    // A pitch of pi / 2 is level, and yaw 0 puts the eye on the positive z side of the target.
    EXPECT_NEAR(eye[2], 1024, 1e-3);
}

class CameraDrag : public ::testing::Test {
protected:
    PlacementTest::FakePlacement placement;
    CameraControl camera;

    // Builds a right-button drag of the whole object. The drag state travels inside the event,
    // packed into its matrix and vectors, so a test sets the starting orbit here and not through
    // the camera's items.
    Anchor::AnchorEvent event(const CameraDragState& state, int dx, int dy) {
        Anchor::AnchorEvent e;
        e.facts.placement = placement.services();
        e.type = Anchor::EventType::RightDrag;
        e.index = Anchor::wholeObjectIndex;
        e.stepX = dx;
        e.stepY = dy;
        state.store(e.dragMatrix, e.dragVectors);
        return e;
    }
    // A level orbit with the eye at (0, 0, -1024) looking at the origin, the same place as the
    // default camera. Tests change single fields of the returned copy.
    static CameraDragState orbit() {
        CameraDragState state;
        state.pitch = 3.14159265f / 2;
        state.yaw = 3.14159265f;
        state.length = 1024;
        state.targetPoint = {0, 0, 0, 1};
        return state;
    }
};

TEST_F(CameraDrag, AnOrbitDragWritesTheNewEyeIntoThePositionItems) {
    // A step of zero pixels still writes the items, so the result shows the conversion from angles
    // to position alone.
    auto e = event(orbit(), 0, 0);
    ASSERT_TRUE(camera.anchorEvent(e));
    // Yaw pi: the eye behind the target, where the default camera stands.
    EXPECT_NEAR(camera.x.getPointValue(0), 0, 0.01);
    EXPECT_NEAR(camera.z.getPointValue(0), -1024, 0.01);
}

TEST_F(CameraDrag, ACtrlDragDolliesNoCloserThanFourUnits) {
    // 1000 pixels upwards would carry the eye past its target, so the length stops at 4. The
    // shortened length is also stored back in the event.
    auto e = event(orbit(), 0, -1000);
    e.ctrl = true;
    camera.anchorEvent(e);
    EXPECT_FLOAT_EQ(e.dragVectors[2][2], 4.0f);
    EXPECT_NEAR(camera.z.getPointValue(0), -4, 0.01);
}

TEST_F(CameraDrag, ARelativeCameraMovesAlongItsTargetOffsetWithCtrl) {
    auto state = orbit();
    state.relative = true;
    state.targetOffset = {0, 0, 100, 1};
    // Each pixel is worth 8 units. The offset (0, 0, 100) supplies just the direction, +z, so the
    // eye goes from -1024 to -944.
    auto e = event(state, 0, -10);
    e.ctrl = true;
    camera.anchorEvent(e);
    // Ten pixels up: 80 units forward along the offset.
    EXPECT_NEAR(camera.z.getPointValue(0), -1024 + 80, 0.01);
    EXPECT_NEAR(camera.x.getPointValue(0), 0, 0.01);
}

TEST_F(CameraDrag, ItemsWithAValuePerPointRefuseAWholeObjectDrag) {
    // With two values stored, a whole-object drag does not say which point to change, so nothing
    // is written. Naming point 0 in the event settles that and the drag is accepted.
    camera.x.values = {0, 100};
    auto e = event(orbit(), 50, 0);
    EXPECT_FALSE(camera.canDragWrite(e));
    camera.anchorEvent(e);
    EXPECT_EQ(camera.x.values, (std::vector<int>{0, 100}));
    e.index = 0;
    EXPECT_TRUE(camera.canDragWrite(e));
}

TEST(CameraLights, LightsFromTheirItems) {
    EffectContext context;
    CameraLight light;
    auto parallel = light.makeLight(context);
    EXPECT_EQ(parallel.kind, 1);
    EXPECT_NEAR(parallel.direction[0], 0, 1e-6);
    EXPECT_NEAR(parallel.direction[1], 0, 1e-6);
    // With the default angles the direction points along negative z, towards the side where the
    // default camera stands.
    EXPECT_NEAR(parallel.direction[2], -1, 1e-6);
    EXPECT_NEAR(parallel.colour[0], 0.5, 1e-6);
    EXPECT_NEAR(parallel.factor, 0.5, 1e-6);

    light.brightness.setPointValue(150, 0);
    light.color.red = 255;
    light.color.green = 0;
    light.color.blue = 51;
    parallel = light.makeLight(context);
    EXPECT_NEAR(parallel.colour[0], 1.5, 1e-6);
    EXPECT_NEAR(parallel.colour[1], 0, 1e-6);
    // Colour is the component over 255 times the brightness: 51 / 255 = 0.2, and 0.2 * 1.5 = 0.3.
    // Values above 1 are kept, as the red part shows.
    EXPECT_NEAR(parallel.colour[2], 0.3, 1e-6);
    // The factor stops at zero and does not turn negative when the brightness passes 100.
    EXPECT_EQ(parallel.factor, 0);

    // Turned 90 degrees in longitude the light comes from the side.
    light.longitude.setPointValue(90, 0);
    parallel = light.makeLight(context);
    // The sign is left open: the check asks for a sideways direction, whichever side it is.
    EXPECT_NEAR(std::abs(parallel.direction[0]), 1, 1e-5);
    EXPECT_NEAR(parallel.direction[2], 0, 1e-5);

    CameraLightAmbient ambient;
    const auto record = ambient.makeLight(context);
    EXPECT_EQ(record.kind, 0);
    // An ambient light has no direction, and its factor of 0 removes the default ambient entirely.
    EXPECT_EQ(record.direction, (std::array<float, 3>{0, 0, 0}));
    EXPECT_NEAR(record.colour[2], 0.5, 1e-6);
    EXPECT_EQ(record.factor, 0);
}

TEST(CameraLights, TheFirstEightLightsLightTheFrame) {
    EffectContext context;
    CameraLight light;
    // One light more than the block takes, to reach the limit.
    std::vector<Media::LightRecord> lights(9, light.makeLight(context));
    const auto block = OutputShaderEffect::makeLightConstant(lights);
    EXPECT_EQ(block.lightNum, 8);
    // Eight factors of 0.5 leave 0.5^8 of the default ambient.
    EXPECT_NEAR(block.ambient[0], std::pow(0.5, 8), 1e-6);

    // Any ambient light leaves nothing of the default: the ambient is its own colour.
    CameraLightAmbient ambient;
    lights = {light.makeLight(context), ambient.makeLight(context)};
    // The default ambient is multiplied by 0.5 and then by 0, and the ambient light adds its own
    // 0.5.
    EXPECT_NEAR(OutputShaderEffect::makeLightConstant(lights).ambient[0], 0.5, 1e-6);
}

TEST(CameraOptions, TheObjectFiltersSetThePlacement) {
    EffectContext context;
    MaterialSetting material;
    material.gloss.setPointValue(100, 0);
    // The null image is passed through as null: the setting works on the context's transform,
    // where 100 on the item becomes 1.0.
    EXPECT_EQ(material.filterVideo(context, nullptr), nullptr);
    EXPECT_FLOAT_EQ(context.transform.gloss, 1.0f);

    CameraOption option;
    option.orientation.value = 3;
    option.hideBackFace.value = true;
    // The return value is not needed, because the result of this filter is read from the context.
    option.filterVideo(context, nullptr);
    EXPECT_EQ(context.transform.orientation, 3);
    EXPECT_TRUE(context.transform.hideBackFace);
}

} // namespace
