/*
 * Turns the camera items into a view and projection, draws the camera's guides and lets the user
 * steer the camera by dragging in the preview. A frame takes two calls of controlVideo: the first
 * works out the camera, the free view choice and the combined matrix and keeps them in members,
 * the second draws with them. The anchors are published from the same members and carry a packed
 * CameraDragState. A drag event unpacks that state, moves the eye or target, and writes either the
 * items or the scene's free view.
 */
#include "effects/camera_control.h"

#include "effect/model_environment.h"
#include "effect/movement_base.h"
#include "effect/object_frames.h"
#include "effect/placement_services.h"
#include "effects/filter_gpu.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "media/builtin_shader_set.h"
#include "media/constant_buffer_common.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/render_target.h"
#include "media/shader.h"
#include "media/vertex_buffer_common.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/object_list.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Effect {
namespace {

// Radians in one degree; tilt and field of view are held in degrees and go through this before
// sin, cos or tan.
constexpr double degree = 0.017453292;
// The drag turns 0.0005 of a turn per pixel; the pitch stays this far off the vertical axis.
constexpr double turnPerPixel = 6.2831855 * 0.0005;
constexpr float minimumPitch = 0.001f;
// Pi less minimumPitch, the same gap at the other pole. At a pole the sine in orbitEye would be 0
// and yaw would no longer move the eye.
constexpr float maximumPitch = 3.1405928f;
// Forward and back along the view, and the shortest orbit: units per pixel and the floor.
constexpr float unitsPerPixel = 8.0f;
constexpr float minimumOrbitLength = 4.0f;
// A free view never comes closer to its target than this.
constexpr float minimumFreeViewDistance = 256.0f;
constexpr std::uint32_t cameraAnchorFlags = 0x40000000;

System::Hook<CameraViewIcons> viewIcons{
    {"Effect::setCameraViewIcons", "preview panel", "the camera view button has no picture"}};

// The fourth component is dropped, so this suits points whose w is 1 on both sides.
Vector3 minus(const Vector4& a, const Vector4& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

float length3(const Vector3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A zero-length vector stays zero rather than dividing by it.
Vector3 normalized(const Vector3& v) {
    const float length = length3(v);
    if (length == 0) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

bool samePoint(const Vector4& a, const Vector4& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The target's size wins over the scene's. A missing target or one of width 0 falls back to the
// scene, and with neither the result is 0, which cameraProjectionMatrix raises to 1.
int frameWidth(const EffectContext& context) {
    if (context.transform.target && context.transform.target->width)
        return static_cast<int>(context.transform.target->width);
    return context.scene ? context.scene->width : 0;
}

int frameHeight(const EffectContext& context) {
    if (context.transform.target && context.transform.target->height)
        return static_cast<int>(context.transform.target->height);
    return context.scene ? context.scene->height : 0;
}

// A callback that is not installed counts as free view off.
bool cameraFreeViewOption(const EffectFacts& facts, const char* place) {
    const auto& placements = facts.placements(place);
    return placements.getCameraFreeView && placements.getCameraFreeView();
}

const EffectBase* headEffect(const Edit::Object& object) {
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

// The first output effect in the object's order, skipping null entries. The pointer is borrowed
// from the object and is valid while the object keeps the effect.
EffectBase* outputEffect(const Edit::Object& object) {
    for (const auto& effect : object.effects)
        if (effect && effect->role == EffectRole::Output) return effect.get();
    return nullptr;
}

// The largest number of values an item of the group holds.
std::size_t largestValueCount(const EffectItemNumber::LinkedItems& group) {
    std::size_t largest = 0;
    for (const auto* item : group) largest = std::max(largest, item->values.size());
    return largest;
}

// The world displacement that moves the image of the world origin by (dx, dy) preview pixels.
Vector4 viewportShift(const Anchor::AnchorEvent& event, const Matrix4& matrix, float dx, float dy) {
    // Without a control there is no viewport to measure pixels in, so the drag step moves nothing.
    if (!event.control) return {0, 0, 0, 0};
    Media::Matrix4 rows{};
    // Four flat entries make a row: entry 6 goes to row 1, column 2.
    for (std::size_t i = 0; i < 16; ++i) rows[i / 4][i % 4] = matrix[i];
    const Media::ViewportRect viewport{event.control->left, event.control->top, event.control->right,
                                       event.control->bottom};
    Media::Vector4 moved{};
    Media::moveByViewportOffset(moved, {0, 0, 0, 1}, rows, dx, dy, viewport);
    // w is set to 0 because the result is a displacement to be added to a point, not a point.
    return {moved[0], moved[1], moved[2], 0};
}

} // namespace

// ---- geometry

CameraParam CameraParam::fromView(const std::array<float, 14>& view) {
    // The 14 floats are eye in 0 to 3, target in 4 to 7, up in 8 to 11, tilt in 12 and distance in
    // 13. toView writes the same layout, so the two must change together.
    CameraParam state;
    std::copy_n(view.begin(), 4, state.eye.begin());
    std::copy_n(view.begin() + 4, 4, state.target.begin());
    std::copy_n(view.begin() + 8, 4, state.up.begin());
    state.tilt = view[12];
    state.distance = view[13];
    return state;
}

void CameraParam::toView(std::array<float, 14>& view) const {
    std::copy(eye.begin(), eye.end(), view.begin());
    std::copy(target.begin(), target.end(), view.begin() + 4);
    std::copy(up.begin(), up.end(), view.begin() + 8);
    view[12] = tilt;
    view[13] = distance;
}

// The distance at which a plane as high as the frame just fills the field of view, so that one
// unit there is one pixel. A height of 1080 and 90 degrees give 540 / tan(45 degrees) = 540. An
// angle of 0 or less takes the fixed 1024, which is what the item's zero label announces as the
// default.
float cameraViewingDistance(double fieldOfView, int height) {
    if (fieldOfView <= 0) return 1024.0f;
    return static_cast<float>(height * 0.5 / std::tan(fieldOfView * 0.5 * degree));
}

// An eye lying exactly on the target has no view direction, so the returned copy is moved one unit
// along z. The state itself keeps its target.
Vector4 separatedTarget(const CameraParam& state) {
    Vector4 target = state.target;
    if (samePoint(target, state.eye)) target[2] += 1;
    return target;
}

Matrix4 cameraViewMatrix(const CameraParam& state) {
    const Vector3 direction = minus(separatedTarget(state), state.eye);
    // Rows i hold the view axes' i-th world components; the fourth row moves the eye to the origin.
    const Matrix3 axes = lookAtRotation(direction, {state.up[0], state.up[1], state.up[2]});
    const auto& eye = state.eye;
    Matrix4 view{};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) view[i * 4 + k] = axes[i * 3 + k];
        // Minus the dot product of the eye with view axis i, the i-th column of axes. With
        // unrotated axes and the eye at (0, 0, -1024) the entries 12 to 14 become 0, 0, 1024: the
        // world origin lies 1024 in front of the camera.
        view[12 + i] = -(eye[0] * axes[i] + eye[1] * axes[3 + i] + eye[2] * axes[6 + i]);
    }
    view[15] = 1;
    const double angle = state.tilt * degree;
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    const Matrix4 roll{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The roll comes after the view, so it turns the picture about the line of sight and leaves
    // the eye at the origin. Multiplied the other way round it would turn the world about its own
    // z axis.
    return multiply(view, roll);
}

// Clip w becomes the view depth z and clip z the constant distance / 20, so the stored depth is
// distance / (20 z): 1 at the near plane and falling towards 0 with no far plane. For a distance
// of 1024 the near plane is at 51.2, and a point at depth 1024 gets 0.05. At that depth x = width
// / 2 lands on the frame's edge. The negative y scale makes positive y point down on the screen.
Matrix4 cameraProjectionMatrix(float distance, int width, int height) {
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    return {2 * distance / w, 0, 0, 0, 0, -2 * distance / h, 0, 0, 0, 0, 0, 1, 0, 0, distance / 20, 0};
}

// Unit vectors from the frame's corners at the camera's distance back to the eye, in world space.
// The order is top left, top right, bottom right, bottom left. If the view cannot be inverted they
// stay zero.
std::array<Vector3, 4> cameraCornerRays(const CameraParam& state, int width, int height) {
    std::array<Vector3, 4> rays{};
    Matrix4 inverse{};
    if (!invert(cameraViewMatrix(state), inverse)) return rays;
    const float w = width * 0.5f, h = height * 0.5f, d = state.distance;
    const Vector4 eye = transformPoint(0, 0, 0, 1, inverse);
    const std::array<std::array<float, 2>, 4> corners{{{-w, -h}, {w, -h}, {w, h}, {-w, h}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Vector4 corner = transformPoint(corners[i][0], corners[i][1], d, 1, inverse);
        rays[i] = normalized(minus(eye, corner));
    }
    return rays;
}

// ---- drags

CameraDragState CameraDragState::fromEvent(const Anchor::AnchorEvent& event) {
    CameraDragState state;
    state.viewProjection = event.dragMatrix;
    state.targetOffset = event.dragVectors[0];
    state.targetPoint = event.dragVectors[1];
    state.pitch = event.dragVectors[2][0];
    state.yaw = event.dragVectors[2][1];
    state.length = event.dragVectors[2][2];
    // The flag travels as a float, 1 or 0, in the last place of the third vector; store writes it
    // there.
    state.relative = event.dragVectors[2][3] != 0;
    return state;
}

// Fills the first three vectors and leaves the other two as they are. The layout has to match
// fromEvent, since a drag step reads back what the step before it stored.
void CameraDragState::store(std::array<float, 16>& matrix, std::array<std::array<float, 4>, 5>& vectors) const {
    matrix = viewProjection;
    vectors[0] = targetOffset;
    vectors[1] = targetPoint;
    vectors[2] = {pitch, yaw, length, relative ? 1.0f : 0.0f};
}

// Yaw may run past a full turn, while pitch is held between the poles. A drag of 100 pixels to the
// right adds 0.05 of a turn, 18 degrees, to the yaw.
void orbitCamera(CameraDragState& state, int dx, int dy) {
    state.yaw = static_cast<float>(state.yaw + dx * turnPerPixel);
    state.pitch = std::clamp(static_cast<float>(state.pitch + dy * turnPerPixel), minimumPitch, maximumPitch);
}

// Spherical coordinates around the target: pitch is measured from the positive y axis, yaw from
// positive z towards positive x. Pitch pi / 2, yaw pi and length 1024 around the origin put the
// eye at (0, 0, -1024). addCameraAnchors takes the angles by the inverse formulas, so an unmoved
// drag gives back the same eye, up to rounding and the pitch limits.
Vector4 orbitEye(const CameraDragState& state) {
    const double p = state.pitch, y = state.yaw, l = state.length;
    const auto& g = state.targetPoint;
    return {static_cast<float>(g[0] + l * std::sin(p) * std::sin(y)), static_cast<float>(g[1] + l * std::cos(p)),
            static_cast<float>(g[2] + l * std::sin(p) * std::cos(y)), 1};
}

void setCameraViewIcons(CameraViewIcons icons) { viewIcons.set(icons); }

bool hasCameraViewIcons() { return viewIcons.filled(); }

// ---- the control

CameraControl::CameraControl() {
    // Has to come first, because it also sets the label and menu kind that the last two lines
    // replace.
    writeEffectHeader(*this, "カメラ制御", EffectRole::Control, EffectMedia::Video);
    kind = EffectKind::CameraControl;
    setPositionItems(positionList, {&x, &y, &z});
    EffectItemNumber::linkItems(targetList, {&targetX, &targetY, &targetZ});
    // Layer numbers in this item start at 1, so 0 names no layer; trackedPosition then takes the
    // origin as its base.
    targetLayer.setZeroLabel("---");
    fieldOfView.setZeroLabel("既定値");
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
    menuKind = EffectMedia::Camera;
}

std::shared_ptr<EffectBase> CameraControl::createInstance() { return std::make_shared<CameraControl>(); }

EffectItemInteger& CameraControl::getLayerRange() { return layerRange; }

// The first call stores the object in transform.cameraControl, and finding it set is what sends
// the next call for the same transform to the drawing half.
void CameraControl::controlVideo(EffectContext& context) {
    if (!context.transform.cameraControl)
        firstControl(context);
    else
        secondControl(context);
}

void CameraControl::firstControl(EffectContext& context) {
    context.transform.groupControl.reset();
    context.transform.cameraControl = context.object;
    // The free view counts only where anchors are collected; a frame without an anchor list is
    // seen through the item's own camera whatever the option says.
    freeView = context.anchorList && cameraFreeViewOption(context.facts, "Effect::CameraControl::controlVideo");

    const int width = frameWidth(context), height = frameHeight(context);
    camera.eye = {static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
                  static_cast<float>(z.getValue(context)), 1};
    // computeTarget may evaluate the objects on the target layer, so this step can cost much more
    // than reading the items.
    camera.target = computeTarget(context);
    camera.distance = cameraViewingDistance(fieldOfView.getValue(context), height);
    camera.tilt = static_cast<float>(tilt.getValue(context));
    camera.up = {0, 1, 0, 0};

    // The lights of the camera effects join the frame before the view is built.
    Render::collectFollowingFilterObjects(context, EffectMedia::Camera);
    Render::prefetchObjectList(context);

    // In free view this is the scene's view, while the member camera keeps the camera of the
    // items. drawGuides needs both: it looks through the first and draws the second.
    const CameraParam state = viewState(context);
    viewProjection = multiply(cameraViewMatrix(state), cameraProjectionMatrix(state.distance, width, height));
    const Vector3 direction3 = minus(separatedTarget(state), state.eye);
    direction = {direction3[0], direction3[1], direction3[2], 0};
    // The w of 0 means no axis lines; drawGuides sets it to 1 once the object has the focus.
    guidePoint = {};
    // The camera's anchors come with the second call, once its objects are drawn.
    context.anchorList = nullptr;
}

void CameraControl::secondControl(EffectContext& context) {
    context.transform.groupControl.reset();
    auto* frame = context.transform.target;
    // Without a target there is nothing to draw into, and the object list is not controlled
    // either.
    if (!frame) return;
    if (!frame->lights.empty())
        setCameraConstants(*frame, cameraCornerRays(viewState(context), frameWidth(context), frameHeight(context)));
    // The guides bind shaders and a render state of their own and unbind the render targets at the
    // end, so the camera's state is set after them and before the objects are drawn.
    drawGuides(context);
    setCameraRenderState(*frame);
    Render::collectFollowingFilterObjects(context, EffectMedia::Camera);
    Render::controlObjectList(context);
}

// The scene's view is unpacked at each call, so a caller gets the values the scene holds at that
// moment.
CameraParam CameraControl::viewState(const EffectContext& context) const {
    if (freeView && context.scene) return CameraParam::fromView(context.scene->cameraView);
    return camera;
}

bool CameraControl::targetIsOwnLayer(const EffectContext& context) const {
    // A target layer that moves names no one layer.
    if (!targetLayer.usesNoMove() || !context.object) return false;
    // The item counts layers from 1 and the object from 0: a value of 3 matches an object on layer
    // 2.
    return static_cast<int>(std::lround(targetLayer.getValue(context))) - 1 == context.object->layer;
}

// The target items are an offset from a base point, not a position. When the target layer is the
// camera's own, the base is the camera's position items, so eye and target move together and the
// offset alone gives the line of sight.
Vector4 CameraControl::computeTarget(EffectContext& context) {
    const Vector4 offset{static_cast<float>(targetX.getValue(context)), static_cast<float>(targetY.getValue(context)),
                         static_cast<float>(targetZ.getValue(context)), 0};
    Vector4 base;
    if (targetIsOwnLayer(context))
        base = {static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
                static_cast<float>(z.getValue(context)), 1};
    else
        base = trackedPosition(context);
    return {base[0] + offset[0], base[1] + offset[1], base[2] + offset[2], 1};
}

// Finds where each point value's layer stands at the current frame, stores those places as the
// points of targetLayer.x, y and z, and lets the layer item's own movement blend between them.
// Half way along a straight move from layer 2 to layer 4 the result is the middle of the two
// objects, not the place of layer 3. The three helper items are overwritten on each call.
Vector4 CameraControl::trackedPosition(EffectContext& context) {
    const int count = static_cast<int>(targetLayer.values.size());
    const std::array<EffectItemNumber*, 3> position{&targetLayer.x, &targetLayer.y, &targetLayer.z};
    for (auto* item : position) {
        // The movement and the number of points must match the layer item before the points are
        // written below.
        targetLayer.copyMovementTo(*item);
        item->resizeValues(count);
    }
    std::shared_ptr<Edit::Object> found;
    ObjectTransformContext placement;
    for (int i = 0; i < count; ++i) {
        const int layer = static_cast<int>(std::lround(targetLayer.getPointValue(i))) - 1;
        std::array<float, 3> point{0, 0, 0};
        std::shared_ptr<Edit::Object> object;
        if (context.scene && layer >= 0 && layer <= context.scene->getLastLayer())
            object = context.scene->findLayerObject(layer, context.frame, EffectMedia::Video);
        const EffectBase* head = object ? headEffect(*object) : nullptr;
        // An object that does not start with an input effect leaves the point at the origin, as an
        // empty or out of range layer does.
        if (head && head->role == EffectRole::Input) {
            // Consecutive points naming the same object share one evaluation.
            if (object != found) {
                found = object;
                // Cleared before the lookup, so an object without an output effect does not
                // inherit the place of the object before it.
                placement = ObjectTransformContext{};
                if (auto* output = outputEffect(*object)) {
                    // Works on a copy with an empty transform and no object list, so evaluating
                    // the tracked object neither sees nor changes the camera's own transform. The
                    // render target is kept, and the object is set last, on the finished copy.
                    EffectContext tracked = context;
                    tracked.transform = ObjectTransformContext{};
                    tracked.transform.target = context.transform.target;
                    tracked.layer = layer;
                    tracked.objectList.reset();
                    tracked.setObject(object);
                    placement = output->getOutputView(tracked);
                }
            }
            point = {placement.x, placement.y, placement.z};
        }
        for (std::size_t k = 0; k < 3; ++k) position[k]->setPointValue(point[k], i);
    }
    return {static_cast<float>(targetLayer.x.getValue(context)), static_cast<float>(targetLayer.y.getValue(context)),
            static_cast<float>(targetLayer.z.getValue(context)), 1};
}

// ---- guides

struct CameraControl::CommonResource {
    std::unique_ptr<Media::VertexShader> lineVertex;
    std::unique_ptr<Media::PixelShader> guide;
    Media::ConstantBufferCommon colour;
};

void CameraControl::createCommonResource() {
    // Tools and tests that build the registry without a GPU get a camera without guides.
    if (!Media::DrawResources::exists()) return;
    auto resource = std::make_shared<CommonResource>();
    resource->lineVertex = loadFilterVertexShader("camera_guide_line.vert");
    resource->guide = loadFilterPixelShader("camera_guide.frag");
    const Vector4 none{};
    resource->colour.create(none.data(), sizeof(none));
    // The member is set when the shaders and the buffer are in place. Until then it is null, and
    // drawGuides takes null as having no guides to draw.
    resource_ = std::move(resource);
}

// A prototype of another class changes nothing. Otherwise both controls hold the same resource,
// including its one colour buffer.
void CameraControl::shareResource(EffectBase& prototype) {
    if (auto* camera = dynamic_cast<CameraControl*>(&prototype)) resource_ = camera->resource_;
}

// Rewrites the buffer that drawGuides has bound, so the colour holds for the lines drawn until the
// next call. Needs resource_ to be set.
void CameraControl::setGuideColour(const Vector4& colour) { resource_->colour.update(colour.data()); }

// Projects both ends, cuts the line at the near plane, divides by w and draws the rest as a flat
// quad of constant thickness on the screen. The cut has to come before the division, since an end
// at or behind the eye has a w of 0 or less. The width is counted in pixels to either side, so 1
// gives a line two pixels thick.
void CameraControl::drawGuideLine(const Vector4& from, const Vector4& to, float halfWidth, float halfHeight,
                                  float width) {
    Vector4 a = transformPoint(from[0], from[1], from[2], 1, viewProjection);
    Vector4 b = transformPoint(to[0], to[1], to[2], 1, viewProjection);
    // Above 0 beyond the near plane; an end before it moves onto it.
    const float fa = a[2] != 0 ? a[3] / a[2] - 1 : -1;
    const float fb = b[2] != 0 ? b[3] / b[2] - 1 : -1;
    if (fa <= 0 && fb <= 0) return;
    if (fa <= 0 || fb <= 0) {
        // The two values have opposite signs here, or one is 0, and they change linearly along the
        // line, so the crossing is exact. With a near plane at 50 and ends at depth 0 and 200 they
        // are -1 and 3, which gives t = 0.25 and a cut at depth 50.
        const float t = fa / (fa - fb);
        Vector4 cut;
        for (std::size_t i = 0; i < 4; ++i) cut[i] = a[i] + t * (b[i] - a[i]);
        (fa <= 0 ? a : b) = cut;
    }
    for (auto* v : {&a, &b})
        for (std::size_t i = 0; i < 3; ++i) (*v)[i] /= (*v)[3];
    // The direction is taken in pixels, because a step in normalised coordinates is not equally
    // long in x and y on a frame that is not square. The offset is the perpendicular turned back
    // into normalised units: for a level line and a half height of 540, a width of 1 gives 1 /
    // 540. A line of no length gets no offset and so no area.
    const Vector3 n = normalized({(b[0] - a[0]) * halfWidth, (b[1] - a[1]) * halfHeight, 0});
    const float ox = -n[1] / halfWidth * width, oy = n[0] / halfHeight * width;
    // Seven floats per vertex, the 28 bytes given to create: position, 0 or 1 along the line, 0 or
    // 1 across it, then two constants.
    const float vertices[] = {a[0] - ox, a[1] - oy, a[2], 0, 0, 1, 0, a[0] + ox, a[1] + oy, a[2], 0, 1, 1, 0,
                              b[0] - ox, b[1] - oy, b[2], 1, 0, 1, 0, b[0] + ox, b[1] + oy, b[2], 1, 1, 1, 0};
    Media::VertexBufferCommon quad;
    quad.create(vertices, 28, 4, Media::PrimitiveTopology::TriangleStrip);
    Media::Direct3DService::get().drawVertexBuffer(quad);
}

void CameraControl::drawGuides(EffectContext& context) {
    auto* frame = context.transform.target;
    // Also covers a control whose resource was never made, so the code below can use resource_
    // without further tests.
    if (!context.anchorList || !frame || !resource_) return;
    const auto& placements = context.facts.placements("Effect::CameraControl::drawGuides");
    Media::Direct3DInstance gpu;
    // Held until the function returns, so the states bound here stay together with the draws that
    // rely on them.
    auto lock = gpu.service.lock();
    setShaderResources(*frame);
    setRenderState(nullptr, false, false);
    resource_->lineVertex->bind();
    resource_->guide->bind();
    resource_->colour.bind(0);
    const float halfWidth = static_cast<float>(frame->width) * 0.5f;
    const float halfHeight = static_cast<float>(frame->height) * 0.5f;
    const auto line = [&](const Vector4& from, const Vector4& to, float width) {
        drawGuideLine(from, to, halfWidth, halfHeight, width);
    };

    const auto grid = placements.getCameraGridOptions ? placements.getCameraGridOptions() : CameraGridOptions{false};
    // A step of 0 or less would never reach the far edge: no grid then.
    if (grid.grid && grid.step > 0) {
        setGuideColour({0.4f, 0.4f, 0.4f, 0.8f});
        const float r = grid.range;
        // Two lines per step, one along z and one along x, on the plane y = 0. A range of 1000
        // with a step of 250 gives nine positions and 18 lines.
        for (float v = -r; v <= r; v += grid.step) {
            line({v, 0, -r, 1}, {v, 0, r, 1}, 1);
            line({-r, 0, v, 1}, {r, 0, v, 1}, 1);
        }
    }

    const auto& environment = context.facts.modelFacts("Effect::CameraControl::drawGuides");
    if (context.scene && context.object && environment.isFocusObject(*context.scene, *context.object))
        guidePoint = {camera.target[0], camera.target[1], camera.target[2], 1};
    if (guidePoint[3] > 0) {
        // The ends reach far behind the eye as well; drawGuideLine cuts them at the near plane.
        const float far = 1000000;
        const auto& m = guidePoint;
        // Red runs along x, blue along z and green along y, all three through the camera's target.
        setGuideColour({0.4f, 0.15f, 0.15f, 0.4f});
        line({-far, m[1], m[2], 1}, {far, m[1], m[2], 1}, 1.5f);
        setGuideColour({0.15f, 0.15f, 0.4f, 0.4f});
        line({m[0], m[1], -far, 1}, {m[0], m[1], far, 1}, 1.5f);
        setGuideColour({0.1f, 0.2f, 0.1f, 0.4f});
        line({m[0], -far, m[2], 1}, {m[0], far, m[2], 1}, 1.5f);
    }

    if (freeView) {
        // The camera's own frame corners at its distance, in the corner rays' order.
        std::array<Vector4, 4> corners{};
        Matrix4 inverse{};
        // If the camera's view cannot be inverted, the corners stay at the world origin.
        if (invert(cameraViewMatrix(camera), inverse)) {
            const float w = halfWidth, h = halfHeight, d = camera.distance;
            // Measured in the frame's pixels at the camera's distance, the depth where one unit is
            // one pixel, so the outline is the plane that just fills the camera's picture.
            const std::array<std::array<float, 2>, 4> at{{{-w, -h}, {w, -h}, {w, h}, {-w, h}}};
            for (std::size_t i = 0; i < 4; ++i) corners[i] = transformPoint(at[i][0], at[i][1], d, 1, inverse);
        }
        const Vector4& eye = camera.eye;
        setGuideColour({1, 1, 1, 0.8f});
        line(eye, camera.target, 1.5f);
        // The remainder joins the last corner to the first and closes the outline.
        for (std::size_t i = 0; i < 4; ++i) line(corners[i], corners[(i + 1) % 4], 1);
        for (const auto& corner : corners) line(eye, corner, 1.5f);

        // The four side faces, shaded; the bottom one pale.
        uploadConstants(makeObjectConstant(viewProjection, 1.0f, 0));
        // Replaces the line shaders bound at the top, so guide lines have to be drawn before this
        // point.
        gpu.shaders.objectVertex(Shader::VertexColorDepth).bind();
        gpu.shaders.objectPixel(Shader::ObjectColorDepth).bind();
        const Vector4 dark{0, 0, 0, 0.3f}, pale{1, 1, 1, 0.3f};
        // Pairs of corner numbers for the top, right, left and bottom faces. The bottom pair must
        // stay last, since the loop picks the pale colour by index 3.
        const std::array<std::array<std::size_t, 2>, 4> faces{{{0, 1}, {1, 2}, {3, 0}, {2, 3}}};
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const Vector4& colour = f == 3 ? pale : dark;
            const Vector4& p = corners[faces[f][0]];
            const Vector4& q = corners[faces[f][1]];
            const float triangle[] = {eye[0], eye[1], eye[2], colour[0], colour[1], colour[2], colour[3],
                                      p[0],   p[1],   p[2],   colour[0], colour[1], colour[2], colour[3],
                                      q[0],   q[1],   q[2],   colour[0], colour[1], colour[2], colour[3]};
            gpu.service.drawTriangleStrip(triangle);
        }
    }
    unbindRenderTargets();
}

// ---- anchors

void CameraControl::publishAnchors(EffectContext& context, int width, int height) {
    addCameraAnchors(context);
    // The base class's anchors are added when the view is the free one; seen through the item's
    // own camera, only the camera's anchors are published.
    if (freeView) AnchorEffectBase::publishAnchors(context, width, height);
}

void CameraControl::addCameraAnchors(EffectContext& context) {
    constexpr const char* place = "Effect::CameraControl::addCameraAnchors";
    const auto self = anchorPublisher(context, *this, false, place);
    // Ends here before the anchor list, the scene and the object are dereferenced below.
    if (!self) return;
    const auto& environment = context.facts.modelFacts(place);
    auto& list = *context.anchorList;

    Vector4 eye, target;
    if (freeView) {
        const auto view = CameraParam::fromView(context.scene->cameraView);
        eye = view.eye;
        target = view.target;
    } else {
        eye = {static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
               static_cast<float>(z.getValue(context)), 1};
        target = computeTarget(context);
    }
    if (environment.isFocusObject(*context.scene, *context.object)) {
        // The mark sits on the target of the item's camera, even when the view on screen is the
        // free one.
        const Vector4 own = camera.target;
        list.addMarkAnchor(this, transformPoint(own[0], own[1], own[2], 1, viewProjection));
    }
    if (context.cameraAnchorsPending) {
        CameraViewIcon icon = CameraViewIcon::FreeView;
        if (!freeView) {
            // The camera counts as locked once a position or target item holds two or more values,
            // the same test canDragWrite makes for the whole object.
            const bool own = std::all_of(positionList.begin(), positionList.end(),
                                         [](const EffectItemNumber* item) { return item->values.size() <= 1; }) &&
                             std::all_of(targetList.begin(), targetList.end(),
                                         [](const EffectItemNumber* item) { return item->values.size() <= 1; });
            icon = own ? CameraViewIcon::Camera : CameraViewIcon::LockedCamera;
        }
        const auto icons = viewIcons.get();
        // With no icon source installed the button is still added, with a null picture.
        list.addHandlerAnchor(context.object, self, Anchor::cameraViewIndex, icons ? icons(icon) : nullptr);
    }

    CameraDragState drag;
    // On its own layer the camera has no fixed point to orbit, as the target moves with it. The
    // drag then shifts the position instead; in free view the scene's own target is used and this
    // does not apply.
    drag.relative = !freeView && targetIsOwnLayer(context);
    const Vector3 v = minus(eye, target);
    // The inverse of orbitEye. An eye at (0, 0, -1024) looking at the origin gives pitch pi / 2,
    // yaw pi and length 1024.
    drag.pitch = std::atan2(std::sqrt(v[0] * v[0] + v[2] * v[2]), v[1]);
    drag.yaw = std::atan2(v[0], v[2]);
    drag.length = length3(v);
    drag.viewProjection = viewProjection;
    drag.targetOffset = {static_cast<float>(targetX.getValue(context)), static_cast<float>(targetY.getValue(context)),
                         static_cast<float>(targetZ.getValue(context)), 1};
    drag.targetPoint = target;

    // A drag writes to a single point when the frame stands on one: the last frame is the end
    // point, the first frame of a section is that section's start. Elsewhere it goes to the whole
    // object. With two midpoints the last frame gives index 3. The end is tested first, so it also
    // wins in a section that starts on it.
    int pointIndex = Anchor::wholeObjectIndex;
    const auto frames = context.objectFrames();
    if (context.frame == context.object->end)
        pointIndex = frames.midpointCount() + 1;
    else if (context.section.offset == 0)
        pointIndex = context.section.index;
    auto& item = list.append(Anchor::Kind::CameraView, context.object, self, pointIndex, cameraAnchorFlags);
    drag.store(item.dragMatrix, item.dragVectors);
}

// A click on the view button and a right drag are taken here; other events go to the base class.
bool CameraControl::anchorEvent(Anchor::AnchorEvent& event) {
    if (event.type == Anchor::EventType::Click && event.index == Anchor::cameraViewIndex) {
        setFreeView(event);
        return true;
    }
    if (event.type == Anchor::EventType::RightDrag) {
        dragCamera(event);
        return true;
    }
    return AnchorEffectBase::anchorEvent(event);
}

void CameraControl::setFreeView(Anchor::AnchorEvent& event) {
    const auto& placements = event.facts.placements("Effect::CameraControl::anchorEvent");
    auto& environment = modelEdits("Effect::CameraControl::anchorEvent");
    const auto toggle = [&](Edit::UpdateSection& section) {
        // Read inside the section, so the switch turns the value that holds when the change is
        // made. A getter that is not installed counts as off.
        const bool enable = !(placements.getCameraFreeView && placements.getCameraFreeView());
        System::Log::info("Edit::EditCommand::setCameraFreeView", "set camera free view enable=%d", enable ? 1 : 0);
        if (placements.setCameraFreeView) placements.setCameraFreeView(enable);
        environment.notifyObjects(section);
    };
    // Inside the section the event brings: the project lock is not re-entrant.
    if (event.section)
        toggle(*event.section);
    else
        environment.runEditSection(toggle);
}

// Whether the items have a value to write at the dragged point. The whole object needs items with
// a single value. An inner point needs either a single value or one value per point: with two
// midpoints that is four, so an item with just a start and an end value refuses a drag at midpoint
// 1. The start and end points can be written whatever the count.
bool CameraControl::canDragWrite(const Anchor::AnchorEvent& event) const {
    const int index = event.index;
    if (index == Anchor::wholeObjectIndex)
        return largestValueCount(positionList) <= 1 && largestValueCount(targetList) <= 1;
    if (index < 1 || !event.object) return true;
    const int midpoints = event.facts.framesOf(*event.object).midpointCount();
    if (index >= midpoints + 1) return true;
    const auto fits = [&](const EffectItemNumber::LinkedItems& group) {
        const std::size_t largest = largestValueCount(group);
        return largest <= 1 || largest == static_cast<std::size_t>(midpoints + 2);
    };
    return fits(positionList) && fits(targetList);
}

// Works in steps: the event brings the pointer's movement and the drag state the step before left,
// and the orbiting branches store the new state at the end. The relative branch returns early, as
// it changes neither the matrix nor the offset it reads.
void CameraControl::dragCamera(Anchor::AnchorEvent& event) {
    auto drag = CameraDragState::fromEvent(event);
    const int dx = event.stepX, dy = event.stepY;
    const int midpoints = event.object ? event.facts.framesOf(*event.object).midpointCount() : 0;
    if (drag.relative) {
        if (!canDragWrite(event)) return;
        Vector4 delta;
        if (event.ctrl) {
            Vector3 n = normalized({drag.targetOffset[0], drag.targetOffset[1], drag.targetOffset[2]});
            // With no offset there is no line of sight to follow, so the camera moves along z.
            if (n == Vector3{0, 0, 0}) n = {0, 0, 1};
            // Dragging up moves the camera towards its target: 10 pixels up make dy -10 and the
            // step 80 units.
            const float step = -dy * unitsPerPixel;
            delta = {n[0] * step, n[1] * step, n[2] * step, 0};
        } else {
            // The camera goes against the pointer, so the picture appears to follow it.
            delta = viewportShift(event, drag.viewProjection, static_cast<float>(-dx), static_cast<float>(-dy));
        }
        // Adds a change to the values, whereas the orbit below writes whole positions with
        // setValue. The target offset is left alone and the target follows the camera.
        for (std::size_t i = 0; i < 3; ++i) positionList[i]->updateValue(event.index, midpoints, delta[i]);
        return;
    }

    if (event.shift) {
        const Vector4 delta =
            viewportShift(event, drag.viewProjection, static_cast<float>(-dx), static_cast<float>(-dy));
        // Offset and target point take the same shift while angles and length stay, so the eye
        // worked out below moves by that amount too and the direction of view is kept.
        for (std::size_t i = 0; i < 3; ++i) {
            drag.targetOffset[i] += delta[i];
            drag.targetPoint[i] += delta[i];
        }
    } else if (event.ctrl) {
        // Dragging down lengthens the orbit by 8 units per pixel. The floor keeps the eye from
        // reaching the target or passing through it.
        drag.length = std::max(minimumOrbitLength, drag.length + dy * unitsPerPixel);
    } else {
        orbitCamera(drag, dx, dy);
    }
    const Vector4 eye = orbitEye(drag);

    if (cameraFreeViewOption(event.facts, "Effect::CameraControl::dragCamera")) {
        Vector4 target = drag.targetPoint;
        if (samePoint(target, eye)) target[2] += 1;
        const Vector3 along = minus(target, eye);
        if (length3(along) < minimumFreeViewDistance) {
            const Vector3 n = normalized(along);
            target = {eye[0] + n[0] * minimumFreeViewDistance, eye[1] + n[1] * minimumFreeViewDistance,
                      eye[2] + n[2] * minimumFreeViewDistance, 1};
        }
        drag.targetPoint = target;
        auto& environment = modelEdits("Effect::CameraControl::dragCamera");
        // Render threads read the view under the project lock: write it inside an edit section.
        const auto write = [&](Edit::UpdateSection& section) {
            if (auto scene = section.scene) {
                // Read again from the scene, so that up, tilt, distance and the target's w survive
                // and only the eye and the target's place change.
                auto view = CameraParam::fromView(scene->cameraView);
                view.eye = eye;
                view.target = {target[0], target[1], target[2], view.target[3]};
                view.toView(scene->cameraView);
            }
            environment.notifyObjects(section);
        };
        if (event.section)
            write(*event.section);
        else
            environment.runEditSection(write);
    } else {
        // A refused step leaves before the state is stored, so the event keeps the state it came
        // with.
        if (!canDragWrite(event)) return;
        for (std::size_t i = 0; i < 3; ++i) positionList[i]->setValue(event.index, midpoints, eye[i]);
        // The offset items are written when shift is held, because orbiting and zooming leave the
        // target where it is.
        if (event.shift)
            for (std::size_t i = 0; i < 3; ++i) targetList[i]->setValue(event.index, midpoints, drag.targetOffset[i]);
    }
    drag.store(event.dragMatrix, event.dragVectors);
}

} // namespace Effect
