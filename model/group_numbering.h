#pragma once
// Group numbers for one file read, file write or paste: writers number each group at its first
// appearance (1, 2, 3 ...; 0 means no group), readers and paste make one new group per number.
#include <memory>
#include <unordered_map>

namespace Edit {

class Group;

class GroupNumbering {
public:
    // The group's number, given the next one at its first appearance.
    int getNumber(const Group* group);
    // The new group of that number, made at its first use.
    std::shared_ptr<Group> getGroup(int number);

private:
    std::unordered_map<const Group*, int> numbers_;
    std::unordered_map<int, std::shared_ptr<Group>> groups_;
    int nextNumber_ = 1;
};

} // namespace Edit
