/*
 * Checks how menu definitions take their order, hide flag and label from a settings store and
 * write them back, and how movement and alias definitions build on that. A definition reads its
 * section when it is constructed and writes it when it is destroyed, or earlier if it is retired,
 * so the tests use inner scopes to choose the moment of the write. The fixtures install a store
 * kept in memory and remove it afterwards. The alias tests add a fake project model that serves
 * alias files from a map, counts the reads and records what it was asked to load.
 */
#include "effect/effect_base.h"
#include "effect/effect_environment.h"
#include "effect/effect_item_number.h"
#include "effect/effect_menu_define.h"
#include "effect/movement_base.h"
#include "foundation/exception.h"
#include "tests/effect/fake_model_environment.h"
#include "tests/effect/memory_setting_store.h"
#include "tests/effect/stub_types.h"
#include "tests/foundation/setting_scope.h"

#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using namespace Effect;

using RegistryTest::MemoryStore;

// The inherited constructor takes the section, the name, the default order, the default label and
// whether the entry starts visible: true gives hide 0, false gives hide 1. The fixed getName()
// lets a test tell the display name from the name in the key.
class TestDefine : public Menu::MenuDefineBase {
public:
    using Menu::MenuDefineBase::MenuDefineBase;
    std::string getName() const override { return "name"; }
};

class MenuDefinitions : public ::testing::Test {
protected:
    void SetUp() override { Menu::setMenuSettingStore(&store); }
    // Definitions local to a test body are destroyed before this runs, so their closing writes
    // still reach the store.
    void TearDown() override { Menu::setMenuSettingStore(nullptr); }
    MemoryStore store;
};

TEST_F(MenuDefinitions, ANewDefinitionTakesItsDefaultsAndStoresThemAtExit) {
    {
        TestDefine define("Effect", "ぼかし", 17, "ぼかし系", true);
        EXPECT_EQ(define.key, "Effect.ぼかし");
        EXPECT_EQ(define.order, 17); // the registration number
        EXPECT_EQ(define.hide, 0);
        EXPECT_EQ(define.label, "ぼかし系");
        EXPECT_EQ(define.getDisplayName(), "name");
        EXPECT_FALSE(store.hasSection("Effect.ぼかし"));
    }
    // The closing brace destroyed the definition, and that caused this write. Numbers are stored
    // as text, and values still at their defaults are written too.
    EXPECT_EQ(store.sections["Effect.ぼかし"],
              (std::map<std::string, std::string>{{"label", "ぼかし系"}, {"order", "17"}, {"hide", "0"}}));
}

TEST_F(MenuDefinitions, ARetiredDefinitionWritesAtOnceAndNothingWhenItGoes) {
    auto old = std::make_unique<TestDefine>("Effect", "人物", 17, "", true);
    old->label = "元";
    old->retire();
    EXPECT_EQ(store.sections["Effect.人物"]["label"], "元");
    // Its successor reads the section and changes it; the retired one, still held, goes later.
    {
        TestDefine successor("Effect", "人物", 17, "", true);
        EXPECT_EQ(successor.label, "元");
        successor.label = "新";
    }
    // retire() has already written the section, so the late destructor must not write again:
    // "stale" would replace the successor's label.
    old->label = "stale";
    old.reset();
    EXPECT_EQ(store.sections["Effect.人物"]["label"], "新");
}

TEST_F(MenuDefinitions, StoredValuesSurviveARun) {
    // No order is stored, so it falls back to the registration number while the other two values
    // come from the section.
    store.sections["Effect.ぼかし"] = {{"hide", "1"}, {"label", ""}};
    {
        TestDefine define("Effect", "ぼかし", 17, "ぼかし系", true);
        EXPECT_EQ(define.hide, 1);
        EXPECT_EQ(define.label, ""); // an empty stored label is a value, not a missing one
        EXPECT_EQ(define.order, 17);
    }
    EXPECT_EQ(store.sections["Effect.ぼかし"],
              (std::map<std::string, std::string>{{"label", ""}, {"order", "17"}, {"hide", "1"}}));
    // The next run reads what this one wrote.
    TestDefine again("Effect", "ぼかし", 40, "ぼかし系", true);
    // The default order is now 40, yet 17 wins because the first run wrote its default out. A
    // changed registration number therefore does not move an entry that is already stored.
    EXPECT_EQ(again.hide, 1);
    EXPECT_EQ(again.order, 17);
}

TEST_F(MenuDefinitions, UnreadableNumbersFallBackToTheDefaults) {
    // "x3" does not start with a digit, so the order falls back to 5. "9x" gives 9, which also
    // beats the default of 1 that the false argument sets.
    store.sections["Movement.直線移動"] = {{"order", "x3"}, {"hide", "9x"}};
    TestDefine define("Movement", "直線移動", 5, "", false);
    EXPECT_EQ(define.order, 5);
    EXPECT_EQ(define.hide, 9); // trailing text is ignored
    EXPECT_EQ(define.label, "");
    TestDefine hidden("Movement", "other", 6, "", false);
    EXPECT_EQ(hidden.hide, 1);
}

