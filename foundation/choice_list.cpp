/*
 * Keeps labels in an owning list, with a map from value to its label's address and a hash index
 * from label to value.
 */
#include "foundation/choice_list.h"

#include <stdexcept>

namespace System {

void ChoiceList::add(int value, std::string_view label) {
    const std::string& text = texts.emplace_back(label);
    // A repeated value keeps its earlier pointer.
    labels.try_emplace(value, &text);
    updateIndex();
}

void ChoiceList::updateIndex() {
    // If 1 and 2 are both labelled "a", the index stays one short and later adds rescan; "a" keeps
    // 1.
    if (index.size() >= labels.size()) return;
    for (const auto& [value, label] : labels) index.try_emplace(*label, value);
}

bool ChoiceList::contains(std::string_view label) const { return index.contains(std::string(label)); }

int ChoiceList::at(std::string_view label) const {
    auto found = index.find(std::string(label));
    if (found == index.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second;
}

int ChoiceList::firstValue() const { return labels.empty() ? 0 : labels.begin()->first; }

const std::string& ChoiceList::labelOf(int value) const {
    auto found = labels.find(value);
    if (found == labels.end()) throw std::out_of_range("invalid map<K, T> key");
    return *found->second;
}

} // namespace System
