#pragma once
// What the camera and group controls keep for the objects they govern. The control effects carry
// these records beside their items; the render engine finds them on the head effect of a control
// object, so that it needs no knowledge of the effect classes themselves.
#include "render/matrix.h"

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Edit {
class Object;
}

namespace Render {

// The values that the controls of one walk of a scene write for the objects they govern; shared
// by the walk's tasks. Two walks of one scene may run at once: two workers rendering it, the
// audio worker beside a video worker rendering the scene's sound for a waveform, or a scene
// change's picture of an earlier frame inside a render of the same scene. Each walk writes and
// reads its own values (see WalkValue), so none sees or races with another's.
class ControlWalk {
public:
    // While alive, the values read and written on this thread are those of the walk (none: see
    // WalkValue); the walk installed before is restored at the end.
    class Scope {
    public:
        explicit Scope(ControlWalk* walk);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ControlWalk* previous_;
    };

    static ControlWalk* current();
    // What this walk wrote into the value, if anything.
    template <class T>
    std::optional<T> read(const void* value) {
        std::lock_guard lock(mutex_);
        auto found = values_.find(value);
        if (found == values_.end()) return std::nullopt;
        return std::any_cast<const T&>(found->second);
    }
    template <class T>
    void write(const void* value, const T& written) {
        std::lock_guard lock(mutex_);
        values_[value] = written;
    }

    // What a value reads outside any walk: the one the last walk wrote (tests read what a render
    // left); written by any walk's thread, so guarded.
    static std::mutex& outsideMutex();

private:
    std::mutex mutex_; // the walk's object tasks may run on more than one thread
    std::unordered_map<const void*, std::any> values_;
};

// One value of a control's record, written by its control work for the current frame or block:
// inside a walk it reads and writes that walk's own value; outside any walk, or before the walk
// wrote it, it reads the value written last.
template <class T>
class WalkValue {
public:
    WalkValue() = default;
    WalkValue(const T& value) : outside_(value) {}
    WalkValue(const WalkValue& other) : outside_(static_cast<T>(other)) {}
    WalkValue& operator=(const WalkValue& other) { return *this = static_cast<T>(other); }
    WalkValue& operator=(const T& value) {
        if (auto* walk = ControlWalk::current()) walk->write(this, value);
        std::lock_guard lock(ControlWalk::outsideMutex());
        outside_ = value;
        return *this;
    }
    WalkValue& operator*=(const T& factor) { return *this = static_cast<T>(*this) * factor; }
    T get() const { return *this; }
    operator T() const {
        if (auto* walk = ControlWalk::current())
            if (std::optional<T> written = walk->read<T>(this)) return *written;
        std::lock_guard lock(ControlWalk::outsideMutex());
        return outside_;
    }

private:
    T outside_{};
};

// Written by the camera control's control work for the current frame.
class CameraControlState {
public:
    virtual ~CameraControlState() = default;
    WalkValue<Matrix> viewProjection = identityMatrix();
    WalkValue<Vector4> direction = Vector4{0, 0, 1, 0}; // target minus eye
    // The point the preview's axis guides pass through (w 1), or none (w 0): cleared by the
    // camera's first call of a frame and set by the focused object's anchors while the governed
    // objects are drawn, before the second call reads it.
    WalkValue<Vector4> guidePoint;
};

// Written by the group control's control work for the current frame, except the enclosing layer,
// which the render section keeps.
class GroupControlState {
public:
    virtual ~GroupControlState() = default;
    WalkValue<Matrix> world = identityMatrix();
    WalkValue<Matrix> view = identityMatrix(); // the view-projection of the objects it governs
    WalkValue<bool> translationOnly = true;
    WalkValue<int> enclosingLayer = -1; // the layer of the enclosing group control, -1 when none
};

// One gain of a group audio control (see WalkValue).
using GroupAudioGain = WalkValue<float>;

// Written by the group audio control's control work for the current block, except the enclosing
// layer, which the audio render section keeps (the same for every walk of the scene).
class GroupAudioControlState {
public:
    virtual ~GroupAudioControlState() = default;
    GroupAudioGain leftGain = 1.0f;
    GroupAudioGain rightGain = 1.0f;
    std::atomic<int> enclosingLayer{-1};
};

// The record carried by the object's head effect, or none (also for no object or an empty chain).
CameraControlState* findCameraControlState(const Edit::Object* object);
GroupControlState* findGroupControlState(const Edit::Object* object);
GroupAudioControlState* findGroupAudioControlState(const Edit::Object* object);

} // namespace Render
