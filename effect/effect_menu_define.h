#pragma once
// Menu definitions of the effect menus: effects and aliases. The effect definition itself belongs
// to the registry; the alias definition is the entry of one alias file.
#include "effect/effect_kinds.h"
#include "effect/menu_define_base.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Edit {
class EditCommand;
}

namespace Effect {

class EffectBase;

class EffectMenuDefine : public Menu::MenuDefineBase {
public:
    using Menu::MenuDefineBase::MenuDefineBase;

    // An effect's role, or an alias's kind (ObjectAlias or EffectAlias).
    virtual EffectRole getRole() = 0;
    virtual EffectMedia getMediaKind() = 0;
    virtual EffectMedia getMenuKind() = 0;
    // Creates a new object from this entry at the layer and frame.
    virtual void createObject(int layer, int frame) = 0;
    // Adds this entry's effects to the object of the edit command, next to `effect`.
    virtual void addToObject(Edit::EditCommand& command, EffectBase* effect, bool replace) = 0;
    // Whether an effect instance belongs to this entry; base: false.
    virtual bool isDefineOf(const EffectBase& effect);
};

class AliasDefine : public EffectMenuDefine {
public:
    inline static constexpr EffectRole objectAlias = EffectRole::ObjectAlias;
    inline static constexpr EffectRole effectAlias = EffectRole::EffectAlias;

    // Listed under "Effect.<extension>.<alias name>", visible, with no folder.
    AliasDefine(std::string_view aliasName, std::string_view extension, EffectRole kind, int order);

    // The alias name, not translated.
    std::string getName() const override;
    std::string getDisplayName() const override;
    EffectRole getRole() override;
    // Read from the alias file on first use; Any while it cannot be read, retried on the next call.
    EffectMedia getMediaKind() override;
    EffectMedia getMenuKind() override;
    // Load the alias through the edit commands of the project model; "not implement." until it
    // is installed.
    void createObject(int layer, int frame) override;
    void addToObject(Edit::EditCommand& command, EffectBase* effect, bool replace) override;

    // "%Alias%/<alias name>.<extension>" with the path variable expanded.
    std::string getPath() const;

    std::string aliasName; // the file's name without folder and extension
    std::string extension; // "object" or "effect"
    EffectRole kind = EffectRole::Any;
    EffectMedia media = EffectMedia::Any; // Any until the alias file has been read
    EffectMedia menuKind = EffectMedia::Any;

private:
    void readKinds();
};

} // namespace Effect
