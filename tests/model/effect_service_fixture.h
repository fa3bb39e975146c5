/*
 * Base fixture for tests that need real effect registration without the full effect set. The four
 * effect classes fill in the header fields of their base in the constructor and hang their items
 * on its item list. registerSmallEffects passes them to the service as one phase of building the
 * registry; the fixture then wraps the resulting service and makes the wrapper current. The
 * wrapper depends on the service, so it is built after it and goes away before it.
 */
#pragma once
// A registry with the built-in movements and small effects under built-in names (an image source
// with a file item, its picture output, a blur filter and a group control), seen by the object
// model through the service registry.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
#include "effects/builtin_movements.h"
#include "model/service_effect_registry.h"
#include "tests/effect/registry_handle.h"

#include <gtest/gtest.h>

#include <memory>

namespace ModelTest {

class ImageSource : public Effect::EffectBase {
public:
    ImageSource() {
        name = "画像ファイル";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
        menuKind = Effect::EffectMedia::Video;
    }
    // Makes a fresh effect with the constructor's values; nothing is copied from the object it is
    // called on.
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<ImageSource>(); }

    // The items receive the address of the base's list, which exists by now because the base is
    // constructed before the members. Members are initialised in declaration order, so reordering
    // these lines changes the order in which the items are built.
    Effect::EffectItemFile file{&items, Effect::ItemType::File, "ファイル"};
    Effect::EffectItemNumber displayNumber{&items, "表示番号", 0, 0, 10000, 1};
    Effect::EffectItemCheck numbered{&items, Effect::ItemType::Check, "連番ファイル"};
};

class PictureOutput : public Effect::EffectBase {
public:
    PictureOutput() {
        name = "標準描画";
        role = Effect::EffectRole::Output;
        media = Effect::EffectMedia::Video;
        kind = Effect::EffectKind::StandardDrawing;
        menuKind = Effect::EffectMedia::Video;
    }
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<PictureOutput>(); }

    Effect::EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    Effect::EffectItemNumber zoom{&items, "拡大率", 100, 0, 10000, 0.001};
};

class BlurFilter : public Effect::EffectBase {
public:
    BlurFilter() {
        name = "ぼかし";
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Video;
        menuKind = Effect::EffectMedia::Video;
    }
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<BlurFilter>(); }

    Effect::EffectItemNumber range{&items, "範囲", 5, 0, 500, 1};
};

class GroupControl : public Effect::EffectBase {
public:
    GroupControl() {
        name = "グループ制御";
        role = Effect::EffectRole::Control;
        media = Effect::EffectMedia::Video;
        kind = Effect::EffectKind::GroupControl;
        menuKind = Effect::EffectMedia::Video;
    }
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<GroupControl>(); }
    // Hands out the effect's own item by reference, so the result is valid only as long as this
    // effect lives.
    Effect::EffectItemInteger& getLayerRange() override { return range; }

    Effect::EffectItemLayerRange range{&items, Effect::ItemType::LayerRange, "対象レイヤー数"};
};

inline void registerSmallEffects(Effect::EffectService& service) {
    service.registerEffect<ImageSource>();
    service.registerEffect<PictureOutput>();
    service.registerEffect<BlurFilter>();
    service.registerEffect<GroupControl>();
}

// Builds the registry with the built-in movements and the given effects (the small ones above by
// default) for the life of the fixture.
class EffectServiceFixture : public ::testing::Test {
protected:
    // The default argument also makes this the default constructor, which TEST_F needs. A function
    // passed by a derived fixture replaces the four small effects rather than adding to them.
    explicit EffectServiceFixture(std::function<void(Effect::EffectService&)> effects = &registerSmallEffects) {
        Effect::EffectService::Phases phases;
        phases.builtinMovements = &Effect::registerBuiltinMovements;
        phases.firstEffects = std::move(effects);
        service = RegistryTest::acquireRegistry(phases);
        registry = std::make_unique<Edit::ServiceEffectRegistry>(*service);
        // Only the raw pointer is handed over here; the fixture keeps ownership.
        Edit::EffectRegistry::setCurrent(registry.get());
    }
    // The body runs before the members are destroyed, so the current pointer is cleared while the
    // registry still exists.
    ~EffectServiceFixture() override { Edit::EffectRegistry::setCurrent(nullptr); }

    // Declared before the wrapper built on it, and therefore destroyed after it.
    RegistryTest::RegistryHandle service;
    std::unique_ptr<Edit::ServiceEffectRegistry> registry;
};

} // namespace ModelTest