// Uses no fixture and installs no store, so both constructing and destroying a definition have to
// cope without one.
TEST(MenuDefinitionsWithoutStore, KeepTheirDefaults) {
    TestDefine define("Font", "Noto Sans CJK JP", 2, "", true);
    EXPECT_EQ(define.order, 2);
    EXPECT_EQ(define.key, "Font.Noto Sans CJK JP");
}

// MovementDefine takes its key and its getName() from the name set here.
class NoMove : public MovementBase {
public:
    NoMove() { name = "移動無し"; }
};

TEST_F(MenuDefinitions, MovementDefinitions) {
    auto movement = std::make_shared<NoMove>();
    {
        MovementDefine define(movement, 3);
        EXPECT_EQ(define.key, "Movement.移動無し");
        EXPECT_EQ(define.order, 3);
        EXPECT_EQ(define.label, "");
        EXPECT_EQ(define.hide, 0);
        EXPECT_EQ(define.getName(), "移動無し");
        // The language is set up after the definition was made, so the translation is looked up
        // when the display name is asked for, not at construction.
        TestSupport::SettingScope language("", "[Effect]\r\n移動無し=No move\r\n");
        EXPECT_EQ(define.getDisplayName(), "No move");
    }
    EXPECT_EQ(store.sections["Movement.移動無し"]["order"], "3");
}

TEST(MovementBase, BaseOperations) {
    NoMove movement;
    ItemList items;
    const EffectItemNumber number(&items, "X", 0.0, 0.0, 100.0, 1.0);
    const auto* item = &number;
    SectionPosition section;
    EffectContext context;
    // The base getValue() throws instead of returning a number, so a movement that is to be
    // evaluated has to override it. FAIL() ends the test at once if nothing is thrown.
    try {
        movement.getValue(*item, section, context);
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_STREQ(error.what(), "not implement.\n\n[Place]\nEffect::MovementBase::getValue()");
    }
    // Unlike getValue(), these calls have answers in the base class, so a movement needs to
    // override them just where it differs.
    EXPECT_EQ(movement.getMovingSection(*item, section), -1);
    EXPECT_TRUE(movement.isOwnPoint(*item, 0));
    EXPECT_TRUE(movement.showsMotionPath());
}

// A model environment with alias files in memory and a registry of one effect.
class FakeAliases : public ModelTest::FakeModel {
public:
    // The one effect the fake registry knows. It reports VideoAudio for both kinds, so an answer
    // of Any shows that the alias was not resolved to it.
    class Define : public EffectMenuDefine {
    public:
        Define() : EffectMenuDefine("Effect", "動画ファイル", 0, "", true) {}
        std::string getName() const override { return "動画ファイル"; }
        EffectRole getRole() override { return EffectRole::Input; }
        EffectMedia getMediaKind() override { return EffectMedia::VideoAudio; }
        EffectMedia getMenuKind() override { return EffectMedia::VideoAudio; }
        void createObject(int, int) override {}
        void addToObject(Edit::EditCommand&, EffectBase*, bool) override {}
    };

    // Counts the read before looking, so failed reads count as well. A missing file throws, while
    // a missing section in a known file gives an empty list; callers have to handle both.
    std::vector<std::pair<std::string, std::string>> readIniSection(const std::string& path,
                                                                    const std::string& section) override {
        ++reads;
        auto file = files.find(path);
        if (file == files.end()) throw std::runtime_error("no file");
        auto found = file->second.find(section);
        if (found == file->second.end()) return {};
        return found->second;
    }
    // The returned reference is to a member, so it is valid as long as the fake lives.
    EffectMenuDefine& findEffectDefine(const std::string& name) override {
        if (name != "動画ファイル") throw std::runtime_error("not registered");
        return define;
    }
    void loadObjectAlias(const std::string& path, int layer, int frame) override {
        loaded = path + " " + std::to_string(layer) + " " + std::to_string(frame);
    }
    void loadEffectAlias(Edit::EditCommand&, const std::string& path, EffectBase*, bool replace) override {
        loaded = path + (replace ? " replace" : " add");
    }

    // Path, then section, then the key and value pairs in file order.
    std::map<std::string, std::map<std::string, std::vector<std::pair<std::string, std::string>>>> files;
    Define define;
    int reads = 0;
    std::string loaded;
};

class AliasDefinitions : public MenuDefinitions {
protected:
    void SetUp() override {
        MenuDefinitions::SetUp();
        aliases = std::make_unique<FakeAliases>();
    }
    // Undoes SetUp() in reverse, so the fake model goes while the store is still installed. No
    // test hands the fake to a definition: its existence is what makes it reachable, and resetting
    // it takes the model away.
    void TearDown() override {
        aliases.reset();
        MenuDefinitions::TearDown();
    }
    std::string aliasFolder() const { return data.file("Alias"); }
    // Supplies the root of the alias paths. The tests write no alias files there; the contents
    // come from the fake's map.
    TestSupport::DataFolder data;
    std::unique_ptr<FakeAliases> aliases;
};

