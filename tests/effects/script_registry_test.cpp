// The script phase of the registry: which files of the script folders become which effects and
// movements, in which order, under which labels; refused names and failed set-ups; the refresh
// that replaces only the texts; and the rows of the script list.
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/script_effect.h"
#include "effect/script_effect_setup.h"
#include "effect/script_shader_cache.h"
#include "effects/animation_filters.h"
#include "effects/camera_script.h"
#include "effects/scene_change_script.h"
#include "effects/script_input.h"
#include "effects/script_movement.h"
#include "effects/script_registry.h"
#include "foundation/exception.h"
#include "tests/captured_log.h"
#include "tests/effect/memory_setting_store.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/effects/recording_script_runner.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

using namespace Effect;

// Knows the engines "lua" and "luaJIT" (unless told otherwise) and answers movement runs.
class EngineRunner : public EffectTest::RecordingRunner {
public:
    // Carries nothing but the name it was looked up with, which is what the tests read back to
    // learn which engine a record got.
    class Engine : public ScriptEngine {
    public:
        explicit Engine(std::string name) : name_(std::move(name)) {}
        const std::string& engineName() const override { return name_; }

    private:
        std::string name_;
    };

    std::shared_ptr<ScriptEngine> findEngine(const char* name) override {
        // A null name asks for no engine in particular and gets null, while an unknown name throws
        // below; the registration tests depend on that difference.
        if (!name) return nullptr;
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw System::buildMessageException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.",
                                                name);
        return std::make_shared<Engine>(name);
    }
    // The text is recorded before the check, so failing runs are listed as well. The answer 42
    // differs both from the 0 that follows an error and from what the test scripts return.
    double runMovement(const MovementRun& run) override {
        movementTexts.push_back(run.record->text);
        // Looks for the characters in the script's text, as nothing is interpreted here; a script
        // body such as "error('x')" is enough to raise the exception.
        if (run.record->text.find("error(") != std::string::npos) throw std::runtime_error("boom at line 1");
        return 42;
    }

    // Read at each lookup, so a test that wants an engine to be unknown has to change the list
    // before build().
    std::vector<std::string> known{"lua", "luaJIT"};
    std::vector<std::string> movementTexts;
};

class ScriptRegistry : public ::testing::Test {
protected:
    // The recording box goes in before any registry is built, so that refusals land in
    // box->requests. The previous box is kept for TearDown to put back.
    void SetUp() override {
        BuiltinTest::installTestLists();
        box = std::make_shared<System::RecordingMessageBox>();
        previousBox = System::MessageBox::install(box);
        setScriptRunner(&runner);
    }
    // The registry goes first, while its runner and message box are still installed; after that
    // the two globals are given back.
    void TearDown() override {
        service.reset();
        setScriptRunner(nullptr);
        System::MessageBox::install(previousBox);
    }
    // The script files are read while the registry is acquired, so a test writes its files, stored
    // settings and known engines before calling this.
    void build() {
        Effect::EffectService::Phases phases;
        Effect::setBuiltinPhases(phases);
        phases.scripts = &registerScripts;
        service = RegistryTest::acquireRegistry(phases);
    }
    void write(const std::string& name, const std::string& text) { data.write("Script/" + name, text); }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& request : box->requests) texts.push_back(request.text);
        return texts;
    }
    // The cast is to a reference: an effect that is not a script throws std::bad_cast and fails
    // the test. The result is the registry's own prototype, not a copy, so changes to it stay in
    // the registry.
    ScriptEffect& script(const std::string& name) {
        return dynamic_cast<ScriptEffect&>(*service->findEffect(name).prototype);
    }

    TestSupport::DataFolder data;
    RegistryTest::MemoryStore store;
    // Refers to store and so has to be declared after it; members are destroyed in reverse order,
    // which ends the scope while the store still exists.
    RegistryTest::StoreScope storeScope{store};
    EngineRunner runner;
    RegistryTest::RegistryHandle service;
    std::shared_ptr<System::RecordingMessageBox> box;
    std::shared_ptr<System::MessageBox> previousBox;
};

