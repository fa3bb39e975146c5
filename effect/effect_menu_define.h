#pragma once
// Menu definitions of the effect menus: effects and aliases. The effect definition itself belongs
// to the registry; the alias definition is the entry of one alias file.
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

    // An effect's role (1 to 4), or an alias's kind (100 object alias, 101 effect alias).
    virtual std::uint8_t getRole() = 0;
    virtual std::uint8_t getMediaKind() = 0;
    virtual std::uint8_t getMenuKind() = 0;
    // Creates a new object from this entry at the layer and frame.
    virtual void createObject(int layer, int frame) = 0;
    // Adds this entry's effects to the object of the edit command, next to `effect`.
    virtual void addToObject(Edit::EditCommand& command, EffectBase* effect, bool replace) = 0;
    // Whether an effect instance belongs to this entry; base: false.
    virtual bool isDefineOf(const EffectBase& effect);
};

// What an alias definition needs of the rest of the program: the alias file and the registry to
// learn the aliased effect's kinds, and the edit commands that load an alias. Installed by the
// registry before it registers aliases.
class AliasEnvironment {
public:
    virtual ~AliasEnvironment() = default;
    // The keys and values of one section of an ini file, in file order; empty when the section is
    // absent. Throws when the file cannot be read.
    virtual std::vector<std::pair<std::string, std::string>> readIniSection(const std::string& path,
                                                                            const std::string& section) = 0;
    // The definition registered under the effect name; throws when there is none.
    virtual EffectMenuDefine& findEffect(const std::string& name) = 0;
    virtual void loadObjectAlias(const std::string& path, int layer, int frame) = 0;
    virtual void loadEffectAlias(Edit::EditCommand& command, const std::string& path, EffectBase* effect,
                                 bool replace) = 0;
};

class AliasDefine : public EffectMenuDefine {
public:
    inline static constexpr std::uint8_t objectAlias = 100;
    inline static constexpr std::uint8_t effectAlias = 101;

    // Listed under "Effect.<extension>.<alias name>", visible, with no folder.
    AliasDefine(std::string_view aliasName, std::string_view extension, std::uint8_t kind, int order);

    static void setEnvironment(AliasEnvironment* environment);
    static bool hasEnvironment();

    // The alias name, not translated.
    std::string getName() const override;
    std::string getDisplayName() const override;
    std::uint8_t getRole() override;
    // Read from the alias file on first use; 0 while it cannot be read, retried on the next call.
    std::uint8_t getMediaKind() override;
    std::uint8_t getMenuKind() override;
    void createObject(int layer, int frame) override;
    void addToObject(Edit::EditCommand& command, EffectBase* effect, bool replace) override;

    // "%Alias%/<alias name>.<extension>" with the path variable expanded.
    std::string getPath() const;

    std::string aliasName; // the file's name without folder and extension
    std::string extension; // "object" or "effect"
    std::uint8_t kind = 0;
    std::uint8_t media = 0; // 0 until the alias file has been read
    std::uint8_t menuKind = 0;

private:
    void readKinds();
};

} // namespace Effect
