#pragma once
// A registry for the framework's own tests: stand-in movements under the names the framework
// relies on, and small effects with numeric and switch items.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
#include "tests/effect/registry_handle.h"
#include "tests/effect/stub_types.h"

#include <gtest/gtest.h>

#include <memory>

namespace RegistryTest {

// Holds its point values section by section.
class StepMovement : public Effect::MovementBase {
public:
    StepMovement(const char* key, int points, bool isListed = true) {
        name = key;
        pointCount = points;
        listed = isListed;
    }
    double getValue(const Effect::EffectItemNumber& item, const Effect::SectionPosition& section,
                    const Effect::EffectContextCommon&) const override {
        return item.getPointValue(section.index);
    }
};

inline void registerStandInMovements(Effect::EffectService& service) {
    service.registerMovement<StepMovement>("移動無し", 1);
    service.registerMovement<StepMovement>("再生範囲", 2, false);
    service.registerMovement<StepMovement>("直線移動", -1);
    service.registerMovement<StepMovement>("直線移動(時間制御)", -1);
}

inline const char* const blurName = "ぼかし";

// A filter with two numeric items and a switch, after the blur.
class BlurEffect : public Effect::EffectBase {
public:
    BlurEffect() {
        name = blurName;
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Video;
        menuKind = Effect::EffectMedia::Video;
        label = "ぼかし";
        fixed.value = false;
    }
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<BlurEffect>(); }
    void initDefault() override { ++initDefaultCalls; }

    Effect::EffectItemNumber range{&items, "範囲", 5, 0, 500, 1};
    Effect::EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.1};
    Effect::EffectItemCheck fixed{&items, Effect::ItemType::Check, "サイズ固定"};
    int initDefaultCalls = 0;
};

// An effect of any name, role and media without items.
class NamedEffect : public Effect::EffectBase {
public:
    NamedEffect(const char* key, std::uint8_t effectRole, std::uint8_t effectMedia,
                Effect::EffectKind effectKind = Effect::EffectKind::Ordinary) {
        name = key;
        kind = effectKind;
        role = static_cast<Effect::EffectRole>(effectRole);
        media = static_cast<Effect::EffectMedia>(effectMedia);
        menuKind = media;
    }
    std::shared_ptr<Effect::EffectBase> createInstance() override {
        return std::make_shared<NamedEffect>(name, static_cast<std::uint8_t>(role), static_cast<std::uint8_t>(media),
                                             kind);
    }
};

class Fixture : public ::testing::Test {
protected:
    // Builds the registry with the stand-in movements and the effects that `effects` registers.
    void build(std::function<void(Effect::EffectService&)> effects = {}) {
        Effect::EffectService::Phases phases;
        phases.builtinMovements = &registerStandInMovements;
        phases.firstEffects = std::move(effects);
        service.reset();
        service = acquireRegistry(phases);
    }
    void SetUp() override { build(); }
    void TearDown() override { service.reset(); }

    RegistryHandle service;
};

} // namespace RegistryTest
