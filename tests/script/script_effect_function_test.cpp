// obj.effect: the filters behind the script, or one filter by name with parameters, applied to the
// object image in the middle of a script.
#include "effect/effect_base.h"
#include "effect/effect_config.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "media/direct3d_service.h"
#include "tests/captured_log.h"
#include "tests/effect/registry_fixture.h"
#include "tests/media/gpu_fixture.h"
#include "tests/script/script_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

// A filter that widens the image by its "幅" and notes what it was given.
class Widen : public Effect::EffectBase {
public:
    // Role and media decide whether obj.effect accepts this class: the tests below call it by the
    // name set here, while two other registered effects are refused.
    Widen() {
        name = "拡幅";
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Video;
        menuKind = media;
    }
    // Each instance starts from the item defaults, so parameters given in one call do not carry
    // over to the next.
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<Widen>(); }
    Effect::ImageHandle filterVideo(Effect::EffectContext&, Effect::ImageHandle image) override {
        // The note is taken before the new image is built, so an empty list proves that the filter
        // never ran. A width of 6 with the check set gives "6 marked".
        calls().push_back(std::to_string(roundToInt(width.getPointValue(0))) + (mark.value ? " marked" : ""));
        // Only the size matters to the tests: the new buffer keeps height and format, and no
        // pixels are copied. An image 4 wide with a value of 6 comes out 10 wide.
        return std::make_unique<Media::ResourceBuffer>(image->width + static_cast<std::uint32_t>(width.values[0]),
                                                       image->height, image->format);
    }
    // One list shared by all instances, because the tests never hold the instance that obj.effect
    // runs. It outlives a single test and has to be cleared between them.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> list;
        return list;
    }
    // The cast cuts towards zero, so half is added away from zero first: 2.5 gives 3 and -2.5
    // gives -3.
    static int roundToInt(double v) { return static_cast<int>(v + (v < 0 ? -0.5 : 0.5)); }

    // Both items attach to the inherited list, which is constructed before them. The names given
    // here are the ones scripts must use.
    Effect::EffectItemNumber width{&items, "幅", 0, 0, 100, 1};
    Effect::EffectItemCheck mark{&items, Effect::ItemType::Check, "印"};
};

class EffectFunction : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    EffectFunction() {
        MediaTest::gpu();
        Effect::EffectService::Phases phases;
        phases.builtinMovements = &RegistryTest::registerStandInMovements;
        // Besides the filter, two effects are registered that obj.effect must refuse although
        // their names are known.
        phases.firstEffects = [](Effect::EffectService& s) {
            s.registerEffect<Widen>();
            s.registerEffect<RegistryTest::NamedEffect>("画像", 1, 1);
            s.registerEffect<RegistryTest::NamedEffect>("音量", 3, 2);
        };
        // The handle stays in a member, so it lasts as long as the test and goes before the script
        // host underneath.
        registry = RegistryTest::acquireRegistry(phases);
        Widen::calls().clear();
    }

    // Runs the code on an image of 4 x 3 and answers the image's width afterwards (0: none).
    std::uint32_t runOnImage(const std::string& code) {
        // Cleared on every call, so recorded() holds the values of the latest run only; the
        // filter's own notes are left alone.
        recorded().clear();
        auto file = script(GetParam());
        auto instance = service->runner().createInstance(*file, &context);
        // The image has to be in place before the run, since obj.effect works on it in the middle
        // of the script.
        instance->setImage(std::make_unique<Media::ResourceBuffer>(4, 3, Media::DxgiFormat::R16G16B16A16Float));
        instance->run(code, Effect::ScriptOrigin::ScriptFile);
        auto image = instance->takeImage();
        return image ? image->width : 0;
    }

    RegistryTest::RegistryHandle registry;
};

INSTANTIATE_TEST_SUITE_P(BothEngines, EffectFunction, ::testing::ValuesIn(engines));

