// Saving and loading object and effect aliases through the edit commands.
#include "effect/effect_menu_define.h"
#include "effect/effect_service.h"
#include "effects/builtin_movements.h"
#include "foundation/file_name.h"
#include "model/alias_file.h"
#include "tests/effect/memory_setting_store.h"
#include "tests/effect/registry_handle.h"
#include "tests/model/edit_command_fixture.h"

#include <filesystem>

namespace {

using Edit::EditCommand;
using EditTest::ObjectHandle;

class AliasCommands : public EditTest::EditCommands {
protected:
    void SetUp() override {
        EditCommands::SetUp();
        service->seams.aliasDialog = [this](const std::string& title, std::string& name, std::string& label) {
            dialogs.push_back(title);
            if (answers.empty()) return false;
            name = answers.front();
            answers.erase(answers.begin());
            label = "folder";
            return true;
        };
    }
    std::string aliasFile(const std::string& name) const { return data.file("Alias/" + name); }
    std::string chainOf(const Edit::Object& object) const {
        std::string text;
        for (const auto& effect : object.effects) text += (text.empty() ? "" : ",") + std::string(effect->name);
        return text;
    }
    // The error boxes posted or shown so far.
    std::vector<std::string> errors() {
        events.dispatchPending();
        std::vector<std::string> texts;
        for (const auto& request : box->requests) texts.push_back(request.text);
        return texts;
    }

    std::vector<std::string> answers; // alias names given by the dialog, one per showing
    std::vector<std::string> dialogs; // the titles shown
};

TEST_F(AliasCommands, OneObjectIsSavedWithItsFramesAndPlacedAgainWithThem) {
    auto object = place(0, 10, 40);
    EditCommand(*service).createSection(object, 25);
    object->camera = false;
    service->setFocusObject(object);
    answers = {"one"};
    EditCommand(*service).saveObjectAlias();
    EXPECT_EQ(dialogs, (std::vector<std::string>{"オブジェクト"}));
    EXPECT_EQ(data.read("Alias/one.object"), "[Object]\r\nframe=10,25,40\r\ncamera=0\r\n"
                                             "[Object.0]\r\neffect.name=画像ファイル\r\n値=0\r\n対象レイヤー数=0\r\n"
                                             "[Object.1]\r\neffect.name=標準描画\r\n値=0\r\n対象レイヤー数=0\r\n");

    // At layer 2, frame 100: its own length, the midpoint moved along, one undo step.
    expectOneStep([&] { EditCommand(*service).loadObjectAlias(aliasFile("one.object"), 2, 100); },
                  "0:10,25,40 2:100,115,130*");
    EXPECT_EQ(commandLog().back(), "loadObjectAlias: load object [" + aliasFile("one.object") + "] layer=2 frame=100");

    // Behind an object covering the frame, and shortened before the next: the midpoint no longer
    // fits, so nothing is placed and the user is told.
    place(3, 90, 104);
    place(3, 120, 300);
    EditCommand(*service).loadObjectAlias(aliasFile("one.object"), 3, 100);
    EXPECT_EQ(timeline(), "0:10,25,40 2:100,115,130 3:90,104 3:120,300");
    EXPECT_EQ(errors(), (std::vector<std::string>{"エイリアスの読み込みに失敗しました"}));
}

TEST_F(AliasCommands, WithoutFramesAnAliasTakesTheDefaultLengthAndIsShortened) {
    auto object = place(0, 10, 40);
    answers = {"single"};
    EditCommand(*service).saveSingleObjectAlias(object);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"全体"}));
    // The default flags leave [Object] without keys; the effects still make it one object.
    EXPECT_EQ(data.read("Alias/single.object").substr(0, 20), "[Object]\r\n[Object.0]");
    scene().zoom = 20000; // 800000 / 20000 = 40 frames after the first
    EditCommand(*service).loadObjectAlias(aliasFile("single.object"), 1, 100);
    place(1, 300, 400);
    place(1, 150, 160);
    // Behind the object covering frame 105, and ending before the next one.
    EditCommand(*service).loadObjectAlias(aliasFile("single.object"), 1, 105);
    EXPECT_EQ(timeline(), "0:10,40 1:100,140 1:141,149* 1:150,160 1:300,400");
    // Near the last frame nothing is placed past it.
    EditCommand(*service).loadObjectAlias(aliasFile("single.object"), 4, INT_MAX - 5);
    ASSERT_TRUE(scene().focusObject);
    EXPECT_EQ(scene().focusObject->end, INT_MAX);
}

