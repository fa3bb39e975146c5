#pragma once
// The render engine's placement for the framework's tests: the context's own placement, the
// matrices of an object's placement as the render engine composes them, and a camera or group
// that a test sets.
#include "effect/placement_services.h"

#include <cmath>
#include <optional>

namespace PlacementTest {

using Effect::Matrix4;

inline Matrix4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

inline Matrix4 rotationY(float degrees) {
    const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

inline Matrix4 rotationX(float degrees) {
    const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

inline Matrix4 rotationZ(float degrees) {
    const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Translate(-centre) x Scale(zoom) x RotZ x RotY x RotX x Translate(position).
inline Matrix4 localMatrix(const Effect::ObjectTransformContext& p) {
    using Effect::multiply;
    Matrix4 m = multiply(translation(-p.centerX, -p.centerY, -p.centerZ),
                         Matrix4{p.zoomX, 0, 0, 0, 0, p.zoomY, 0, 0, 0, 0, p.zoomZ, 0, 0, 0, 0, 1});
    m = multiply(multiply(multiply(m, rotationZ(p.rotationZ)), rotationY(p.rotationY)), rotationX(p.rotationX));
    return multiply(m, translation(p.x, p.y, p.z));
}

// The default view of a width x height target: the eye 1024 units in front, focal length 1024.
inline Matrix4 screenMatrix(const Effect::ObjectTransformContext& p, int width, int height) {
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    return {2048 / w, 0, 0, 0, 0, -2048 / h, 0, 0, 2 * p.x / w, -2 * p.y / h, 0, 1, 0, 0, 51.2f, 1024};
}

// What a test's camera or group gives; one at a time.
struct Controls {
    std::optional<Effect::Vector3> cameraDirection;
    Matrix4 cameraViewProjection{};
    bool group = false;
    bool groupTranslationOnly = true;
    Matrix4 groupView{};
    bool visibleClipping = true;
    bool cameraFreeView = false;
};

inline Controls& controls() {
    static Controls current;
    return current;
}

class FakePlacement {
public:
    FakePlacement() {
        controls() = {};
        services_.getObjectTransformContext = [](Effect::EffectContext& context, Effect::ObjectTransformContext& out) {
            out = context.transform;
        };
        services_.getObjectLocalMatrix = localMatrix;
        services_.getObjectWorldMatrix = localMatrix;
        services_.getScreenMatrix = screenMatrix;
        services_.getViewProjectionMatrix = [](const Effect::ObjectTransformContext& p) {
            if (controls().cameraDirection) return controls().cameraViewProjection;
            if (controls().group) return controls().groupView;
            return screenMatrix(p, targetWidth, targetWidth);
        };
        services_.getCameraGroupMatrix = services_.getViewProjectionMatrix;
        services_.getControlFacts = [](const Effect::ObjectTransformContext&) {
            Effect::ControlFacts facts;
            facts.cameraDirection = controls().cameraDirection;
            facts.group = controls().group;
            facts.groupTranslationOnly = controls().groupTranslationOnly;
            facts.groupScreenMatrix = controls().groupView;
            return facts;
        };
        services_.getVisibleClippingObject = [] { return controls().visibleClipping; };
        services_.setVisibleClippingObject = [](bool visible) { controls().visibleClipping = visible; };
        services_.getCameraFreeView = [] { return controls().cameraFreeView; };
        services_.setCameraFreeView = [](bool freeView) { controls().cameraFreeView = freeView; };
    }
    // What the test hands to its contexts and events.
    const Effect::PlacementServices* services() const { return &services_; }
    FakePlacement(const FakePlacement&) = delete;
    FakePlacement& operator=(const FakePlacement&) = delete;

    // The square target that placements without camera or group are projected onto.
    static inline int targetWidth = 64;

private:
    Effect::PlacementServices services_;
};

} // namespace PlacementTest
