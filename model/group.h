#pragma once
// A group of timeline objects. The group refers to its members without owning them; each member
// holds the group through a shared handle. Group numbers exist only in files.
#include <memory>
#include <unordered_set>

namespace Edit {

class Object;

class Group {
public:
    std::unordered_set<Object*> members;
};

// Takes the object out of its group; nothing for an object without group.
void removeObjectFromGroup(Object& object);
// Moves the object into the group (out of any group it was in).
void addObjectToGroup(Object& object, const std::shared_ptr<Group>& group);

} // namespace Edit
