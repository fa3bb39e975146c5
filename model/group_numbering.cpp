/*
 * Both look-ups insert at first use into maps of the instance, so a repeated group or number gets
 * the same answer.
 */
#include "model/group_numbering.h"

#include "model/group.h"

namespace Edit {

int GroupNumbering::getNumber(const Group* group) {
    auto [it, inserted] = numbers_.emplace(group, nextNumber_);
    if (inserted) ++nextNumber_;
    return it->second;
}

std::shared_ptr<Group> GroupNumbering::getGroup(int number) {
    auto& group = groups_[number];
    if (!group) group = std::make_shared<Group>();
    return group;
}

} // namespace Edit
