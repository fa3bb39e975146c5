/*
 * Provides the common base of effects that run a script. The constructors fill the effect's header
 * from a script record, and addItem stores each parameter so that findItem can look it up by key.
 * Ownership and lookup are separate lists, so an item can be owned without having a key.
 */
#include "effect/script_effect.h"

#include "effect/effect_item.h"

namespace Effect {

namespace {

std::shared_ptr<const ScriptRecord> builtinRecord(const char* effectName) {
    auto made = std::make_shared<ScriptRecord>();
    made->name = effectName;
    return made;
}

} // namespace

ScriptEffect::ScriptEffect(const char* effectName, EffectRole effectRole, EffectMedia effectMedia)
    : ScriptEffect(builtinRecord(effectName), effectRole, effectMedia) {
    // Built-in effects keep their literal name as registry key, as every built-in does.
    name = effectName;
}

ScriptEffect::ScriptEffect(std::shared_ptr<const ScriptRecord> scriptRecord, EffectRole effectRole,
                           EffectMedia effectMedia)
    : record(std::move(scriptRecord)) {
    // A raw pointer into the record's string: it holds only while that record lives and its name
    // is unchanged.
    name = record->name.c_str();
    role = effectRole;
    media = effectMedia;
    menuKind = effectMedia;
    label = "";
}

ScriptEffect::~ScriptEffect() = default;

EffectItem* ScriptEffect::findItem(std::string_view key) const {
    for (const KeyedItem& entry : itemMap)
        if (entry.key == key) return entry.item;
    return nullptr;
}

EffectItem& ScriptEffect::addItem(std::string key, std::unique_ptr<EffectItem> item) {
    // Taken before the move, which leaves the unique_ptr empty.
    EffectItem& added = *item;
    ownedItems_.push_back(std::move(item));
    if (!findItem(key)) itemMap.push_back({std::move(key), &added});
    return added;
}

} // namespace Effect
