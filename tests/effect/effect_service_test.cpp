/*
 * Checks how the registry is filled, searched and kept alive. Movements are registered first, then
 * effects, and both draw order numbers from one counter; a class that cannot be registered is
 * reported in a message box and left out, while looking up an unknown name throws. The Registry
 * fixture works on a service of its own, whereas the RegistryLifetime tests go through the
 * process-wide one, which acquire and release count and which must be gone again at the end of
 * each test.
 */
#include "effect/effect_define.h"
#include "effect/effect_item_number.h"
#include "foundation/exception.h"
#include "foundation/message_box.h"
#include "tests/effect/registry_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Effect;
using RegistryTest::BlurEffect;
using RegistryTest::NamedEffect;

// Registers one source or output effect per case of the output choice, plus a filter. The order of
// the registrations matters, since tests compare the resulting numbers.
class Registry : public RegistryTest::Fixture {
protected:
    void SetUp() override {
        // The recording box goes in before anything is registered, so a failure during the build
        // is kept in its requests. TearDown puts the previous box back only after the registry is
        // gone.
        previousBox = System::MessageBox::install(box);
        build([](EffectService& service) {
            service.registerEffect<NamedEffect>("フレームバッファ", 1, 1, EffectKind::FrameBuffer);
            service.registerEffect<NamedEffect>("画像ファイル", 1, 1);
            service.registerEffect<NamedEffect>("音声ファイル", 1, 2);
            service.registerEffect<NamedEffect>("動画ファイル", 1, 3);
            service.registerEffect<NamedEffect>("カメラ効果", 1, 4);
            service.registerEffect<NamedEffect>("標準描画", 2, 1, EffectKind::StandardDrawing);
            service.registerEffect<NamedEffect>("音声再生", 2, 2);
            service.registerEffect<NamedEffect>("映像再生", 2, 3);
            service.registerEffect<NamedEffect>("基本出力", 2, 1, EffectKind::BasicOutput);
            service.registerEffect<BlurEffect>();
        });
    }
    void TearDown() override {
        RegistryTest::Fixture::TearDown();
        System::MessageBox::install(previousBox);
    }

    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
};

TEST_F(Registry, MovementsComeFirstAndShareTheNumbersWithEffects) {
    EXPECT_EQ(service->findMovement("移動無し").order, 0);
    EXPECT_EQ(service->findMovement("直線移動(時間制御)").order, 3);
    EXPECT_EQ(service->findEffect("フレームバッファ").order, 4);
    EXPECT_EQ(service->findEffect("ぼかし").order, 13);
    EXPECT_EQ(service->findEffect("ぼかし").label, "ぼかし");
    EXPECT_EQ(service->findEffect("ぼかし").key, "Effect.ぼかし");
    EXPECT_TRUE(service->initialized);
    // These globals point at objects owned by the registry, so they are valid only while it lives.
    EXPECT_EQ(noMoveMovement, service->findMovement("移動無し").movement.get());
    EXPECT_EQ(movieRangeMovement, service->findMovement("再生範囲").movement.get());
    // Registering builds the prototype and sets up its defaults exactly once.
    EXPECT_EQ(static_cast<BlurEffect&>(*service->findEffect("ぼかし").prototype).initDefaultCalls, 1);
    EXPECT_TRUE(box->requests.empty());
}

// フレームバッファ and 画像ファイル are registered with the same two numbers and still get different outputs, so
// the kind has to be considered besides the media. A source with no matching output throws.
TEST_F(Registry, TheOutputEffectFollowsTheSourcesMedia) {
    struct Case {
        const char* source;
        const char* output;
    } const cases[] = {
        {"フレームバッファ", "基本出力"},
        {"画像ファイル", "標準描画"},
        {"音声ファイル", "音声再生"},
        {"動画ファイル", "映像再生"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(service->getOutputEffect(service->findEffect(entry.source)).getName(), entry.output) << entry.source;
    try {
        service->getOutputEffect(service->findEffect("カメラ効果"));
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("invalid input effect type."), std::string::npos);
    }
}

// A failed registration returns null and does not throw, so one bad class cannot stop the others.
// Set-up uses 14 numbers, four movements and ten effects, and the two failures here bring the
// count to 16.
TEST_F(Registry, DuplicatesAndBrokenClassesAreReportedAndSkipped) {
    EXPECT_EQ(service->registerEffect<BlurEffect>(), nullptr);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text,
              "Failed to register effect. [ぼかし]\n\nDuplicate effects with the same key exist.");

    class Unbuildable : public NamedEffect {
    public:
        Unbuildable() : NamedEffect("壊れた", 3, 1) {}
        // Throws while the class is being registered, after its constructor has succeeded. The map
        // must not keep the half-registered entry.
        void createCommonResource() override { throw std::runtime_error("no shader"); }
    };
    EXPECT_EQ(service->registerEffect<Unbuildable>(), nullptr);
    ASSERT_EQ(box->requests.size(), 2u);
    // This message names the class, where the one for the duplicate names the effect.
    EXPECT_NE(box->requests[1].text.find("Unbuildable]\n\nno shader"), std::string::npos);
    EXPECT_FALSE(service->effectMap.contains("壊れた"));
    EXPECT_EQ(service->registrationCount, 16); // both attempts used up a number

    try {
        service->findEffect("壊れた");
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("not found effect."), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("壊れた"), std::string::npos);
    }
}

