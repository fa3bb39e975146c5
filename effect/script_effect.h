#pragma once
// The base of the effects that run a script: script files' effects, the text source and the
// script control. It writes their header (name, role and media) and holds what the script host
// reads: the record the effects of one script share, and the script's parameters by key.
#include "effect/effect_base.h"
#include "effect/script_runner.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {

class ScriptEffect : public EffectBase {
public:
    // One parameter of the script header under its key ("track0", "@local " and a name).
    struct KeyedItem {
        std::string key;
        EffectItem* item;
    };

    ~ScriptEffect() override;

    // The item under the key; null when absent.
    EffectItem* findItem(std::string_view key) const;
    // Takes an item made with this effect's `items` as its list and maps it under the key; a key
    // already present keeps its first item (the new one stays listed and owned, unmapped).
    EffectItem& addItem(std::string key, std::unique_ptr<EffectItem> item);
    // Rebuilds the prototype's header items in this instance (effect/script_effect_setup.cpp).
    void shareResource(EffectBase& prototype) override;
    // A drag on an anchor the script published moves the values it was published for: the tracks,
    // or the numbers of a list value (effect/script_effect_setup.cpp). Other events: not handled.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    // Shared by the prototype and every instance; never null. The effect's name points into it.
    std::shared_ptr<const ScriptRecord> record;
    // The header's parameters in declaration order, walked so when they are handed to the script.
    std::vector<KeyedItem> itemMap;

protected:
    // A built-in script: its record has the effect name as display name, no folder, no text and
    // the default engine. The menu kind follows the media; no menu folder.
    ScriptEffect(const char* name, EffectRole role, EffectMedia media);
    // A script file's effect: named by its record's display name.
    ScriptEffect(std::shared_ptr<const ScriptRecord> scriptRecord, EffectRole role, EffectMedia media);

private:
    std::vector<std::unique_ptr<EffectItem>> ownedItems_;
};

} // namespace Effect
