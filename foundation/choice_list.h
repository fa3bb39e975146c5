#pragma once
// A list of choices shared by every parameter that offers it: integer values with their labels,
// looked up either way. Projects store the label, so the first label of a value and the first
// value of a label stay what they were when added.
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace System {

class ChoiceList {
public:
    ChoiceList() = default;
    // Labels point into `texts`, whose nodes move along but are never copied.
    ChoiceList(ChoiceList&&) = default;
    ChoiceList& operator=(ChoiceList&&) = default;
    ChoiceList(const ChoiceList&) = delete;
    ChoiceList& operator=(const ChoiceList&) = delete;

    // Keeps the first label of a value; a label already indexed keeps its first value.
    void add(int value, std::string_view label);
    bool contains(std::string_view label) const;
    // Throws std::out_of_range("invalid unordered_map<K, T> key") for an unknown label.
    int at(std::string_view label) const;
    // The lowest value, or 0 for an empty list.
    int firstValue() const;
    // The value's label as stored; throws std::out_of_range("invalid map<K, T> key") for a
    // value not listed.
    const std::string& labelOf(int value) const;

    std::map<int, const std::string*> labels; // ascending values; texts owned by `texts`
    std::unordered_map<std::string, int> index;
    std::list<std::string> texts; // stable addresses

private:
    void updateIndex();
};

} // namespace System
