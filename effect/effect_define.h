#pragma once
// The registry entry of an effect: its menu settings under "Effect.<name>", the prototype instance
// from which new effects are made, and the user's default setting of the effect, kept in
// "%Default%/<name>.effect".
#include "effect/effect_menu_define.h"

#include <memory>
#include <string>

namespace Effect {

class EffectBase;

class EffectDefine : public EffectMenuDefine {
public:
    // Listed under "Effect.<name>" with the prototype's label as its default folder.
    EffectDefine(std::shared_ptr<EffectBase> prototype, int order);

    std::string getName() const override;
    // Translated while a language file is active.
    std::string getDisplayName() const override;
    EffectRole getRole() override;
    EffectMedia getMediaKind() override;
    EffectMedia getMenuKind() override;
    // The edit commands "create object" and "set effect" of the project model; "not implement."
    // until it is installed.
    void createObject(int layer, int frame) override;
    void addToObject(Edit::EditCommand& command, EffectBase* effect, bool replace) override;
    // True when the effect is an instance of this definition (same name pointer).
    bool isDefineOf(const EffectBase& effect) override;

    // A new instance sharing the prototype's class resources.
    std::shared_ptr<EffectBase> createEffect() const;

    // "%Default%/<name>.effect" with the path variable expanded.
    std::string getDefaultSettingPath() const;
    // The prototype, with the user's default setting read into it on the first call after
    // registration or after a save.
    std::shared_ptr<EffectBase> loadDefaultSetting();
    // Stores an instance of this definition as the default setting; others are ignored.
    void saveDefaultSetting(const EffectBase& effect);
    // Deletes the default setting and gives the prototype the built-in defaults again.
    void resetDefaultSetting(const EffectBase& effect);

    std::shared_ptr<EffectBase> prototype;
    bool defaultLoaded = false;
};

} // namespace Effect
