#pragma once
// Everything a menu lists by name (effects, aliases, movements, presets, colours, fonts) is a menu
// definition: a named entry whose folder ("label"), position ("order") and visibility ("hide") the
// user can change, kept in the main ini under the section "<category>.<name>". Values are loaded
// when the definition is built and written back when it is destroyed.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Menu {

// The main ini as the menu definitions use it: values of keys in named sections. The main ini
// document implements it; tests use an in-memory store.
class MenuSettingStore {
public:
    virtual ~MenuSettingStore() = default;
    virtual bool hasSection(std::string_view section) const = 0;
    // The value of the key, or none when the section or the key is absent.
    virtual std::optional<std::string> getValue(std::string_view section, std::string_view key) const = 0;
    // Creates the section and the key as needed.
    virtual void setValue(std::string_view section, std::string_view key, std::string_view value) = 0;
};

// The store every definition binds to; installed once at start-up, on the main thread, and kept
// until the last definition is gone. Without a store the definitions keep their defaults.
void setMenuSettingStore(MenuSettingStore* store);
MenuSettingStore* menuSettingStore();

class MenuDefineBase {
public:
    // Binds to the section "<category>.<name>" and loads its values; a stored value wins over its
    // default, an unreadable number gives the default.
    MenuDefineBase(std::string_view category, std::string_view name, int defaultOrder, std::string_view defaultLabel,
                   bool visible);
    // Writes label, order and hide back into the store.
    virtual ~MenuDefineBase();
    MenuDefineBase(const MenuDefineBase&) = delete;
    MenuDefineBase& operator=(const MenuDefineBase&) = delete;

    // Writes the values back now; the definition then writes nothing when destroyed, since a newer
    // one of the same key (or none, once the store is gone) owns the section. For a definition that
    // a menu may still hold after its registry dropped it.
    void retire();

    virtual std::string getName() const = 0;
    // Base: getName.
    virtual std::string getDisplayName() const;

    std::string key; // category, ".", name
    std::string label; // the menu folder, "" for the top level
    int order = 0; // lists are sorted by it, ascending
    int hide = 0; // non-zero leaves the entry out of the menus

private:
    void save() const;

    bool retired_ = false;
};

// Sorts definitions by "order", smallest first; equal orders come in no particular order.
template <typename Define>
void sortByOrder(std::vector<Define*>& list) {
    std::sort(list.begin(), list.end(), [](const Define* a, const Define* b) { return a->order < b->order; });
}

// The definitions held by a map (name -> definition), sorted by "order".
template <typename Map>
std::vector<typename Map::mapped_type*> listByOrder(Map& map) {
    std::vector<typename Map::mapped_type*> list;
    list.reserve(map.size());
    for (auto& entry : map) list.push_back(&entry.second);
    sortByOrder(list);
    return list;
}

// The distinct non-empty menu folders of a list of definitions, in the order of their first use.
template <typename Define>
std::vector<std::string> collectLabels(const std::vector<Define*>& list) {
    std::vector<std::string> labels;
    std::unordered_set<std::string> seen;
    for (const Define* define : list)
        if (!define->label.empty() && seen.insert(define->label).second) labels.push_back(define->label);
    return labels;
}

} // namespace Menu
