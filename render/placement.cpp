/*
 * Turns an object's placement, and the camera and group controls over it, into matrices, and packs
 * these functions into the service table that effects call. Points are row vectors, so in a
 * product the left matrix acts first. An object's full path is its world matrix followed by the
 * view-projection; a camera takes precedence over a group's view, but the group's world matrix
 * applies either way. enginePlacements adds the preview options, looked up in the render service
 * at each call, and the group audio gains.
 */
#include "render/placement.h"

#include "media/render_buffer.h"
#include "model/effect_model_environment.h"
#include "render/cache/service_image_caches.h"
#include "render/control_state.h"
#include "render/object_list.h"
#include "render/render_service.h"

#include <algorithm>
#include <atomic>

namespace Render {
namespace {

GroupControlState* groupState(const Effect::ObjectTransformContext& placement) {
    return findGroupControlState(placement.groupControl.get());
}

CameraControlState* cameraState(const Effect::ObjectTransformContext& placement) {
    return findCameraControlState(placement.cameraControl.get());
}

Matrix targetScreenMatrix(const Effect::ObjectTransformContext& placement) {
    // A placement without a target is projected as onto a one-pixel target rather than dividing by
    // zero.
    const int width = placement.target ? static_cast<int>(placement.target->width) : 0;
    const int height = placement.target ? static_cast<int>(placement.target->height) : 0;
    return getScreenMatrix(placement, width, height);
}

} // namespace

Matrix getObjectRotationScaleMatrix(const Effect::ObjectTransformContext& p) {
    Matrix m = scalingMatrix(p.zoomX, p.zoomY, p.zoomZ);
    m = multiply(m, rotationZMatrix(p.rotationZ));
    m = multiply(m, rotationYMatrix(p.rotationY));
    return multiply(m, rotationXMatrix(p.rotationX));
}

// Moving the centre to the origin first makes it the point that zoom and rotation leave in place,
// and it ends exactly at the position. With centerX 50, zoomX 2, x 100 and no rotation, 50 goes to
// 0, 0, 100 and 60 goes to 10, 20, 120.
Matrix getObjectLocalMatrix(const Effect::ObjectTransformContext& p) {
    const Matrix m = multiply(translationMatrix(-p.centerX, -p.centerY, -p.centerZ), getObjectRotationScaleMatrix(p));
    return multiply(m, translationMatrix(p.x, p.y, p.z));
}

Matrix getObjectWorldMatrix(const Effect::ObjectTransformContext& p) {
    const Matrix local = getObjectLocalMatrix(p);
    if (const auto* group = groupState(p)) return multiply(local, group->world);
    return local;
}

// On a 1920 wide target with x 0, a point at 100 and depth 0 gets clip x 2048 * 100 / 1920 =
// 106.67 and clip w 1024, so 0.104 of the half width 960, which is 100 pixels. At depth 1024 the
// clip w doubles and the offset halves. The third row keeps the object's own position at 2x / w
// whatever the depth.
Matrix getScreenMatrix(const Effect::ObjectTransformContext& p, int width, int height) {
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    // Translate(-x, -y, 1024) x P x Translate(2x / w, -2y / h, 0) multiplied out: the two
    // translations cancel in the fourth row, which the float product would leave as a rounding
    // error of the size of the position (a visible shift of large positions).
    return {2048 / w, 0, 0, 0, 0, -2048 / h, 0, 0, 2 * p.x / w, -2 * p.y / h, 0, 1, 0, 0, 51.2f, 1024};
}

Matrix getViewProjectionMatrix(const Effect::ObjectTransformContext& p) {
    if (const auto* camera = cameraState(p)) return camera->viewProjection;
    if (const auto* group = groupState(p)) return group->view;
    return targetScreenMatrix(p);
}

Matrix getCameraGroupMatrix(const Effect::ObjectTransformContext& p) {
    const auto* group = groupState(p);
    if (const auto* camera = cameraState(p))
        return group ? multiply(group->world, camera->viewProjection) : camera->viewProjection.get();
    if (group) return multiply(group->world, group->view);
    // Taking the object's own depth away makes a point at that depth project as if at 0: with z
    // 200 its clip w is 200 - 200 + 1024, so it keeps its pixel size.
    return multiply(translationMatrix(0, 0, -p.z), targetScreenMatrix(p));
}

Effect::ControlFacts getControlFacts(const Effect::ObjectTransformContext& placement) {
    Effect::ControlFacts facts;
    if (const auto* camera = findCameraControlState(placement.cameraControl.get())) {
        const Vector4 direction = camera->direction;
        facts.cameraDirection = Effect::Vector3{direction[0], direction[1], direction[2]};
    }
    if (const auto* group = findGroupControlState(placement.groupControl.get())) {
        facts.group = true;
        facts.groupTranslationOnly = group->translationOnly;
        // This uses the group's own view even under a camera, unlike getCameraGroupMatrix, which
        // then takes the camera's.
        facts.groupScreenMatrix = multiply(group->world, group->view);
    }
    return facts;
}

Effect::PlacementServices placementServices() {
    Effect::PlacementServices services;
    services.getObjectTransformContext = getObjectTransformContext;
    services.getObjectLocalMatrix = getObjectLocalMatrix;
    services.getObjectWorldMatrix = getObjectWorldMatrix;
    services.getScreenMatrix = getScreenMatrix;
    services.getViewProjectionMatrix = getViewProjectionMatrix;
    services.getCameraGroupMatrix = getCameraGroupMatrix;
    services.getControlFacts = getControlFacts;
    return services;
}

namespace {

// The preview's view options are written on the main thread and read by the render threads.
int* viewOption(int VideoWorkerSettings::*option) {
    // The result is null while there is no render service. Otherwise it points into that service's
    // settings, so use it at once and do not keep it.
    if (!RenderService::exists()) return nullptr;
    return &(RenderService::get().video.settings.*option);
}

bool readViewOption(int VideoWorkerSettings::*option, bool absent) {
    int* value = viewOption(option);
    return value ? std::atomic_ref<int>(*value).load() != 0 : absent;
}

void writeViewOption(int VideoWorkerSettings::*option, bool enable) {
    // Without a service the value is dropped, not kept for later.
    if (int* value = viewOption(option)) std::atomic_ref<int>(*value).store(enable ? 1 : 0);
}

Effect::CameraGridOptions cameraGridOptions() {
    if (!RenderService::exists()) return {false, 0, 0};
    const auto& settings = RenderService::get().video.settings;
    return {settings.cameraGrid != 0, settings.cameraGridStep, settings.cameraGridRange};
}

// For a control without group audio state the gains are left untouched, so callers must look at
// the answer first.
bool groupAudioGains(const Edit::Object& control, float& left, float& right) {
    const auto* group = findGroupAudioControlState(&control);
    if (!group) return false;
    left = group->leftGain;
    right = group->rightGain;
    return true;
}

} // namespace

const Effect::PlacementServices& enginePlacements() {
    // Built once, on first use, and kept until the program ends, so its address can be handed out.
    // The option lambdas ask for the service on each call, which lets the table be built before a
    // service exists.
    static const Effect::PlacementServices services = [] {
        Effect::PlacementServices all = placementServices();
        all.getVisibleClippingObject = [] { return readViewOption(&VideoWorkerSettings::visibleClippingObject, true); };
        all.setVisibleClippingObject = [](bool visible) {
            writeViewOption(&VideoWorkerSettings::visibleClippingObject, visible);
        };
        all.getCameraFreeView = [] { return readViewOption(&VideoWorkerSettings::cameraFreeView, false); };
        all.setCameraFreeView = [](bool freeView) { writeViewOption(&VideoWorkerSettings::cameraFreeView, freeView); };
        all.getCameraGridOptions = cameraGridOptions;
        all.getGroupAudioGains = groupAudioGains;
        all.setCameraGuidePoint = [](const Effect::ObjectTransformContext& placement, const Effect::Vector4& point) {
            if (auto* camera = cameraState(placement)) camera->guidePoint = point;
        };
        return all;
    }();
    return services;
}

// Only the model is taken from the edit side's facts, afresh on each call; the placements pointer
// leads to the one shared table.
Effect::EffectFacts effectFacts() {
    return {Edit::effectFacts().model, &enginePlacements(), &Cache::serviceImageCaches()};
}

} // namespace Render
