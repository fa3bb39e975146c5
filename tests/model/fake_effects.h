#pragma once
// Small stand-ins for the built-in effects and the registry: same names, roles, media and menu
// kinds, one integer item each (and a layer range on the controls).
#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "model/effect_registry.h"

#include <map>
#include <memory>
#include <string>

namespace FakeEffects {

// The header bytes as the effects' tables give them.
struct Header {
    const char* name;
    std::uint8_t role;
    std::uint8_t media;
    std::uint8_t menuKind;
    const char* defaultInput = nullptr; // the source an output brings along
    Effect::EffectKind kind = Effect::EffectKind::Ordinary;
};

class FakeEffect : public Effect::EffectBase {
public:
    FakeEffect(const Header& header, const Effect::EffectDefine* defaultInput);
    std::shared_ptr<Effect::EffectBase> createInstance() override;
    const Effect::EffectDefine* getDefaultInputEffect() override { return defaultInput; }
    Effect::EffectItemInteger& getLayerRange() override { return range; }

    Effect::EffectItemInteger value{&items, Effect::ItemType::Integer, "値"};
    Effect::EffectItemLayerRange range{&items, Effect::ItemType::LayerRange, "対象レイヤー数"};

private:
    Header header;
    const Effect::EffectDefine* defaultInput;
};

// Every fake effect by name; installs itself as the current registry while it lives.
class FakeRegistry : public Edit::EffectRegistry {
public:
    FakeRegistry();
    ~FakeRegistry() override;

    std::shared_ptr<Effect::EffectBase> findEffect(const std::string& name) override;
    std::shared_ptr<Effect::EffectBase> getOutputEffect(const Effect::EffectBase& source) override;
    std::shared_ptr<Effect::EffectBase> getPrototype(const Effect::EffectDefine& define) override;
    const Effect::EffectBase& loadDefaultSetting(const std::shared_ptr<Effect::EffectBase>& prototype) override;

    FakeEffect& prototype(const std::string& name);

    // When set, handed out as every definition's default setting.
    std::shared_ptr<Effect::EffectBase> defaultSettingOverride;

private:
    std::map<std::string, std::shared_ptr<FakeEffect>> prototypes;
};

} // namespace FakeEffects