TEST_P(EffectFunction, WithoutFiltersBehindTheScriptTheImageStays) {
    EXPECT_EQ(runOnImage("obj.effect() record(tostring(obj.w))"), 4u);
    EXPECT_EQ(recorded(), std::vector<std::string>{"4"});
    EXPECT_TRUE(Widen::calls().empty());
}

TEST_P(EffectFunction, ANamedFilterTakesItsParametersByExactName) {
    TestSupport::CapturedLog log;
    // The value of the unknown name costs one line; the others are applied.
    EXPECT_EQ(runOnImage("obj.effect('拡幅', '幅', 6, '無い', 1, '印', '1') record(tostring(obj.w))"), 10u);
    EXPECT_EQ(Widen::calls(), std::vector<std::string>{"6 marked"});
    EXPECT_EQ(recorded(), std::vector<std::string>{"10"}) << "the variables are written again";
    const auto lines = log.find("SCRIPT", "テスト");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "invalid filter effect param. effect=拡幅 param=無い");
    // A value is data for the item's reader, never code: a number item refuses this text.
    Widen::calls().clear();
    // The run throws before the filter is reached. The list was emptied just above because the
    // first run had left its note there.
    EXPECT_THROW(runOnImage("obj.effect('拡幅', '幅', 'os.exit()', '印', 0)"), std::exception);
    EXPECT_TRUE(Widen::calls().empty());
}

TEST_P(EffectFunction, AnOlderParameterNameReachesItsItemThroughTheTableOfOlderNames) {
    TestSupport::TempDir folder;
    // The section carries the filter's name, and each line maps an older name to an item's name.
    // The last one leads to a name the filter lacks; the log then shows the name as the script
    // wrote it.
    TestSupport::writeFile(folder.path() / "effect.conf", "[OldScript.拡幅]\r\nwidth=幅\r\nmark=印\r\nghost=無い\r\n");
    System::IniFile config;
    config.loadFile((folder.path() / "effect.conf").string());
    Effect::setEffectConfig(&config);
    TestSupport::CapturedLog log;
    const std::uint32_t width =
        runOnImage("obj.effect('拡幅', 'width', 6, 'mark', '1', 'ghost', 2) record(tostring(obj.w))");
    // The configuration is a local object known by its address, so it is withdrawn before the test
    // ends and the width is checked afterwards.
    Effect::setEffectConfig(nullptr);
    EXPECT_EQ(width, 10u);
    EXPECT_EQ(Widen::calls(), std::vector<std::string>{"6 marked"});
    // An older name that names no item is as unknown as any other.
    EXPECT_EQ(log.texts("SCRIPT"), std::vector<std::string>{"invalid filter effect param. effect=拡幅 param=ghost"});
}

TEST_P(EffectFunction, AnUnknownOrNonFilterNameCostsOneLineAndNothingElse) {
    // The first name is registered nowhere, the other two belong to effects that are not filters;
    // all three get the same message.
    for (const char* name : {"無い効果", "画像", "音量"}) {
        SCOPED_TRACE(name);
        // A fresh capture for each name keeps the count at one line. The parameter that follows
        // the refused name adds no line of its own.
        TestSupport::CapturedLog log;
        EXPECT_EQ(runOnImage(std::string("obj.effect('") + name + "', '幅', 6)"), 4u);
        const auto lines = log.find("SCRIPT", "テスト");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, std::string("invalid filter effect. effect=") + name);
    }
    EXPECT_TRUE(Widen::calls().empty());
}

TEST_P(EffectFunction, AMovementScriptHasNoImageToFilter) {
    Effect::ScriptRecord file{
        .name = "動き", .text = "obj.effect() return 1", .engine = service->findScriptPlugin(GetParam().c_str())};
    try {
        // A movement run has no object image, so obj.effect must raise an error; getting past this
        // call is the failure.
        Effect::runScriptMovement({.record = &file}, "test");
        ADD_FAILURE() << "ran";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("not effect script."), std::string::npos) << error.what();
    }
}

} // namespace
