/*
 * Keeps both sides of a membership in step: the pointer in the group's set and the object's shared
 * handle.
 */
#include "model/group.h"

#include "model/object.h"

namespace Edit {

void removeObjectFromGroup(Object& object) {
    if (!object.group) return;
    object.group->members.erase(&object);
    // Dropped last, since this may destroy the group whose set was just edited.
    object.group.reset();
}

void addObjectToGroup(Object& object, const std::shared_ptr<Group>& group) {
    removeObjectFromGroup(object);
    object.group = group;
    if (group) group->members.insert(&object);
}

} // namespace Edit