TEST_F(AliasCommands, SeveralObjectsKeepTheirLayerDistance) {
    auto a = place(1, 10, 20);
    auto b = place(3, 30, 50);
    select({a, b});
    answers = {"pair"};
    EditCommand(*service).saveObjectAlias();
    const std::string text = data.read("Alias/pair.object");
    EXPECT_EQ(text.substr(0, 28), "[0]\r\nlayer=1\r\nframe=10,20\r\n[");
    EditCommand(*service).loadObjectAlias(aliasFile("pair.object"), 0, 100);
    EXPECT_EQ(timeline(), "0:100,110* 1:10,20 2:120,140 3:30,50");
}

TEST_F(AliasCommands, BadFilesPlaceNothingAndSaySo) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"missing.object", nullptr},
        {"empty.object", ""},
        {"negative.object", "[0]\r\nlayer=-1\r\nframe=0,10\r\n[0.0]\r\neffect.name=画像ファイル\r\n"},
        {"reversed.object", "[0]\r\nlayer=0\r\nframe=10,5\r\n[0.0]\r\neffect.name=画像ファイル\r\n"},
        {"unknown.object", "[Object]\r\nframe=0,10\r\n[Object.0]\r\neffect.name=無い効果\r\n"},
        {"far.object", "[Object]\r\nframe=0,2147483647\r\n[Object.0]\r\neffect.name=画像ファイル\r\n"},
        {"noeffect.effect", "[Other]\r\nx=1\r\n"},
    };
    for (const auto& c : cases) {
        if (c.text) data.write("Alias/" + std::string(c.name), c.text);
        box->requests.clear();
        EditCommand(*service).loadObjectAlias(aliasFile(c.name), 0, 100);
        EXPECT_EQ(timeline(), "") << c.name;
        EXPECT_EQ(errors(), (std::vector<std::string>{"エイリアスの読み込みに失敗しました"})) << c.name;
    }
    EXPECT_EQ(scene().undoHistory.steps.size(), 0u);
}

TEST_F(AliasCommands, EffectAliasesGoBehindTheAnchorInReverseFileOrder) {
    data.write("Alias/two.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n値=1\r\n"
                                   "[Effect.1]\r\neffect.name=色調補正\r\n値=2\r\n");
    auto image = place(0, 0, 50);
    image->addEffectByName("ぼかし");
    EditCommand command(*service, image);
    const std::string before = chainOf(*image);
    command.loadEffectAlias(aliasFile("two.effect"), image->effects[1].get(), false);
    EXPECT_EQ(chainOf(*image), "画像ファイル,標準描画,色調補正,ぼかし,ぼかし");
    // Replace takes the anchor out in the same step.
    const std::size_t steps = scene().undoHistory.steps.size();
    command.loadEffectAlias(aliasFile("two.effect"), image->effects[4].get(), true);
    EXPECT_EQ(chainOf(*image), "画像ファイル,標準描画,色調補正,ぼかし,色調補正,ぼかし");
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo.undo();
    undo.undo();
    EXPECT_EQ(chainOf(*image), before);
    // As a new object: a filter object of both, in file order (there is no anchor).
    EditCommand(*service).loadObjectAlias(aliasFile("two.effect"), 2, 0);
    EXPECT_EQ(chainOf(*scene().focusObject), "ぼかし,色調補正");
}

