/*
 * Reads a definition's folder, position and visibility from the installed store when it is built,
 * and writes them back once: in retire, or else in the destructor. The store is a bare pointer in
 * currentStore, looked up afresh for each load and save, so replacing it changes where later saves
 * go. Both write paths share save, and retired_ decides which of them runs it.
 */
#include "effect/menu_define_base.h"

#include "effect/number_text.h"
#include "foundation/hook.h"
#include "foundation/log.h"

#include <stdexcept>
#include <string>

namespace Menu {
namespace {

// Set and read on the main thread only: definitions are built and destroyed there.
System::Hook<MenuSettingStore*> currentStore{
    {"Menu::setMenuSettingStore", "setting service", "definitions keep their defaults"}};

constexpr std::string_view labelKey = "label";
constexpr std::string_view orderKey = "order";
constexpr std::string_view hideKey = "hide";

// Only a std::logic_error from the parse, the base of std::invalid_argument and std::out_of_range,
// turns into the fallback; another exception leaves the constructor.
int loadInt(const MenuSettingStore& store, std::string_view section, std::string_view key, int fallback) {
    auto text = store.getValue(section, key);
    if (!text) return fallback;
    try {
        return Effect::parseDecimalInt(*text);
    } catch (const std::logic_error&) {
        return fallback;
    }
}

} // namespace

void setMenuSettingStore(MenuSettingStore* store) { currentStore.set(store); }

MenuSettingStore* menuSettingStore() { return currentStore.get(); }

MenuDefineBase::MenuDefineBase(std::string_view category, std::string_view name, int defaultOrder,
                               std::string_view defaultLabel, bool visible)
    : key(std::string(category) + "." + std::string(name)),
      label(defaultLabel),
      order(defaultOrder),
      hide(visible ? 0 : 1) {
    const MenuSettingStore* store = currentStore.get();
    if (!store || !store->hasSection(key)) return;
    // Only an absent key keeps the default: a stored empty label replaces it and puts the entry at
    // the top level.
    if (auto text = store->getValue(key, labelKey)) label = *text;
    order = loadInt(*store, key, orderKey, order);
    hide = loadInt(*store, key, hideKey, hide);
}

MenuDefineBase::~MenuDefineBase() {
    if (retired_) return;
    // An exception leaving a destructor would end the program, so a failed write is only logged.
    try {
        save();
    } catch (const std::exception& error) {
        System::Log::warn("Menu::MenuDefineBase::~MenuDefineBase", "%s", error.what());
    }
}

void MenuDefineBase::retire() {
    if (retired_) return;
    // Set before the write, so a save that throws is not tried again by the destructor.
    retired_ = true;
    try {
        save();
    } catch (const std::exception& error) {
        System::Log::warn("Menu::MenuDefineBase::retire", "%s", error.what());
    }
}

std::string MenuDefineBase::getDisplayName() const { return getName(); }

void MenuDefineBase::save() const {
    MenuSettingStore* store = currentStore.get();
    if (!store) return;
    store->setValue(key, labelKey, label);
    store->setValue(key, orderKey, std::to_string(order));
    store->setValue(key, hideKey, std::to_string(hide));
}

} // namespace Menu