TEST_F(ScriptRegistry, FilesBecomeEffectsAndMovementsInFolderOrder) {
    // This file and sub/a.anm2 both claim the name "a". Their tracks are named R and S, so the
    // first item's name tells which of them was registered.
    write("a.anm2", "--track0:R,0,10,5");
    write("sub/a.anm2", "--track0:S,0,10,5");
    write("o.obj2", "");
    write("o.obj", "");
    write("ぼかし.anm2", "");
    // The extension in capitals checks that letter case does not matter when files are matched.
    write("c.CAM2", "");
    write("s.scn2", "");
    // A file whose name begins with "@" holds several scripts, each opened by an "@name" line.
    // They are registered under that name plus the file's, here "Up@m" and "Two@m".
    write("@m.tra2", "@Up\n--speed:1,0\nreturn 1\n@Two\n--twopoint\nreturn 2\n");
    // Neither this file, in a folder whose name begins with a dot, nor the one two folders down in
    // sub/deep may be found.
    write(".hidden/h.anm2", "");
    write("sub/deep/d.anm2", "");
    write("sub/b.anm", "");
    TestSupport::CapturedLog log;
    build();

    // Root before sub-folder, new extensions before older ones: the later namesakes are refused.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Failed to register effect. [ぼかし]\n\nDuplicate effects with the same key exist.",
                              "Failed to register effect. [o]\n\nDuplicate effects with the same key exist.",
                              "Failed to register effect. [a]\n\nDuplicate effects with the same key exist.",
                          }));
    EXPECT_EQ(script("a").items.at(0)->name, "R");
    EXPECT_TRUE(dynamic_cast<ScriptFilter*>(&script("a")));
    EXPECT_TRUE(dynamic_cast<ScriptInput*>(&script("o")));
    EXPECT_TRUE(dynamic_cast<CameraScript*>(&script("c")));
    EXPECT_TRUE(dynamic_cast<SceneChangeScript*>(&script("s")));
    EXPECT_TRUE(dynamic_cast<ScriptFilter*>(&script("b")));
    EXPECT_FALSE(service->effectMap.contains("h"));
    EXPECT_FALSE(service->effectMap.contains("d"));
    // The script has no engine line; the older extension .anm alone selects "lua", while .anm2
    // leaves the engine null.
    EXPECT_EQ(script("b").record->engine->engineName(), "lua");
    EXPECT_EQ(script("a").record->engine, nullptr); // the host's default engine

    // Every attempt takes a number, refused ones too: after 8 movements and 62 effects, the root
    // folder by pattern, then the sub-folders; the last 15 effects follow the 10 attempts.
    EXPECT_EQ(service->findEffect("o").order, 70);
    // The gaps belong to refused files: 72 went to ぼかし.anm2, 77 to o.obj and 78 to sub/a.anm2,
    // which is why c follows a at 73 and b comes at 79.
    EXPECT_EQ(service->findEffect("a").order, 71);
    EXPECT_EQ(service->findEffect("c").order, 73);
    EXPECT_EQ(service->findEffect("s").order, 74);
    EXPECT_EQ(service->findMovement("Up@m").order, 75);
    EXPECT_EQ(service->findMovement("Two@m").order, 76);
    EXPECT_EQ(service->findEffect("b").order, 79);
    EXPECT_EQ(service->findEffect("スクリプト制御").order, 80);
    // The ten attempts use 70 to 79, so the 15 remaining effects run from 80 to 94.
    EXPECT_EQ(service->findEffect("音量調整").order, 94);

    // "--speed:1,0" gives the two speed values in order, acceleration then deceleration. "Two" has
    // no such line and keeps -1, and its "--twopoint" shows up as 2 in ignoreMidpoints.
    auto& up = dynamic_cast<ScriptMovement&>(*service->findMovement("Up@m").movement);
    EXPECT_EQ(up.acceleration, 1);
    EXPECT_EQ(up.deceleration, 0);
    EXPECT_EQ(up.ignoreMidpoints, 0);
    auto& two = dynamic_cast<ScriptMovement&>(*service->findMovement("Two@m").movement);
    EXPECT_EQ(two.ignoreMidpoints, 2);
    EXPECT_EQ(two.acceleration, -1);
    for (const auto& line : log.find("WARN")) ADD_FAILURE() << line.source << ": " << line.text;
}

TEST_F(ScriptRegistry, ANameThatCannotBeStoredIsRefusedBeforeItTakesANumber) {
    write("ok.anm2", "");
    // The first name holds a closing bracket and the second a tab. The third is acceptable and
    // shows that a refusal does not stop the rest of the file.
    write("@x.anm2", "@bad]name\n\n@tab\tname\n\n@fine\n");
    TestSupport::CapturedLog log;
    build();
    EXPECT_TRUE(service->effectMap.contains("fine@x"));
    EXPECT_FALSE(service->effectMap.contains("bad]name@x"));
    EXPECT_FALSE(service->effectMap.contains("tab\tname@x"));
    auto warnings = log.find("WARN", "Effect::EffectService::registerScriptEffect");
    ASSERT_EQ(warnings.size(), 2u);
    // The last bracket belongs to the message, the one after "bad" to the name itself.
    EXPECT_EQ(warnings[0].text, "invalid script name. [bad]name@x]");
    // Two scripts registered, none refused by name counted.
    EXPECT_EQ(service->findEffect("スクリプト制御").order, 72);
    // A refused name is reported in the log alone; the message box is for duplicates and failed
    // set-ups.
    EXPECT_TRUE(box->requests.empty());
}

