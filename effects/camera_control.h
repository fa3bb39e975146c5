#pragma once
// "カメラ制御": views the objects of the following layers through a camera in 3-D.
#include "effect/effect_item_layer_object.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_effect.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"
#include "render/control_state.h"

#include <array>

namespace Effect {

// A camera: one in each camera control and one in each scene as its free view. The layout is the
// scene's stored free view: eye, target and up (four floats each), tilt, distance.
struct CameraParam {
    Vector4 eye{0.0f, 0.0f, -1024.0f, 1.0f};
    Vector4 target{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 up{0.0f, 1.0f, 0.0f, 0.0f};
    float tilt = 0.0f; // degrees about the viewing axis
    float distance = 1024.0f; // viewing distance in pixels

    static CameraParam fromView(const std::array<float, 14>& view);
    void toView(std::array<float, 14>& view) const;
};

// The camera's geometry, for the frame it renders (width x height pixels).
// The viewing distance of a field of view in degrees: 1024 for 0 or less.
float cameraViewingDistance(double fieldOfView, int height);
// Where the target equals the eye, the camera looks along +z: the target's z moves by 1.
Vector4 separatedTarget(const CameraParam& state);
// The left-handed look-to view of the state, turned by its tilt.
Matrix4 cameraViewMatrix(const CameraParam& state);
// Clip x = 2d x / W, clip y = -2d y / H, clip z = d / 20 and clip w = the view depth.
Matrix4 cameraProjectionMatrix(float distance, int width, int height);
// The view rays of the frame's top-left, top-right, bottom-right and bottom-left corners: from each
// corner at the viewing distance towards the eye, in world space.
std::array<Vector3, 4> cameraCornerRays(const CameraParam& state, int width, int height);

// The values a camera anchor carries from one drag event to the next.
struct CameraDragState {
    Matrix4 viewProjection{};
    Vector4 targetOffset{};
    Vector4 targetPoint{};
    float pitch = 0.0f; // from the +y axis
    float yaw = 0.0f;
    float length = 0.0f; // eye to target
    bool relative = false; // the target is the camera's own position plus the offset

    static CameraDragState fromEvent(const Anchor::AnchorEvent& event);
    void store(std::array<float, 16>& matrix, std::array<std::array<float, 4>, 5>& vectors) const;
};

// An orbit step: yaw and pitch turn by 0.0005 of a turn per pixel, the pitch kept off the vertical
// axis.
void orbitCamera(CameraDragState& state, int dx, int dy);
// The eye at the drag state's angles and length around its target point.
Vector4 orbitEye(const CameraDragState& state);

// The three pictures of the camera's view button, installed by the window; without them the button
// has no picture.
enum class CameraViewIcon { FreeView, Camera, LockedCamera };
using CameraViewIcons = cairo_surface_t* (*)(CameraViewIcon icon);
void setCameraViewIcons(CameraViewIcons icons);
bool hasCameraViewIcons();

class CameraControl : public MoveEffect, public OutputShaderEffect, public Render::CameraControlState {
public:
    CameraControl();
    std::shared_ptr<EffectBase> createInstance() override;
    EffectItemInteger& getLayerRange() override;

    // Twice per frame on the object worker: first (no camera in the context) the camera's state,
    // the lights of the camera effects and the view; second, after the governed objects were drawn,
    // the lighting and resolve passes and the camera effects' own work.
    void controlVideo(EffectContext& context) override;
    // The camera's own anchors; in free view also the position handle of its items.
    void publishAnchors(EffectContext& context, int width, int height) override;
    // 2 on the view button: free view on or off; 4: the camera drag; the others as every mover.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    // The point looked at: the camera's own position or the tracked object's, plus the offset.
    Vector4 computeTarget(EffectContext& context);
    // Whether the drag may write the position (and target) items at the event's point.
    bool canDragWrite(const Anchor::AnchorEvent& event) const;
    void dragCamera(Anchor::AnchorEvent& event);

    // The guide shaders, made once on the registry's prototype when there is a GPU.
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    struct CommonResource;

    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", -1024, -100000, 100000, 0.01};
    EffectItemNumber targetX{&items, "目標X", 0, -100000, 100000, 0.01};
    EffectItemNumber targetY{&items, "目標Y", 0, -100000, 100000, 0.01};
    EffectItemNumber targetZ{&items, "目標Z", 0, -100000, 100000, 0.01};
    EffectItemLayerObject targetLayer{&items, "目標レイヤー", 0, 0, 1000, 1}; // 0: none
    EffectItemNumber tilt{&items, "傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber fieldOfView{&items, "視野角", 0, 0, 120, 0.01}; // 0: the default view
    EffectItemLayerRange layerRange{&items, ItemType::LayerRange, "対象レイヤー数"};
    EffectItemNumber::LinkedItems positionList;
    EffectItemNumber::LinkedItems targetList;

    // Recomputed by the first call of every frame, for the walk of the scene that calls it.
    Render::WalkValue<CameraParam> camera;
    Render::WalkValue<bool> freeView = false;

private:
    void firstControl(EffectContext& context);
    void secondControl(EffectContext& context);
    // The state the view is computed from: the scene's free view in free view, else the camera's.
    CameraParam viewState(const EffectContext& context) const;
    // The tracked object's position on the target layer at the context, per point of the item.
    Vector4 trackedPosition(EffectContext& context);
    bool targetIsOwnLayer(const EffectContext& context) const;
    void addCameraAnchors(EffectContext& context);
    void setFreeView(Anchor::AnchorEvent& event);
    // Preview renders only: the ground grid, the target axes and, seen from the free view, the
    // camera's own frustum.
    void drawGuides(EffectContext& context);
    // A line quad of half-width `width` pixels on a frame of half size (halfWidth, halfHeight).
    void drawGuideLine(const Vector4& from, const Vector4& to, float halfWidth, float halfHeight, float width);
    void setGuideColour(const Vector4& colour);

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
