#pragma once
// The matrices of an object's placement, and of the camera and group controls that govern it.
#include "effect/effect_context.h"
#include "effect/placement_services.h"
#include "render/matrix.h"

namespace Render {

// Translate(-centre) x Scale(zoom) x RotZ x RotY x RotX x Translate(position).
Matrix getObjectLocalMatrix(const Effect::ObjectTransformContext& placement);
// Scale(zoom) x RotZ x RotY x RotX.
Matrix getObjectRotationScaleMatrix(const Effect::ObjectTransformContext& placement);
// The local matrix, then the governing group control's world matrix.
Matrix getObjectWorldMatrix(const Effect::ObjectTransformContext& placement);
// The perspective of an object without camera or group control on a width x height target, centred
// on the object's own position: the eye 1024 units in front with focal length 1024, so a point at
// depth 0 keeps its pixel size; clip depth 51.2 / (z + 1024) grows for nearer points.
Matrix getScreenMatrix(const Effect::ObjectTransformContext& placement, int width, int height);
// The camera control's view-projection, else the group control's view, else the screen matrix of
// the placement's target.
Matrix getViewProjectionMatrix(const Effect::ObjectTransformContext& placement);
// The controls' part of the placement: group world x camera view-projection, the camera alone,
// group world x group view, or Translate(0, 0, -position z) x the screen matrix.
Matrix getCameraGroupMatrix(const Effect::ObjectTransformContext& placement);
// What the effects may know of the governing controls: the camera's direction, the group's screen
// matrix and whether it only moves.
Effect::ControlFacts getControlFacts(const Effect::ObjectTransformContext& placement);

// The effects' placement services answered by the render engine: the placement and its matrices
// and the control facts. The view options stay empty here.
Effect::PlacementServices placementServices();
// The same with the preview's view options of the render service (while there is one) and the
// group audio gains: what the render sections hand to the effects.
const Effect::PlacementServices& enginePlacements();
// The facts the render sections hand to each effect call: the model's answers and the engine's
// placements.
Effect::EffectFacts effectFacts();

} // namespace Render
