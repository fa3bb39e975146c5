// The registry's own presets and palettes: loaded as its last phase, found by the colour look-up of
// text objects, and released after every other definition.
#include "effect/effect_service.h"
#include "tests/effect/preset_fixture.h"
#include "tests/effect/registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::EffectService;

class RegistryPresets : public RegistryTest::PresetFixture {
protected:
    // The registry is released first because its release still writes settings and may report
    // through the message box; only then does the base put the previous box back.
    void TearDown() override {
        service.reset();
        RegistryTest::PresetFixture::TearDown();
    }

    // The presets phase is optional, so one fixture builds both kinds of registry. acquireRegistry
    // throws while an earlier registry is held, so a test that builds twice has to reset service
    // in between.
    void build(bool withPresets) {
        EffectService::Phases phases;
        phases.builtinMovements = &RegistryTest::registerStandInMovements;
        phases.firstEffects = [](EffectService& registry) { registry.registerEffect<RegistryTest::BlurEffect>(); };
        if (withPresets) phases.presets = &EffectService::loadPresets;
        service = RegistryTest::acquireRegistry(phases);
    }

    RegistryTest::RegistryHandle service;
};

TEST_F(RegistryPresets, TheLastPhaseLoadsPresetsThenPalettes) {
    data.write("Default/Mine.params", "params=0.1,0.2,0.3,0.4\r\n");
    data.write("Default/Mine.palette", "5=123456|Ink\r\n");
    // The files have to be in place before this call, since the presets are loaded while the
    // registry is built.
    build(true);
    auto& presets = service->movementParamsManager;
    EXPECT_TRUE(presets.movementParamsMap.contains("加速")); // shipped beside the program
    EXPECT_EQ(presets.movementParamsMap.at("Mine").values, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    // The folder has a palette of its own, so the built-in one is not added.
    EXPECT_EQ(service->paletteManager.paletteMap.size(), 1u);
    // The look-up that text objects use.
    EXPECT_EQ(Effect::findPresetColor("Ink"), (System::ColorRGBA{0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 1.0f}));
    EXPECT_EQ(Effect::findPresetColor("ink"), std::nullopt);
    EXPECT_TRUE(box->requests.empty());
    service.reset();
    // Without a registry the look-up finds nothing instead of failing.
    EXPECT_EQ(Effect::findPresetColor("Ink"), std::nullopt);
}

TEST_F(RegistryPresets, AFreshFolderGetsTheDefaultPaletteAndTheOtherRegistriesTouchNothing) {
    build(false);
    EXPECT_TRUE(service->movementParamsManager.movementParamsMap.empty());
    EXPECT_TRUE(service->paletteManager.paletteMap.empty());
    EXPECT_FALSE(std::filesystem::exists(data.path() / "Default/default.palette"));
    service.reset();

    build(true);
    EXPECT_TRUE(std::filesystem::exists(data.path() / "Default/default.palette"));
    EXPECT_EQ(Effect::findPresetColor("white"), (System::ColorRGBA{1, 1, 1, 1}));
}

TEST_F(RegistryPresets, DefinitionsAreReleasedInTheirOrder) {
    build(true);
    // Building writes settings too; cleared so that only the writes of the release are counted.
    store.writes.clear();
    service.reset();
    // The category of each run of writes, repeated categories folded.
    std::vector<std::string> categories;
    // "Color.black" gives the category "Color". Only neighbours are folded, so a category that
    // came back later would appear twice and fail the comparison.
    for (const auto& section : store.writes) {
        std::string category = section.substr(0, section.find('.'));
        if (categories.empty() || categories.back() != category) categories.push_back(category);
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"Movement", "Effect", "Color", "Params"}));
    EXPECT_EQ(store.sections.at("Params.加減速").at("hide"), "0");
    EXPECT_EQ(store.sections.at("Color.black").at("label"), "");
}

} // namespace