TEST_F(ScriptRegistry, AScriptWhoseSetUpFailsIsReportedAndTheOthersGoOn) {
    // Takes "lua" away, which is the engine an .anm file gets by default.
    runner.known = {"luaJIT"};
    write("old.anm", "");
    write("new.anm2", "");
    // The engine line stands before the track line on purpose: when the header ends at the unknown
    // engine, the track is not read and the script is registered without items.
    write("named.anm2", "--script:lua\n--track0:T\n");
    build();
    // The older file's default engine is unknown: it is not registered.
    EXPECT_FALSE(service->effectMap.contains("old"));
    ASSERT_EQ(box->requests.size(), 1u);
    // Compares just the beginning, because the text of the exception from findEngine follows and
    // its exact layout is not fixed here.
    EXPECT_TRUE(box->requests[0].text.starts_with("Failed to register effect. [old]\n\n")) << box->requests[0].text;
    EXPECT_NE(box->requests[0].text.find("not found script plugin."), std::string::npos);
    EXPECT_TRUE(service->effectMap.contains("new"));
    // An unknown engine in a header only ends its header.
    EXPECT_TRUE(script("named").items.empty());
}

TEST_F(ScriptRegistry, ASubFolderNamesTheMenuFolderUntilTheMenuSettingsAreStored) {
    write("Blur/x.anm2", "");
    write("Blur/y.anm2", "--label:Mine\n");
    write("Blur/z.anm2", "--label:Mine\n");
    write("w.anm2", "--label:Top\n");
    write("v.anm2", "");
    // Has to be in the store before build(), since labels are settled during registration. This
    // script also has a label line and a sub-folder, so the stored value is tested against both.
    store.sections["Effect.z"]["label"] = "Kept";
    build();
    // Together the five labels show the precedence: a stored label, then the script's own label
    // line, then the name of the sub-folder, and last the default of the script's kind.
    EXPECT_EQ(service->findEffect("x").label, "Blur");
    EXPECT_EQ(service->findEffect("y").label, "Mine");
    EXPECT_EQ(service->findEffect("z").label, "Kept");
    EXPECT_EQ(service->findEffect("w").label, "Top");
    EXPECT_EQ(service->findEffect("v").label, "アニメーション効果");
}

TEST_F(ScriptRegistry, ARefreshReplacesOnlyTheTexts) {
    write("r.anm2", "--track0:A,0,10,1\nold body\n");
    write("r.tra2", "return 1\n");
    build();
    ScriptEffect& prototype = script("r");
    // Copied before the refresh, so the comparison below shows that the record keeps the same
    // shader cache although its text changes.
    auto shaders = prototype.record->shaders;
    // The new text declares a second track, yet the prototype must still have one item afterwards:
    // the header is not turned into items again.
    write("r.anm2", "--track0:A,0,10,1\n--track1:B\nnew body\n");
    write("r.tra2", "return 2\n");
    write("added.anm2", "");
    // A second call on a registry that is already filled is the refresh. The references taken
    // above stay valid because the prototypes are kept and not rebuilt.
    registerScripts(*service);
    EXPECT_EQ(prototype.record->text, "--track0:A,0,10,1\n--track1:B\nnew body\n");
    EXPECT_EQ(prototype.items.size(), 1u);
    EXPECT_EQ(prototype.record->shaders, shaders);
    // A file that appeared after the registry was built is not picked up by a refresh.
    EXPECT_FALSE(service->effectMap.contains("added"));
    auto& movement = dynamic_cast<ScriptMovement&>(*service->findMovement("r").movement);
    EXPECT_EQ(movement.record().text, "return 2\n");
}