// The new instance is a separate object from the prototype, so editing it leaves the defaults
// alone, yet the definition recognises it as its own.
TEST_F(Registry, ANewInstanceSharesTheDefinition) {
    auto& define = service->findEffect("ぼかし");
    auto instance = define.createEffect();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, define.prototype);
    EXPECT_TRUE(define.isDefineOf(*instance));
    EXPECT_FALSE(service->findEffect("画像ファイル").isDefineOf(*instance));
    EXPECT_EQ(define.getRole(), EffectRole::Filter);
    EXPECT_EQ(define.getMediaKind(), EffectMedia::Video);
    EXPECT_THROW(define.createObject(0, 0), System::Exception);
}

// Two acquires give one registry and need two releases: the first leaves it in place, the second
// destroys it and sets the movement globals back to null. From then on get throws, so code that
// may run without a registry asks exists first.
TEST(RegistryLifetime, TheProcessRegistryLivesUntilTheLastRelease) {
    EXPECT_FALSE(EffectService::exists());
    EffectService::Phases phases;
    phases.builtinMovements = &RegistryTest::registerStandInMovements;
    auto& first = EffectService::acquire(phases);
    auto& second = EffectService::acquire(phases);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&EffectService::get(), &first);
    EXPECT_NE(noMoveMovement, nullptr);
    EffectService::release();
    ASSERT_TRUE(EffectService::exists());
    EXPECT_EQ(&EffectService::get(), &first);
    EffectService::release();
    EXPECT_FALSE(EffectService::exists());
    EXPECT_EQ(noMoveMovement, nullptr);
    EXPECT_THROW(EffectService::get(), System::Exception);

    // Without the movements the framework relies on, the registry is not built.
    EffectService::Phases empty;
    // A failed acquire is not counted, so no release follows it.
    EXPECT_THROW(EffectService::acquire(empty), System::Exception);
    EXPECT_FALSE(EffectService::exists());
}

// The registry must be reachable through get while its phases still run, because reading an item's
// text looks up the movement there.
TEST(RegistryLifetime, RegistrationAlreadyFindsTheRegistryBeingBuilt) {
    EffectService::Phases phases;
    phases.builtinMovements = &RegistryTest::registerStandInMovements;
    const EffectService* seen = nullptr;
    std::string read;
    phases.firstEffects = [&](EffectService& service) {
        // get throws when there is no registry, so exists is asked first; seen then stays null and
        // the comparison below fails plainly.
        seen = EffectService::exists() ? &EffectService::get() : nullptr;
        EXPECT_EQ(seen, &service);
        // A stored value read while registering finds its movement by name.
        EffectItemNumber item(nullptr, "X", 0, -100, 100, 1);
        item.fromString("0,10,直線移動,0");
        read = item.toString();
    };
    auto& registry = EffectService::acquire(phases);
    EXPECT_EQ(seen, &registry);
    EXPECT_EQ(read, "0,10,直線移動,0");
    EffectService::release();
    EXPECT_FALSE(EffectService::exists());

    // A phase that fails after the registry could be found leaves none behind.
    phases.presets = [](EffectService&) { throw std::runtime_error("broken presets"); };
    // The movements and first effects have already run when this phase throws, so the clean-up has
    // to undo both the published registry and the movement globals.
    EXPECT_THROW(EffectService::acquire(phases), std::runtime_error);
    EXPECT_FALSE(EffectService::exists());
    EXPECT_EQ(noMoveMovement, nullptr);
    // And the next start builds a registry as before.
    phases.presets = {};
    auto& next = EffectService::acquire(phases);
    ASSERT_TRUE(EffectService::exists());
    EXPECT_EQ(&next, &EffectService::get());
    EffectService::release();
    EXPECT_FALSE(EffectService::exists());
}

} // namespace
