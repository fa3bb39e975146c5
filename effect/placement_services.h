#pragma once
// What the effect framework asks of the render engine about an object's placement: the placement
// the render gives it, its matrices, and what the camera and group controls that govern it keep.
// The render engine builds on the framework, so it hands these over in the facts of each call.
#include "effect/effect_context.h"
#include "effect/effect_matrix.h"

#include <optional>

namespace Effect {

// What the controls governing a placement keep for the current frame.
struct ControlFacts {
    // A camera control governs: its viewing direction (target minus eye).
    std::optional<Vector3> cameraDirection;
    // A group control governs: whether it only moves (no zoom, no rotation), and where its origin
    // lands on the screen (its world matrix times its view).
    bool group = false;
    bool groupTranslationOnly = true;
    Matrix4 groupScreenMatrix{};
};

struct CameraGridOptions {
    bool grid = true;
    float step = 200.0f;
    float range = 10000.0f;
};

struct PlacementServices {
    // The placement of the object being drawn: a control's own view, else the head object's
    // output view.
    void (*getObjectTransformContext)(EffectContext& context, ObjectTransformContext& out) = nullptr;
    // Translate(-centre) x Scale(zoom) x RotZ x RotY x RotX x Translate(position).
    Matrix4 (*getObjectLocalMatrix)(const ObjectTransformContext& placement) = nullptr;
    // The local matrix, then the governing group control's world matrix.
    Matrix4 (*getObjectWorldMatrix)(const ObjectTransformContext& placement) = nullptr;
    // The default view of a width x height target (eye 1024 units in front).
    Matrix4 (*getScreenMatrix)(const ObjectTransformContext& placement, int width, int height) = nullptr;
    // The camera control's view-projection, else the group control's view, else the screen
    // matrix of the placement's target.
    Matrix4 (*getViewProjectionMatrix)(const ObjectTransformContext& placement) = nullptr;
    Matrix4 (*getCameraGroupMatrix)(const ObjectTransformContext& placement) = nullptr;
    ControlFacts (*getControlFacts)(const ObjectTransformContext& placement) = nullptr;
    // The preview setting "VisibleClippingObject" of the video render worker.
    bool (*getVisibleClippingObject)() = nullptr;
    void (*setVisibleClippingObject)(bool visible) = nullptr;
    // The preview setting "CameraFreeView": the preview looks through the scene's free camera.
    bool (*getCameraFreeView)() = nullptr;
    void (*setCameraFreeView)(bool freeView) = nullptr;
    // Optional. The ground grid of the camera guides: "CameraGrid", "CameraGridStep",
    // "CameraGridRange". None: no grid.
    CameraGridOptions (*getCameraGridOptions)() = nullptr;
    // Optional. The point the camera control draws its axis guides through; none: no guides.
    void (*setCameraGuidePoint)(const ObjectTransformContext& placement, const Vector4& point) = nullptr;
    // Optional. The left and right gains of a group audio control; none: no group gains.
    bool (*getGroupAudioGains)(const Edit::Object& control, float& left, float& right) = nullptr;
};

} // namespace Effect