TEST_F(ScriptRegistry, TheScriptListShowsTheScriptFoldersScripts) {
    write("f.anm2", "--information:Soft blur\n");
    write("o.obj2", "");
    write("k/c.cam2", "");
    write("s.scn2", "");
    write("m.tra2", "--information:Bounce\n");
    build();
    using Row = std::array<std::string, 2>;
    // An information line replaces the script's name in the first column. The scene change script
    // has no row, and the filter stands before the object although .obj2 files are registered
    // before .anm2 files.
    EXPECT_EQ(
        getScriptFolderMenu(*service),
        (std::vector<Row>{
            {"Soft blur", "フィルタ効果"}, {"o", "オブジェクト"}, {"c", "カメラ効果"}, {"Bounce", "トラックバー"}}));
}

TEST_F(ScriptRegistry, TheScriptListLeavesOutScriptsOutsideTheScriptFolderComparedExactly) {
    write("in.anm2", "");
    // A sibling folder whose name begins like the script folder's, and the data folder itself.
    data.write("ScriptX/near.anm2", "--information:Near\n");
    data.write("far.obj2", "");
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    // Runs the ordinary folder scan first, then registers two files by hand from places the scan
    // does not visit.
    phases.scripts = [this](EffectService& registry) {
        registerScripts(registry);
        registerScriptEffect(registry, ScriptFileKind::Filter, data.file("ScriptX/near.anm2"), std::nullopt, false,
                             false, "lua");
        registerScriptEffect(registry, ScriptFileKind::Object, data.file("far.obj2"), std::nullopt, false, false,
                             "lua");
    };
    service = RegistryTest::acquireRegistry(phases);
    // Both have to be in the registry; otherwise their absence from the list would prove nothing
    // about the comparison of folders.
    ASSERT_TRUE(service->effectMap.contains("near"));
    ASSERT_TRUE(service->effectMap.contains("far"));
    using Row = std::array<std::string, 2>;
    EXPECT_EQ(getScriptFolderMenu(*service), (std::vector<Row>{{"in", "フィルタ効果"}}));
}

TEST_F(ScriptRegistry, MovementScriptsRunThroughTheHostAndAnErrorGivesZero) {
    write("ok.tra2", "return 1\n");
    write("bad.tra2", "error('x')\n");
    build();
    EffectItemNumber item(nullptr, "X", 0, -100, 100, 1);
    SectionPosition section;
    EffectContextCommon context;
    // The script says "return 1" but the value is 42, so the answer came from the runner.
    EXPECT_EQ(service->findMovement("ok").movement->getValue(item, section, context), 42);
    // Created after the successful call, so the single warning expected below belongs to the
    // failing script.
    TestSupport::CapturedLog log;
    EXPECT_EQ(service->findMovement("bad").movement->getValue(item, section, context), 0);
    auto warnings = log.find("WARN", "Effect::ScriptMovement::getValue");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "script exception: boom at line 1");
}

TEST_F(ScriptRegistry, AnInstanceRebuildsThePrototypesItems) {
    write("t.anm2", "--track0:Size,-10,100,50,0.01\n--check0:Flip,1\n--color:0xff0000\n--color@n:Fill,nil\n"
                    "--select@m:Mode=5,A=3,B=1\n--file@f:\n--figure@g:Shape,四角形\n--font@h:Font,Noto Sans\n"
                    "--value@v:V,{1,2}\n--param:p=\"q\"\n");
    build();
    auto& prototype = script("t");
    // A stored default may hold a figure file in place of a built-in figure.
    auto& figure = dynamic_cast<EffectItemComboFile&>(*prototype.findItem("@local g"));
    // With key -1 the item stands for the file in path instead of a built-in figure. It is set on
    // the prototype so that the instance has something beyond the script's text to take over.
    figure.key = -1;
    figure.path = "/shapes/star.svg";
    auto instance = std::dynamic_pointer_cast<ScriptEffect>(service->createEffect("t"));
    ASSERT_TRUE(instance);
    // Same pointer, not an equal copy: a refresh of the record's text therefore reaches existing
    // instances too.
    EXPECT_EQ(instance->record, prototype.record);
    EXPECT_EQ(std::string(instance->name), "t");
    std::vector<std::string> expected, actual;
    // Items are compared through their descriptions, since the instance has item objects of its
    // own.
    for (const auto* item : prototype.items) expected.push_back(BuiltinTest::describeItem(*item));
    for (const auto* item : instance->items) actual.push_back(BuiltinTest::describeItem(*item));
    EXPECT_EQ(actual, expected);
    // Stops the test on a difference in size, because the loop below indexes both maps with the
    // same i.
    ASSERT_EQ(instance->itemMap.size(), prototype.itemMap.size());
    for (std::size_t i = 0; i < instance->itemMap.size(); ++i)
        EXPECT_EQ(instance->itemMap[i].key, prototype.itemMap[i].key);
    // "nil" as the default makes a colour item without a colour. The line without "@n" is found
    // under the key "@local color".
    EXPECT_TRUE(dynamic_cast<EffectItemColor&>(*instance->findItem("@local n")).none);
    EXPECT_FALSE(dynamic_cast<EffectItemColor&>(*instance->findItem("@local color")).none);
    auto& select = dynamic_cast<EffectItemSelect&>(*instance->findItem("@local m"));
    EXPECT_EQ(select.list, dynamic_cast<EffectItemSelect&>(*prototype.findItem("@local m")).list);
    EXPECT_EQ(instance->findItem("@local g")->toString(), "/shapes/star.svg");
}