TEST_F(AliasCommands, NamesThatCannotBeFilesAreRefusedAndOverwriteIsAsked) {
    auto object = place(0, 10, 40);
    service->setFocusObject(object);
    answers = {"", ".", "..", "a/b", std::string("a\x01", 2), "ok"};
    EditCommand(*service).saveObjectAlias();
    EXPECT_EQ(dialogs.size(), 6u);
    EXPECT_EQ(box->requests.size(), 5u);
    EXPECT_TRUE(std::filesystem::exists(aliasFile("ok.object")));
    EXPECT_FALSE(std::filesystem::exists(data.file("a")));

    // Overwrite: Cancel shows the dialog again; the next name is free.
    dialogs.clear();
    box->requests.clear();
    box->answers = {System::MessageBox::Result::Cancel};
    answers = {"ok", "other"};
    EditCommand(*service).saveObjectAlias();
    EXPECT_EQ(dialogs.size(), 2u);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests.front().text, "同名のエイリアスが存在しています\n上書きしますか？");
    EXPECT_TRUE(std::filesystem::exists(aliasFile("other.object")));
}

TEST_F(AliasCommands, SavingListsTheNewAliasWithItsLabel) {
    Effect::EffectService::Phases phases;
    phases.builtinMovements = &Effect::registerBuiltinMovements;
    auto registryHandle = RegistryTest::acquireRegistry(phases);
    auto object = place(0, 10, 40);
    service->setFocusObject(object);
    answers = {"人物"};
    EditCommand(*service).saveObjectAlias();
    answers = {"光"};
    EditCommand(*service).saveEffectAlias(*object->effects.front());
    std::vector<std::string> listed;
    for (const auto& alias : registryHandle->aliasList) listed.push_back(alias->key + " " + alias->label);
    EXPECT_EQ(listed, (std::vector<std::string>{"Effect.object.人物 ", "Effect.effect.光 folder"}));
    EXPECT_EQ(dialogs.back(), "画像ファイル");
    EXPECT_EQ(data.read("Alias/光.effect"), "[Effect.0]\r\neffect.name=画像ファイル\r\n値=0\r\n対象レイヤー数=0\r\n");
}

TEST_F(AliasCommands, AMenuBuiltBeforeSavingAnAliasKeepsItsEntriesAlive) {
    RegistryTest::MemoryStore store;
    RegistryTest::StoreScope scope(store);
    Effect::EffectService::Phases phases;
    phases.builtinMovements = &Effect::registerBuiltinMovements;
    auto registryHandle = RegistryTest::acquireRegistry(phases);
    data.write("Alias/old.object", "[Object]\r\n[Object.0]\r\neffect.name=画像ファイル\r\n");
    registryHandle->reloadAliases();
    // A menu of the aliases as it was built before the save.
    std::shared_ptr<Effect::EffectMenuDefine> held;
    for (auto& entry :
         registryHandle->getEffectEntries(Effect::EffectRole::Any, Effect::EffectMedia::Any, Effect::EffectMedia::Any))
        if (entry->getName() == "old") held = entry;
    ASSERT_TRUE(held);
    const std::weak_ptr<Effect::EffectMenuDefine> watched = held;

    auto object = place(0, 10, 40);
    service->setFocusObject(object);
    answers = {"人物"};
    EditCommand(*service).saveObjectAlias(); // reloads the aliases
    // The menu still reads its entry, although the registry now lists a new one of that name.
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(held->getName(), "old");
    EXPECT_EQ(static_cast<Effect::AliasDefine&>(*held).getPath(), aliasFile("old.object"));
    for (const auto& alias : registryHandle->aliasList) EXPECT_NE(alias.get(), held.get());
    // Letting it go frees it and writes nothing over its successor's settings.
    held->label = "stale";
    held.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(store.sections["Effect.object.old"]["label"], "");
}

TEST_F(AliasCommands, AFailedSaveKeepsTheOldFile) {
    auto object = place(0, 10, 40);
    service->setFocusObject(object);
    data.write("Alias/kept.object", "old");
    // A name that would not read back stops the save before the file is replaced.
    object->effects.front()->name = "画像\nファイル";
    box->answers = {System::MessageBox::Result::Ok};
    answers = {"kept"};
    EditCommand(*service).saveObjectAlias();
    EXPECT_EQ(data.read("Alias/kept.object"), "old");
    EXPECT_EQ(box->requests.back().text, "エイリアスの保存に失敗しました");
}

} // namespace
