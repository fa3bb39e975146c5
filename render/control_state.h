#pragma once
// What the camera and group controls keep for the objects they govern. The control effects carry
// these records beside their items; the render engine finds them on the head effect of a control
// object, so that it needs no knowledge of the effect classes themselves.
#include "render/matrix.h"

#include <memory>

namespace Edit {
class Object;
}

namespace Render {

// Written by the camera control's control work for the current frame.
class CameraControlState {
public:
    virtual ~CameraControlState() = default;
    Matrix viewProjection = identityMatrix();
    Vector4 direction{0, 0, 1, 0}; // target minus eye
};

// Written by the group control's control work for the current frame, except the enclosing layer,
// which the render section keeps.
class GroupControlState {
public:
    virtual ~GroupControlState() = default;
    Matrix world = identityMatrix();
    Matrix view = identityMatrix(); // the view-projection of the objects it governs
    bool translationOnly = true;
    int enclosingLayer = -1; // the layer of the enclosing group control, -1 when none
};

// Written by the group audio control's control work for the current block, except the enclosing
// layer, which the audio render section keeps.
class GroupAudioControlState {
public:
    virtual ~GroupAudioControlState() = default;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    int enclosingLayer = -1;
};

// The record carried by the object's head effect, or none (also for no object or an empty chain).
CameraControlState* findCameraControlState(const Edit::Object* object);
GroupControlState* findGroupControlState(const Edit::Object* object);
GroupAudioControlState* findGroupAudioControlState(const Edit::Object* object);

} // namespace Render