TEST_F(ScriptRegistry, TracksAndListValuesForTheHost) {
    write("t.anm2", "--param:track0=5\n--track1:Y,0,10,3\n--value@list:L,{1,2,x,4}\n--value@e:E,{}\n--value@r:R,7\n");
    build();
    auto& effect = script("t");
    EXPECT_EQ(getScriptTrackItem(effect, 0), nullptr); // a raw value, not a track
    ASSERT_NE(getScriptTrackItem(effect, 1), nullptr);
    EXPECT_EQ(getScriptTrackItem(effect, 2), nullptr);
    // Reading stops at the first entry that is not a number, so "{1,2,x,4}" gives 1 and 2 and the
    // 4 is lost.
    EXPECT_EQ(getLocalValueList(effect, "list"), (std::vector<float>{1, 2}));
    EXPECT_TRUE(getLocalValueList(effect, "e").empty());
    // An item whose value is not a list, here plain 7, reads as empty, just like a list without
    // entries or a name that does not exist.
    EXPECT_TRUE(getLocalValueList(effect, "r").empty());
    EXPECT_TRUE(getLocalValueList(effect, "missing").empty());
    setLocalValueList(effect, "list", {1.005f, -2.0f});
    // Values are written with two decimals. The float nearest to 1.005 lies slightly below it, so
    // the text is "1.00" and not "1.01".
    EXPECT_EQ(effect.findItem("@local list")->toString(), "1.00,-2.00");
    setLocalValueList(effect, "e", {});
    EXPECT_EQ(effect.findItem("@local e")->toString(), "");
    setLocalValueList(effect, "r", {1.0f});
    // Setting a list on an item that holds a plain value leaves that value as it was.
    EXPECT_EQ(effect.findItem("@local r")->toString(), "7");
}

TEST_F(ScriptRegistry, DraggingAScriptAnchorMovesItsTracksOrItsListNumbers) {
    // The list holds two x,y pairs, (1,2) and (3,4); the tracks give the same effect a second way
    // to hold one point.
    write("t.anm2", "--track0:X,-100,100,0\n--track1:Y,-100,100,0\n--value@pos:P,{1,2,3,4}\n");
    build();
    auto& effect = script("t");
    // The first case moves point 1, the pair (3,4), by (10,20) to (13,24). In the last case points
    // have three numbers: (2,3) grows to (2,3,0) and moves by (1,2,3) to (3,5,3).
    struct Case {
        ScriptAnchorDrag drag;
        const char* list; // the list value afterwards
    } const cases[] = {
        {{"pos", 1, 4, true, false, 0, 10, 20, 0}, "1.00,2.00,13.00,24.00"},
        // The list takes the published length first: cut to 2, then point 0 moves.
        {{"pos", 0, 2, true, false, 0, 1, 1, 0}, "2.00,3.00"},
        // Point 3 of a list of 4 lies beyond it: nothing is written, not even the new length.
        {{"pos", 3, 4, true, false, 0, 5, 5, 0}, "2.00,3.00"},
        {{"pos", 0, 3, false, true, 0, 1, 2, 3}, "3.00,5.00,3.00"},
    };
    // The cases build on each other: each one starts from the list the previous one left, so they
    // cannot be reordered.
    for (const auto& c : cases) {
        applyScriptAnchorDrag(effect, c.drag);
        EXPECT_EQ(effect.findItem("@local pos")->toString(), c.list) << c.drag.pointIndex;
    }
    // The name "track" addresses the tracks instead of a list: point 0 is the pair track0 and
    // track1, both still at 0, so they end at the drag's 5 and -3.
    applyScriptAnchorDrag(effect, {"track", 0, 0, true, false, 0, 5, -3, 0});
    EXPECT_EQ(getScriptTrackItem(effect, 0)->getPointValue(0), 5);
    EXPECT_EQ(getScriptTrackItem(effect, 1)->getPointValue(0), -3);
}

} // namespace
