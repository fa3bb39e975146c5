#include "render/control_state.h"

#include "effect/effect_base.h"
#include "model/object.h"

namespace Render {
namespace {

template <class State>
State* findHeadState(const Edit::Object* object) {
    if (!object || object->effects.empty() || !object->effects.front()) return nullptr;
    return dynamic_cast<State*>(object->effects.front().get());
}

thread_local GroupAudioWalk* currentWalk = nullptr;

} // namespace

GroupAudioGain& GroupAudioGain::operator=(float value) {
    if (auto* walk = GroupAudioWalk::current())
        walk->write(this, value);
    else
        own_ = value;
    return *this;
}

GroupAudioGain::operator float() const {
    auto* walk = GroupAudioWalk::current();
    return walk ? walk->read(this, own_) : own_;
}

GroupAudioWalk::Scope::Scope(GroupAudioWalk* walk) : previous_(currentWalk) { currentWalk = walk; }

GroupAudioWalk::Scope::~Scope() { currentWalk = previous_; }

GroupAudioWalk* GroupAudioWalk::current() { return currentWalk; }

float GroupAudioWalk::read(const GroupAudioGain* gain, float fallback) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(gain);
    return found == values_.end() ? fallback : found->second;
}

void GroupAudioWalk::write(const GroupAudioGain* gain, float value) {
    std::lock_guard lock(mutex_);
    values_[gain] = value;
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
