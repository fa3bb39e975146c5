/*
 * Keeps track of which control walk each thread works for, and finds the control records on
 * objects. A Scope installs a walk for its thread, and WalkValue asks for it at every read and
 * write.
 */
#include "render/control_state.h"

#include "effect/effect_base.h"
#include "model/object.h"

namespace Render {
namespace {

template <class State>
State* findHeadState(const Edit::Object* object) {
    // Only the first effect is looked at; a record further down the chain is not found.
    if (!object || object->effects.empty() || !object->effects.front()) return nullptr;
    return dynamic_cast<State*>(object->effects.front().get());
}

// A new thread starts with no walk, so each task thread needs a Scope of its own.
thread_local ControlWalk* currentWalk = nullptr;

} // namespace

ControlWalk::Scope::Scope(ControlWalk* walk) : previous_(currentWalk) { currentWalk = walk; }

// Nested scopes have to end in reverse order on the thread that made them, or a stale walk is put
// back.
ControlWalk::Scope::~Scope() { currentWalk = previous_; }

ControlWalk* ControlWalk::current() { return currentWalk; }

std::mutex& ControlWalk::outsideMutex() {
    static std::mutex mutex;
    return mutex;
}

CameraControlState* findCameraControlState(const Edit::Object* object) {
    return findHeadState<CameraControlState>(object);
}

GroupControlState* findGroupControlState(const Edit::Object* object) {
    return findHeadState<GroupControlState>(object);
}

GroupAudioControlState* findGroupAudioControlState(const Edit::Object* object) {
    return findHeadState<GroupAudioControlState>(object);
}

} // namespace Render
