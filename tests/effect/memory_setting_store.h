#pragma once
// The main ini in memory for the menu definitions' tests: sections of keys and values, and the
// sections in the order they were written.
#include "effect/menu_define_base.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RegistryTest {

class MemoryStore : public Menu::MenuSettingStore {
public:
    bool hasSection(std::string_view section) const override { return sections.contains(std::string(section)); }
    std::optional<std::string> getValue(std::string_view section, std::string_view key) const override {
        auto found = sections.find(std::string(section));
        if (found == sections.end()) return std::nullopt;
        auto value = found->second.find(std::string(key));
        if (value == found->second.end()) return std::nullopt;
        return value->second;
    }
    void setValue(std::string_view section, std::string_view key, std::string_view value) override {
        sections[std::string(section)][std::string(key)] = std::string(value);
        if (writes.empty() || writes.back() != section) writes.emplace_back(section);
    }
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::vector<std::string> writes; // each section once per run of writes to it
};

// Installs the store for the life of the object.
class StoreScope {
public:
    explicit StoreScope(Menu::MenuSettingStore& store) { Menu::setMenuSettingStore(&store); }
    ~StoreScope() { Menu::setMenuSettingStore(nullptr); }
    StoreScope(const StoreScope&) = delete;
    StoreScope& operator=(const StoreScope&) = delete;
};

} // namespace RegistryTest
