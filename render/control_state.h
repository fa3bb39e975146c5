#pragma once
// What the camera and group controls keep for the objects they govern. The control effects carry
// these records beside their items; the render engine finds them on the head effect of a control
// object, so that it needs no knowledge of the effect classes themselves.
#include "render/matrix.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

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
    // The point the preview's axis guides pass through (w 1), or none (w 0): cleared by the
    // camera's first call of a frame and set by the focused object's anchors while the governed
    // objects are drawn, before the second call reads it.
    Vector4 guidePoint{};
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

class GroupAudioWalk;

// One gain of a group audio control. Two walks of one scene may run at once (the audio worker,
// and a video worker rendering the scene's sound for a waveform), each on its own block: inside a
// walk's tasks the gain reads and writes that walk's own value (see GroupAudioWalk::Scope), so
// neither walk sees or races with the other's. Outside any walk it keeps a value of its own.
class GroupAudioGain {
public:
    GroupAudioGain() = default;
    GroupAudioGain(const GroupAudioGain& other) : own_(other.own_) {}
    GroupAudioGain& operator=(const GroupAudioGain& other) { return *this = static_cast<float>(other); }
    GroupAudioGain& operator=(float value);
    GroupAudioGain& operator*=(float factor) { return *this = static_cast<float>(*this) * factor; }
    operator float() const;

private:
    float own_ = 1.0f;
};

// The gains that the group audio controls of one walk wrote; shared by the walk's tasks.
class GroupAudioWalk {
public:
    // While alive, the gains read and written on this thread are those of the walk (none: their
    // own); the walk installed before is restored at the end.
    class Scope {
    public:
        explicit Scope(GroupAudioWalk* walk);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        GroupAudioWalk* previous_;
    };

    static GroupAudioWalk* current();
    float read(const GroupAudioGain* gain, float fallback);
    void write(const GroupAudioGain* gain, float value);

private:
    std::mutex mutex_; // the walk's object tasks may run on more than one thread
    std::unordered_map<const GroupAudioGain*, float> values_;
};

// Written by the group audio control's control work for the current block, except the enclosing
// layer, which the audio render section keeps (the same for every walk of the scene).
class GroupAudioControlState {
public:
    virtual ~GroupAudioControlState() = default;
    GroupAudioGain leftGain;
    GroupAudioGain rightGain;
    std::atomic<int> enclosingLayer{-1};
};

// The record carried by the object's head effect, or none (also for no object or an empty chain).
CameraControlState* findCameraControlState(const Edit::Object* object);
GroupControlState* findGroupControlState(const Edit::Object* object);
GroupAudioControlState* findGroupAudioControlState(const Edit::Object* object);

} // namespace Render
