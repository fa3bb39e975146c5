// The state of one effect in ini sections: the project and alias files' sections, the per-effect
// default settings and the sections of the older exchange format.
#include "effect/effect_base.h"
#include "effect/effect_config.h"
#include "foundation/exception.h"
#include "foundation/log.h"

namespace Effect {
namespace {

EffectItem* findItem(const EffectBase& effect, std::string_view name) {
    for (auto* item : effect.items)
        if (item->name == name) return item;
    return nullptr;
}

} // namespace

void EffectBase::loadIniSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section) {
    // A switch that is not a number stops the whole section before any item is read.
    bool disable = section.findValue("effect.disable").toInt(0) != 0;
    bool displayHide = section.findValue("display.hide").toInt(0) != 0;
    bool displayLock = section.findValue("display.lock").toInt(0) != 0;
    effect.disable = disable;
    effect.displayHide = displayHide;
    effect.displayLock = displayLock;
    // Files list the items in their order, so each item's key is looked for first where the
    // previous one was found; a search of the whole section takes any other order.
    auto next = section.begin();
    const auto end = section.end();
    for (auto* item : effect.items) {
        const System::IniFile::VALUE* found = nullptr;
        for (auto entry = next; entry != end; ++entry) {
            if (entry->first == item->name) {
                found = &entry->second;
                next = ++entry;
                break;
            }
        }
        if (!found) {
            if (!section.hasKey(item->name)) continue;
            found = &section.findValue(item->name);
        }
        const auto& value = *found;
        try {
            item->fromString(value.text);
        } catch (const std::exception& error) {
            System::Log::warn("Effect::EffectBase::loadIniSectionParameter",
                              "ini file effect parameter invalid. [%s](%s) %s %s", effect.name, item->name,
                              value.describePlace(), System::exceptionText(error));
        }
    }
}

void EffectBase::saveIniSectionParameter(const EffectBase& effect, System::IniFile::Save& file) {
    file.writeValue("effect.name", effect.name);
    if (effect.disable) file.writeValue("effect.disable", "1");
    if (effect.displayHide) file.writeValue("display.hide", "1");
    if (effect.displayLock) file.writeValue("display.lock", "1");
    for (const auto* item : effect.items) file.writeValue(item->name, item->toString());
}

void EffectBase::loadPvoSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section) {
    effect.disable = section.findValue("_disable").toInt(0) != 0;
    for (const auto& [key, value] : section) {
        if (key == "_name") continue;
        try {
            EffectItem* item = findItem(effect, key);
            if (!item) item = findOldScriptItem(effect, key);
            if (item) item->fromOldString(value.text, key, effect.name, false);
        } catch (const std::exception&) {
            System::Log::warn("Effect::EffectBase::loadPvoSectionParameter",
                              "ini file effect parameter invalid. [%s](%s)", effect.name, key);
        }
    }
}

EffectItem* EffectBase::findOldScriptItem(const EffectBase& effect, std::string_view oldKey) {
    auto section = getEffectConfigSection(std::string("OldScript.") + effect.name);
    if (!section.hasKey(oldKey)) return nullptr;
    return findItem(effect, section.findValue(oldKey).text);
}

void EffectBase::setItemData(const EffectBase& other) {
    if (items.size() != other.items.size())
        throw System::buildMessageException("Effect::EffectBase::setItemData", "different number of items.");
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->copyValue(*other.items[i]);
}

} // namespace Effect