// The key is built from "Effect", the kind and the name, so an object alias and an effect alias
// both called "a" keep separate settings.
TEST_F(AliasDefinitions, ObjectAndEffectAliasesGetTheirOwnSections) {
    AliasDefine object("a", "object", AliasDefine::objectAlias, 30);
    AliasDefine effect("a", "effect", AliasDefine::effectAlias, 31);
    EXPECT_EQ(object.key, "Effect.object.a");
    EXPECT_EQ(effect.key, "Effect.effect.a");
    EXPECT_EQ(object.order, 30);
    EXPECT_EQ(object.getName(), "a");
    EXPECT_EQ(object.getDisplayName(), "a");
    EXPECT_EQ(static_cast<int>(object.getRole()), 100);
    EXPECT_EQ(static_cast<int>(effect.getRole()), 101);
    EXPECT_EQ(object.getPath(), aliasFolder() + "/a.object");
    struct AnyEffect : EffectBase {};
    EXPECT_FALSE(object.isDefineOf(AnyEffect()));
}

TEST_F(AliasDefinitions, ReadsTheKindsOfTheAliasedEffectOnce) {
    aliases->files[aliasFolder() + "/m.object"]["Effect.0"] = {{"effect.disable", "1"},
                                                               {"effect.name", "動画ファイル"}};
    AliasDefine alias("m", "object", AliasDefine::objectAlias, 1);
    // Looking at the field starts no read; it stays Any until a kind is asked for.
    EXPECT_EQ(alias.media, EffectMedia::Any);
    EXPECT_EQ(alias.getMediaKind(), EffectMedia::VideoAudio);
    EXPECT_EQ(alias.getMenuKind(), EffectMedia::VideoAudio);
    EXPECT_EQ(alias.getMediaKind(), EffectMedia::VideoAudio);
    // One read serves three queries: the first fills both kinds, and the later ones use what was
    // kept.
    EXPECT_EQ(aliases->reads, 1);
}

TEST_F(AliasDefinitions, FailuresAnswerZeroAndAreRetried) {
    aliases->files[aliasFolder() + "/noname.effect"]["Effect.0"] = {{"effect.disable", "1"}};
    aliases->files[aliasFolder() + "/unknown.effect"]["Effect.0"] = {{"effect.name", "無い効果"}};
    aliases->files[aliasFolder() + "/empty.effect"]["Effect.1"] = {{"effect.name", "動画ファイル"}};
    // Four ways to fail: a section without effect.name, a name that is not registered, a file
    // without the section Effect.0, and no file at all. The exceptions from the fake must not get
    // out of the queries.
    for (const char* name : {"noname", "unknown", "empty", "missing"}) {
        AliasDefine alias(name, "effect", AliasDefine::effectAlias, 1);
        aliases->reads = 0;
        EXPECT_EQ(alias.getMediaKind(), EffectMedia::Any) << name;
        EXPECT_EQ(alias.getMenuKind(), EffectMedia::Any) << name;
        // Two queries make two reads, so a failure is not remembered the way a found kind is.
        EXPECT_EQ(aliases->reads, 2) << name;
    }
    // Once the file is fixed, the next query finds the kinds.
    aliases->files[aliasFolder() + "/noname.effect"]["Effect.0"].push_back({"effect.name", "動画ファイル"});
    AliasDefine fixed("noname", "effect", AliasDefine::effectAlias, 1);
    EXPECT_EQ(fixed.getMediaKind(), EffectMedia::VideoAudio);
}

// Placing passes the alias's full path to the model along with the caller's arguments: layer 2 and
// frame 120 are recorded as "2 120" after the path, and a true last argument as "replace".
TEST_F(AliasDefinitions, CreatesObjectsAndAddsEffectsThroughTheEditCommands) {
    AliasDefine alias("m", "object", AliasDefine::objectAlias, 1);
    alias.createObject(2, 120);
    EXPECT_EQ(aliases->loaded, aliasFolder() + "/m.object 2 120");
    AliasDefine effects("e", "effect", AliasDefine::effectAlias, 1);
    Edit::EditCommand command;
    effects.addToObject(command, nullptr, true);
    EXPECT_EQ(aliases->loaded, aliasFolder() + "/e.effect replace");
}

// Placing without a model has to fail with a message that names the call, whereas asking for the
// kinds just answers Any.
TEST_F(AliasDefinitions, WithoutTheProjectModelNothingIsPlaced) {
    aliases.reset();
    AliasDefine alias("m", "object", AliasDefine::objectAlias, 1);
    Edit::EditCommand command;
    // Turns the exception into its text. A call that throws nothing gives "no exception", which
    // then shows up as a mismatch in the comparison.
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const System::Exception& error) {
            return std::string(error.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { alias.createObject(0, 0); }),
              "not implement.\n\n[Place]\nEffect::AliasDefine::createObject()");
    EXPECT_EQ(message([&] { alias.addToObject(command, nullptr, false); }),
              "not implement.\n\n[Place]\nEffect::AliasDefine::addToObject()");
    // The kinds stay unknown without anything to read the file with.
    EXPECT_EQ(alias.getMediaKind(), EffectMedia::Any);
}

} // namespace
