/*
 * Checks the undo service: how edits become steps, how undo and redo walk them, how the modified
 * state follows saves, and how text undo is confined to one item. Most edits go through editStep,
 * which opens a section, begins a step, runs the change and commits when the section closes.
 * Within a change the undo item is added before the model is altered, because adding it captures
 * the earlier state. Steps are stored in the history of a scene, and the service works on the one
 * it was last pointed at, while the modified state spans the scenes. The fixture's trace shows
 * which windows and listeners an undo informs.
 */
#include "model/undo_service.h"

#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "foundation/main_ini.h"
#include "model/color_setting_undo.h"
#include "model/effect_undo_update.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/layer_undo.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/captured_log.h"
#include "tests/model/fake_effects.h"
#include "tests/model/section_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using SectionTest::editStep;
using SectionTest::TestOwner;

// An effect with two texts and a number, to tell text-only steps from others.
class TextEffect : public Effect::EffectBase {
public:
    TextEffect() {
        name = "テキスト";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
    }
    // The items join the effect's list in declaration order, so first is index 0, second 1, size 2
    // and x 3. The tests below read an undo item's copies by these indexes; reordering the members
    // would break them.
    Effect::EffectItemText first{&items, Effect::ItemType::Text, "テキスト"};
    Effect::EffectItemText second{&items, Effect::ItemType::Text, "メモ"};
    Effect::EffectItemInteger size{&items, Effect::ItemType::Integer, "サイズ"};
    Effect::EffectItemNumber x{&items, "X", 0.0, -1000.0, 1000.0, 0.1};
};

// Writes its restores into a trace; fails on restore when asked.
class RecordingItem : public Undo::UndoItem {
public:
    RecordingItem(std::string name, std::vector<std::string>& trace, bool failRestore = false)
        : name(std::move(name)), trace(trace), failRestore(failRestore) {}
    // Returning true tells the step that something changed. An item answering false would be
    // dropped on commit, and this one has no state to compare.
    bool commit() override { return true; }
    void captureBefore() override {}
    void captureAfter() override {}
    void restoreBefore(Edit::UpdateSection&) override { record("undo "); }
    void restoreAfter(Edit::UpdateSection&) override { record("redo "); }

private:
    // The trace is written before the throw, so a failing restore still shows up in the recorded
    // order.
    void record(const std::string& what) {
        trace.push_back(what + name);
        if (failRestore) throw std::runtime_error("restore failed: " + name);
    }
    std::string name;
    // The vector belongs to the test, so it has to live until the last undo or redo that restores
    // this item.
    std::vector<std::string>& trace;
    bool failRestore;
};

// Stands in for the colour panel with plain memory. Tests change the colors member directly, as a
// user would change the panel, and undo reads and writes it through the two overrides.
class FakeColorPanel : public Component::ColorSetting {
public:
    Colors getColors() const override { return colors; }
    void setColors(const Colors& value) override { colors = value; }
    // Two different colours, so that swapping them is a change a commit can see.
    Colors colors{{{1, 0, 0, 1}, {0, 0, 1, 1}}};
};

class UndoServiceTest : public SectionTest::SectionFixture {
protected:
    // Follows the owner's current scene, so after switchScene the same call gives another scene
    // with another history.
    Edit::Scene& scene() { return *owner.scene; }

    // Moves the object to a start frame (keeping its length) in one step.
    void moveTo(const std::shared_ptr<Edit::Object>& object, int start) {
        // The end is shifted while start still holds the old value: moving 0-9 to 10 gives an end
        // of 9 + 10 - 0 = 19. With the two assignments swapped the difference would be 0 and the
        // length would change.
        editStep(owner, [&](Edit::UpdateSection&) {
            undo.addObjectUpdate(object);
            object->end += start - object->start;
            object->start = start;
        });
    }

    // Records a layer change of the given kind. The layer must be in the state that undo should
    // bring back, except for an insertion, where beforeNone corrects the captured state.
    template <typename Change>
    void addLayerItem(const std::shared_ptr<Edit::Layer>& layer, bool beforeNone = false) {
        auto item = std::make_unique<Undo::UndoItemTemplate<Edit::Layer, Change>>(layer);
        item->captureBefore();
        // An inserted layer already has a number when it is captured. Setting -1 says it was in no
        // place before, so undo takes it out instead of putting it back.
        if (beforeNone) item->before.number = -1;
        undo.addItem(std::move(item));
    }

    // Layer numbers with names and object starts, for comparing whole layer lists. Unnamed empty
    // layers are left out: the list of entries only grows.
    std::string layerState() {
        // Prints both the position in the list and the number the layer itself holds, so a
        // mismatch between them shows. Layer 1 of fillThreeLayers reads "1:B#1[100@1 ] ".
        std::ostringstream out;
        for (int i = 0; i < scene().getLayerCount(); ++i) {
            const auto& entry = scene().getLayerEntry(i);
            if (entry.objects.empty() && entry.layer->name.empty()) continue;
            out << i << ":" << entry.layer->name << "#" << entry.layer->number << "[";
            for (const auto& object : entry.objects) out << object->start << "@" << object->layer << " ";
            out << "] ";
        }
        return out.str();
    }

    // Objects on layers 0 to 2 starting at 0, 100 and 200; layer 1 named "B".
    void fillThreeLayers(Edit::Scene& s) {
        // The starts 0, 100 and 200 tell the objects apart after layers have moved.
        for (int i = 0; i < 3; ++i) s.addObject(i, i * 100, i * 100 + 9);
        s.flushLayers();
        s.layerEntryAt(1).layer->name = "B";
    }

    // Inserts a layer in one step, recorded as the layer header does it.
    void insertLayerStep(int index) {
        // The insertion is an argument of addLayerItem, so the layer is already in the list when
        // the item captures it; that is why beforeNone is passed.
        editStep(owner, [&](Edit::UpdateSection&) {
            addLayerItem<Edit::LayerUndoCreateDelete>(scene().insertLayer(index), true);
        });
    }
};

// Runs short scripts of moves, undos and redos on one object and compares the length of the
// history, the number of undone steps and the object's final place.
TEST_F(UndoServiceTest, CommitTable) {
    // Script: "mN" moves the object to start N in one step, "b" moves it away and back in one
    // step, "u" undoes, "r" redoes.
    struct Case {
        const char* name;
        int undoMax;
        std::vector<std::string> script;
        std::size_t steps;
        std::size_t undone;
        int start;
    };
    // In the first case the undo leaves the object at 10 with one step to redo, and the trip to
    // 500 and back ends at 10, so nothing is committed and the redo survives. With UndoMax 3 the
    // move to 10 is trimmed and the fourth undo finds nothing, which leaves the object at 10. In
    // the fifth, two undos lead back to 10, then the move to 40 replaces both undone steps and the
    // redo has no effect.
    const Case cases[] = {
        {"moving away and back stores nothing and keeps the redo steps", 100, {"m10", "m20", "u", "b"}, 2, 1, 10},
        {"UndoMax 3 keeps the newest three of four moves",
         3,
         {"m10", "m20", "m30", "m40", "u", "u", "u", "u"},
         3,
         3,
         10},
        {"UndoMax 0 keeps nothing", 0, {"m10", "u"}, 0, 0, 10},
        {"a negative UndoMax keeps nothing", -5, {"m10", "u"}, 0, 0, 10},
        {"a new step drops the undone ones", 100, {"m10", "m20", "m30", "u", "u", "m40", "r"}, 2, 0, 40},
        {"undo and redo walk the history", 100, {"m10", "m20", "u", "u", "r"}, 2, 1, 10},
        {"undo with nothing to undo does nothing", 100, {"u", "m10", "r"}, 1, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own service and owner, so neither the limit nor the history carries
        // over to the next.
        Undo::UndoService service;
        service.undoMax = c.undoMax;
        TestOwner caseOwner(&events, &service);
        auto object = caseOwner.scene->addObject(0, 0, 9);
        for (const auto& action : c.script) {
            if (action == "u") {
                service.undo();
            } else if (action == "r") {
                service.redo();
            } else {
                // The target of "b" is read before the step begins, since inside it the start is
                // set to 500 and the way back would be lost.
                const int target = action == "b" ? object->start : std::stoi(action.substr(1));
                editStep(caseOwner, [&](Edit::UpdateSection&) {
                    service.addObjectUpdate(object);
                    if (action == "b") {
                        object->start = 500;
                        object->end = 509;
                    }
                    // For "b" from 10 this computes 509 + 10 - 500 = 19, the end the object had
                    // before.
                    object->end += target - object->start;
                    object->start = target;
                });
            }
        }
        const auto& history = caseOwner.scene->undoHistory;
        // Undone steps stay in the list and are only counted, so with 2 steps and 1 undone both
        // undo and redo are possible.
        EXPECT_EQ(history.steps.size(), c.steps);
        EXPECT_EQ(history.undone, c.undone);
        EXPECT_EQ(object->start, c.start);
        EXPECT_EQ(object->end, c.start + 9);
        EXPECT_EQ(service.canUndo(), c.undone < c.steps);
        EXPECT_EQ(service.canRedo(), c.undone > 0);
    }
}

// Undo has to run backwards because a later item may have been captured on top of the change of an
// earlier one.
TEST_F(UndoServiceTest, UndoRunsItemsBackwardsAndRedoForwardsWithTheirTexts) {
    TestSupport::CapturedLog log;
    std::vector<std::string> order;
    editStep(owner, [&](Edit::UpdateSection&) {
        for (const char* name : {"a", "b", "c"}) undo.addItem(std::make_unique<RecordingItem>(name, order));
    });
    // Closing the edit's section has already informed the listeners, so those entries are removed
    // to leave only what undo and redo announce.
    trace.clear();
    undo.undo();
    undo.redo();
    undo.redo(); // nothing to redo: no restore, no log line
    EXPECT_EQ(order, (std::vector<std::string>{"undo c", "undo b", "undo a", "redo a", "redo b", "redo c"}));
    // The recording items ask for no window updates, so each real restore gives just the object
    // notification, and the second redo gives none.
    EXPECT_EQ(trace, (std::vector<std::string>{"object any", "object any"}));
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) lines.push_back(line.type + " " + line.source + " " + line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"INFO Undo::UndoService::undo Undo: 3",
                                               "INFO Undo::UndoService::redo Redo: 3"}));
    EXPECT_FALSE(owner.projectLock.isHeldByThisThread());
}

// One failing item must not leave the rest of the step half restored or the project lock held.
TEST_F(UndoServiceTest, FailingRestoreStillRestoresTheOthersAndReleasesTheLock) {
    std::vector<std::string> order;
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addItem(std::make_unique<RecordingItem>("a", order));
        undo.addItem(std::make_unique<RecordingItem>("b", order, true));
        undo.addItem(std::make_unique<RecordingItem>("c", order));
    });
    trace.clear();
    // The exception reaches the caller only after the remaining items have been tried: b throws,
    // yet a is still restored after it.
    EXPECT_THROW(undo.undo(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
    EXPECT_EQ(trace, (std::vector<std::string>{"object any"}));
    // The step counts as undone in spite of the failure, so it can be redone.
    EXPECT_TRUE(undo.canRedo());
    Edit::UpdateSection section;
    owner.beginUpdateSection(section); // the lock is free again
    owner.endUpdateSection(section);
}

TEST_F(UndoServiceTest, OperationsOfOneSectionMakeOneStep) {
    auto a = scene().addObject(0, 0, 9);
    auto b = scene().addObject(1, 0, 9);
    editStep(owner, [&](Edit::UpdateSection& section) {
        undo.addObjectUpdate(a);
        a->start = 5;
        undo.beginStep(section); // already begun: the pending item stays
        undo.addObjectUpdate(b);
        b->start = 5;
        // The step stays open until the section closes, which is when both items are committed
        // together.
        EXPECT_TRUE(undo.isRecording());
    });
    EXPECT_FALSE(undo.isRecording());
    ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
    // The second beginStep neither committed the item for a nor discarded it, so one undo brings
    // both objects back.
    EXPECT_EQ(scene().undoHistory.steps.front().items.size(), 2u);
    undo.undo();
    EXPECT_EQ(a->start, 0);
    EXPECT_EQ(b->start, 0);
}

TEST_F(UndoServiceTest, ModifiedFollowsTheSavedState) {
    auto object = scene().addObject(0, 0, 9);
    EXPECT_FALSE(undo.isModified());
    moveTo(object, 10);
    EXPECT_TRUE(undo.isModified()) << "after an edit";
    // The save point is now the state after the move to 10, with one step applied.
    undo.clearModified(); // saved
    EXPECT_FALSE(undo.isModified()) << "after the save";
    undo.undo();
    EXPECT_TRUE(undo.isModified()) << "undo past the save point";
    undo.redo();
    EXPECT_FALSE(undo.isModified()) << "redo back to the save point";
    // This step is added after the save point, so undoing it leads exactly back there.
    moveTo(object, 20);
    undo.undo();
    EXPECT_FALSE(undo.isModified()) << "undo back to the save point";

    // A step that replaces the saved redo steps leaves no way back.
    undo.undo();
    // Both moves are undone here, so the save point lies before the first step of the history.
    undo.clearModified(); // saved with start 0
    undo.redo();
    // The redo brought the object to 10, so this drops the undone move to 20 and appends one to
    // 30. Both remaining steps come after the save point, and two undos reach it.
    moveTo(object, 30);
    undo.undo();
    undo.undo();
    EXPECT_EQ(object->start, 0);
    EXPECT_FALSE(undo.isModified());
    undo.redo();
    EXPECT_TRUE(undo.isModified());
}

// When the step that leads back to the saved state has been trimmed, no number of undos may report
// the project as unmodified.
TEST_F(UndoServiceTest, ModifiedStaysWhenTheSavedStateCannotBeReached) {
    auto object = scene().addObject(0, 0, 9);
    undo.undoMax = 0;
    moveTo(object, 10);
    EXPECT_TRUE(undo.isModified()) << "a step committed and trimmed at once still changed the project";
    // The history is empty, so this changes nothing and the modified mark has to stay.
    undo.undo();
    EXPECT_TRUE(undo.isModified());

    undo.undoMax = 2;
    // The save point is start 10, and a limit of 2 is too small for the three moves that follow.
    undo.clearModified();
    moveTo(object, 20);
    moveTo(object, 30);
    moveTo(object, 40); // the step leading away from the save is trimmed
    undo.undo();
    undo.undo();
    // Two undos go from 40 to 30 to 20 and end there; the saved 10 is out of reach.
    EXPECT_EQ(object->start, 20);
    EXPECT_TRUE(undo.isModified());
}

// A save writes the whole project, so clearing the mark has to set the save point in the history
// of scene 0 even while scene 1 is current.
TEST_F(UndoServiceTest, ModifiedCoversEveryScene) {
    auto root = scene().addObject(0, 0, 9);
    moveTo(root, 10);
    owner.switchScene(1);
    EXPECT_TRUE(undo.isModified()) << "scene 0 still holds the change";
    undo.clearModified();
    owner.switchScene(0);
    EXPECT_FALSE(undo.isModified()) << "the save covered scene 0";
    undo.undo();
    EXPECT_TRUE(undo.isModified());
    // Switching scenes only points the service at another history; the undone step in scene 0
    // still counts as a change.
    owner.switchScene(1);
    EXPECT_TRUE(undo.isModified());
    owner.switchScene(0);
    undo.redo();
    EXPECT_FALSE(undo.isModified());
}

// Without a current history the commit has nowhere to store its step, but the change still has to
// mark the project as modified.
TEST_F(UndoServiceTest, ChangesOutsideTheHistoryMarkModified) {
    undo.setCurrentHistory(nullptr);
    auto panel = std::make_shared<FakeColorPanel>();
    undo.beginStep();
    undo.addColorSettingUpdate(panel);
    // The change follows the call that captures the colours; the other way round before and after
    // would be equal and nothing would be marked.
    panel->colors[0][1] = 0.5f;
    undo.commit();
    EXPECT_TRUE(undo.isModified());
    EXPECT_FALSE(undo.canUndo());
    undo.clearModified();
    EXPECT_FALSE(undo.isModified());
    undo.markModified(); // a change without an undo step, such as a renamed scene
    EXPECT_TRUE(undo.isModified());
}

// Text undo takes the newest step only if its single change is in the text that asks for it, so
// undo in one text field cannot alter another.
TEST_F(UndoServiceTest, TextStepsUndoOnlyForTheirItem) {
    TestSupport::CapturedLog log;
    auto effect = std::make_shared<TextEffect>();
    effect->first.text = "Hello, world";
    effect->second.text = "note";
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addEffectUpdate(effect);
        effect->first.text = "Hello, there world";
    });
    const auto& step = scene().undoHistory.steps.front();
    // The cast to a reference throws if the step holds another kind of item, which fails the test
    // at once.
    auto& item = dynamic_cast<Undo::UndoItemTemplate<Effect::EffectBase, Effect::EffectUndoUpdate>&>(*step.items[0]);
    // Only the changed text keeps copies, and only its changed middle.
    ASSERT_NE(item.before.items[0], nullptr);
    // A null entry means the item did not change, so restoring the step leaves it alone.
    EXPECT_EQ(item.before.items[1], nullptr);
    EXPECT_EQ(item.before.items[2], nullptr);
    // Both texts begin with "Hello, " and end with "world". Between these the old text has nothing
    // and the new one has "there ", so only those two pieces are stored.
    EXPECT_EQ(dynamic_cast<Effect::EffectItemText&>(*item.before.items[0]).text, "");
    EXPECT_EQ(dynamic_cast<Effect::EffectItemText&>(*item.after.items[0]).text, "there ");

    trace.clear();
    undo.undoText(effect->second); // another item: nothing
    EXPECT_EQ(effect->first.text, "Hello, there world");
    undo.undoText(effect->first);
    EXPECT_EQ(effect->first.text, "Hello, world");
    // The history has no applied step left, so the call returns without a restore, a notification
    // or a log line.
    undo.undoText(effect->first); // nothing left
    // The undone step belongs to first, so a redo asked for by second must leave it undone.
    undo.redoText(effect->second);
    EXPECT_EQ(effect->first.text, "Hello, world");
    EXPECT_TRUE(undo.canRedo());
    undo.redoText(effect->first);
    EXPECT_EQ(effect->first.text, "Hello, there world");
    // The text window keeps its editor: no rebuild, no time or colour window.
    EXPECT_EQ(trace, (std::vector<std::string>{"textWindow", "object any", "textWindow", "object any"}));
    // Five text calls were made but only two found a matching step, so only those two are logged.
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) lines.push_back(line.source + " " + line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Undo::UndoService::undoText UndoText: 1",
                                               "Undo::UndoService::redoText Redo: 1"}));
}

// One effect item that covers two changed texts is refused by text undo, because restoring it
// would also alter the text that did not ask. The ordinary undo restores both.
TEST_F(UndoServiceTest, StepsOfSeveralItemsAreNotTextSteps) {
    auto effect = std::make_shared<TextEffect>();
    effect->first.text = "one";
    effect->second.text = "two";
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addEffectUpdate(effect);
        effect->first.text = "uno";
        effect->second.text = "dos";
    });
    auto& item = dynamic_cast<Undo::UndoItemTemplate<Effect::EffectBase, Effect::EffectUndoUpdate>&>(
        *scene().undoHistory.steps.front().items[0]);
    EXPECT_NE(item.before.items[0], nullptr);
    EXPECT_NE(item.before.items[1], nullptr);
    EXPECT_EQ(item.before.items[2], nullptr);
    undo.undoText(effect->first);
    EXPECT_EQ(effect->first.text, "uno");
    undo.undo();
    EXPECT_EQ(effect->first.text, "one");
    EXPECT_EQ(effect->second.text, "two");
}

// An object update restores midpoints only if their number is the same before and after. A change
// that adds or removes midpoints has to be recorded with addObjectSection.
TEST_F(UndoServiceTest, MidpointsFollowTheUpdateOnlyWhenTheirCountStays) {
    auto object = scene().addObject(0, 0, 99);
    object->midpoints = {30, 60};
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addObjectUpdate(object);
        object->midpoints = {40, 60};
    });
    undo.undo();
    EXPECT_EQ(object->midpoints, (std::vector<int>{30, 60}));

    // The count goes from 2 to 1 here, so undo brings back start and end but leaves the midpoints
    // at 50.
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addObjectUpdate(object);
        object->start = 10;
        object->end = 109;
        object->midpoints = {50};
    });
    undo.undo();
    EXPECT_EQ(object->start, 0);
    EXPECT_EQ(object->midpoints, (std::vector<int>{50})) << "the update item ignores a changed count";

    // The count goes from 1 to 3, and the section item does restore it.
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addObjectSection(object);
        object->midpoints = {20, 50, 70};
    });
    // Each earlier step was undone and then dropped by the next edit, so front is the step just
    // made.
    ASSERT_EQ(scene().undoHistory.steps.front().items.size(), 1u) << "the unchanged effects left no items";
    undo.undo();
    EXPECT_EQ(object->midpoints, (std::vector<int>{50}));
}

// A numeric item holds a value for the start, for each midpoint and for the end: two values
// without midpoints, three with one. Undo must restore both lists together or they no longer
// match.
TEST_F(UndoServiceTest, SectionStepsRestoreThePointValuesOfEveryEffect) {
    auto object = scene().addObject(0, 0, 99);
    auto effect = std::make_shared<TextEffect>();
    object->effects = {effect};
    effect->x.values = {100, 200};
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addObjectSection(object);
        object->midpoints = {50};
        effect->x.values = {100, 150, 200};
    });
    // One item holds the object's midpoints and the other the effect's values.
    ASSERT_EQ(scene().undoHistory.steps.front().items.size(), 2u);
    undo.undo();
    EXPECT_TRUE(object->midpoints.empty());
    EXPECT_EQ(effect->x.values, (std::vector<int>{100, 200}));
    undo.redo();
    EXPECT_EQ(object->midpoints, (std::vector<int>{50}));
    EXPECT_EQ(effect->x.values, (std::vector<int>{100, 150, 200}));
}

// Runs every kind of undo item through the same sequence of change, undo, redo and undo. A new
// kind needs a setup, a state text that shows its change, and the list of calls its undo makes.
TEST_F(UndoServiceTest, EveryItemKindUndoesAndRedoes) {
    // Each kind in a scene of its own: the state before, the change, and what the undo announces.
    struct Parts {
        // Both functions run after setup has returned, so the lambdas hold the objects they need
        // by shared pointer.
        std::function<std::string()> state;
        std::function<void()> change;
    };
    struct Case {
        const char* name;
        std::function<Parts(Edit::Scene&)> setup;
        std::vector<std::string> announced;
    };
    // An object from 0 to 9 on layer 0 with a midpoint at 3 reads "0:0-9 m3,".
    auto objectText = [](const Edit::Object& o) {
        std::ostringstream out;
        out << o.layer << ":" << o.start << "-" << o.end << " m";
        for (int m : o.midpoints) out << m << ",";
        return out.str();
    };
    // Kinds that can alter effects or how they are shown share this list, because the setting
    // window has to be rebuilt and the three tool windows updated.
    const std::vector<std::string> effectFlags = {"rebuildSetting", "timeWindow", "colorWindow", "textWindow",
                                                  "object any"};
    const std::vector<Case> cases = {
        {"object update",
         [&](Edit::Scene& s) {
             auto o = s.addObject(0, 0, 9);
             o->midpoints = {3};
             return Parts{[&, o] { return objectText(*o) + " " + layerState(); },
                          [&, o] {
                              undo.addObjectUpdate(o);
                              s.setObjectLayer(o, 2);
                              o->start = 20;
                              o->end = 29;
                              o->midpoints = {5};
                          }};
         },
         {"resetSections", "timeWindow", "object any"}},
        {"object creation",
         [&](Edit::Scene& s) {
             // The object is on no layer yet, so undoing its creation has to take it off layer 1
             // again.
             auto o = std::make_shared<Edit::Object>();
             o->start = 40;
             o->end = 49;
             return Parts{[&, o] { return objectText(*o) + " " + layerState(); },
                          [&, o] {
                              undo.addObjectCreate(o);
                              s.setObjectLayer(o, 1);
                          }};
         },
         {"object any"}},
        {"object removal",
         [&](Edit::Scene& s) {
             auto o = s.addObject(1, 40, 49);
             return Parts{[&, o] { return objectText(*o) + " " + layerState(); },
                          [&, o] {
                              // The item is added while the object is still on layer 1; after the
                              // removal there would be no layer left to return to.
                              undo.addObjectCreateDelete(o);
                              s.unsetObjectLayer(*o);
                          }};
         },
         {"object any"}},
        {"object section with per-point values",
         [&](Edit::Scene& s) {
             auto o = s.createObject("図形", 0, 0, 99);
             auto& value = dynamic_cast<FakeEffects::FakeEffect&>(*o->effects[0]).value;
             return Parts{[o, &value] { return std::to_string(o->midpoints.size()) + " " + value.toString(); },
                          [&, o] {
                              undo.addObjectSection(o);
                              o->midpoints = {50};
                              // Changing an effect value next to the midpoints adds an effect item
                              // to the step, so the undo announces the calls of both kinds.
                              value.value = 8;
                          }};
         },
         {"resetSections", "rebuildSetting", "timeWindow", "colorWindow", "textWindow", "object any"}},
        {"object group",
         [&](Edit::Scene& s) {
             auto o = s.addObject(0, 0, 9);
             auto old = std::make_shared<Edit::Group>();
             Edit::addObjectToGroup(*o, old);
             auto fresh = std::make_shared<Edit::Group>();
             // The text goes from "old10" to "new01", so it shows the object's own pointer and
             // whether both groups updated their member sets.
             return Parts{[o, old, fresh] {
                              return std::string(o->group == old     ? "old"
                                                 : o->group == fresh ? "new"
                                                                     : "none") +
                                     std::to_string(old->members.size()) + std::to_string(fresh->members.size());
                          },
                          [&, o, fresh] {
                              undo.addObjectGroup(o);
                              Edit::addObjectToGroup(*o, fresh);
                          }};
         },
         {"object any"}},
        {"object effect chain",
         [&](Edit::Scene& s) {
             auto o = s.createObject("図形", 0, 0, 9);
             return Parts{[o] {
                              std::string names;
                              for (const auto& e : o->effects) names += std::string(e->name) + " ";
                              return names;
                          },
                          [&, o] {
                              undo.addObjectEffect(o);
                              o->addEffectByName("ぼかし");
                          }};
         },
         effectFlags},
        {"object flags",
         [&](Edit::Scene& s) {
             auto o = s.addObject(0, 0, 9);
             return Parts{[o] { return std::to_string(o->clipping) + std::to_string(o->camera); },
                          [&, o] {
                              undo.addObjectFlag(o);
                              o->clipping = true;
                              o->camera = false;
                          }};
         },
         effectFlags},
        {"object layer range",
         [&](Edit::Scene& s) {
             auto o = s.createObject("グループ制御", 0, 0, 9);
             return Parts{[&, o] {
                              // Prints the effect's value and the index derived from it, since
                              // undo has to bring back both.
                              const auto& index = s.getLayerEntry(0).rangeIndex;
                              return std::to_string(o->getLayerRangeValue()) + " " +
                                     (index.empty() ? "-" : std::to_string(index[0].range));
                          },
                          [&, o] {
                              undo.addObjectLayerRange(o);
                              o->effects[0]->getLayerRange().value = 3;
                              // Marks the index as out of date, so that the layer flush at the end
                              // of the section rebuilds it from the new value.
                              s.layerEntryAt(0).rangeIndexStale = true;
                          }};
         },
         effectFlags},
        {"effect values and switches",
         [&](Edit::Scene&) {
             // This effect belongs to no object, which shows that an effect update needs only the
             // effect itself.
             auto e = std::make_shared<TextEffect>();
             return Parts{[e] {
                              return e->first.text + e->size.toString() + std::to_string(e->disable) +
                                     std::to_string(e->displayLock);
                          },
                          [&, e] {
                              undo.addEffectUpdate(e);
                              e->size.value = 40;
                              e->disable = true;
                              e->displayLock = true;
                          }};
         },
         effectFlags},
        {"layer settings",
         [&](Edit::Scene& s) {
             auto layer = s.layerEntryAt(0).layer;
             return Parts{[layer] { return layer->name + std::to_string(layer->hide) + std::to_string(layer->lock); },
                          [&, layer] {
                              undo.addLayerUpdate(layer);
                              layer->name = "BG";
                              layer->hide = true;
                              layer->lock = true;
                          }};
         },
         {"object any", "layer"}},
        {"layer move",
         [&](Edit::Scene& s) {
             fillThreeLayers(s);
             auto layer = s.layerEntryAt(0).layer;
             layer->name = "A";
             return Parts{[&] { return layerState(); },
                          [&, layer] {
                              // Recorded before the move, so the item captures the number 0 to
                              // which undo returns the layer.
                              addLayerItem<Edit::LayerUndoMove>(layer);
                              s.moveLayer(0, 2);
                          }};
         },
         {"object any", "layer"}},
        {"layer insertion",
         [&](Edit::Scene& s) {
             fillThreeLayers(s);
             return Parts{[&] { return layerState(); },
                          [&] {
                              // Here the layer is inserted and named first, and beforeNone then
                              // marks it as absent before the step.
                              auto layer = s.insertLayer(1);
                              layer->name = "new";
                              addLayerItem<Edit::LayerUndoCreateDelete>(layer, true);
                          }};
         },
         {"object any", "layer"}},
        {"layer deletion",
         [&](Edit::Scene& s) {
             fillThreeLayers(s);
             return Parts{[&] { return layerState(); },
                          [&] {
                              // As the layer header does it: the objects first, then the layer.
                              for (const auto& o : s.getLayerEntry(1).objects) {
                                  undo.addObjectCreateDelete(o);
                                  s.unsetObjectLayer(*o);
                              }
                              // Recorded while the layer still has its number. Undo runs
                              // backwards, so the layer is back before the objects return to it.
                              addLayerItem<Edit::LayerUndoCreateDelete>(s.layerEntryAt(1).layer);
                              s.deleteLayer(1);
                          }};
         },
         {"object any", "layer"}},
        {"colour setting",
         [&](Edit::Scene&) {
             auto panel = std::make_shared<FakeColorPanel>();
             return Parts{[panel] {
                              std::string text;
                              for (const auto& colour : panel->colors)
                                  for (float v : colour) text += std::to_string(v) + " ";
                              return text;
                          },
                          [&, panel] {
                              undo.addColorSettingUpdate(panel);
                              std::swap(panel->colors[0], panel->colors[1]);
                          }};
         },
         {"refreshSettingValues", "colorWindow", "object any"}},
    };

    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting starts at scene 1, so each case begins with an empty scene and an empty
        // history.
        owner.switchScene(++number);
        Parts parts = c.setup(scene());
        // Settles the layer lists first, so that the text taken before the edit is comparable with
        // the one after the undo.
        scene().flushLayers();
        const std::string before = parts.state();
        editStep(owner, [&](Edit::UpdateSection&) { parts.change(); });
        const std::string after = parts.state();
        // A change that the state text cannot show would make the comparisons below meaningless,
        // so the test stops here.
        ASSERT_NE(before, after);
        ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
        trace.clear();
        undo.undo();
        EXPECT_EQ(parts.state(), before);
        EXPECT_EQ(trace, c.announced);
        undo.redo();
        EXPECT_EQ(parts.state(), after);
        // A second undo after the redo shows that restoring does not use up the captured state.
        undo.undo();
        EXPECT_EQ(parts.state(), before);
    }
}

// Layers 0 and 1 hold objects and layer 3 only a name, so the undo must put back a layer that no
// object marks as used.
TEST_F(UndoServiceTest, UndoOfAnEmptyLayerInsertedBeyondTheLastUsedLayer) {
    scene().addObject(0, 0, 9);
    scene().addObject(1, 0, 9);
    scene().extendLayers(5);
    scene().layerEntryAt(3).layer->name = "C";
    scene().flushLayers();
    const std::string before = layerState();
    insertLayerStep(5);
    // layerState leaves out unnamed empty layers, so the difference required below has to come
    // from an entry that it does print.
    const std::string after = layerState();
    ASSERT_NE(before, after);
    undo.undo();
    EXPECT_EQ(layerState(), before);
    undo.redo();
    EXPECT_EQ(layerState(), after);
}

TEST_F(UndoServiceTest, UndoOfALayerInsertedIntoAnEmptyScene) {
    scene().extendLayers(2);
    scene().layerEntryAt(0).layer->name = "A";
    const std::string before = layerState();
    // Inserting at 0 pushes the named layer down from 0 to 1. No object is involved, so the undo
    // has only the layers themselves to go by.
    insertLayerStep(0);
    ASSERT_NE(layerState(), before);
    undo.undo();
    EXPECT_EQ(layerState(), before);
}

TEST_F(UndoServiceTest, AnUndoneCreationKeepsTheObjectUntilTheStepGoes) {
    auto object = std::make_shared<Edit::Object>();
    // The weak pointer observes the object's lifetime without extending it.
    std::weak_ptr<Edit::Object> watch = object;
    editStep(owner, [&](Edit::UpdateSection&) {
        undo.addObjectCreate(object);
        scene().setObjectLayer(object, 0);
    });
    // Drops the test's own reference, so after the undo has taken the object off its layer only
    // the undone step keeps it alive.
    object.reset();
    undo.undo();
    EXPECT_TRUE(scene().getLayerEntry(0).objects.empty());
    ASSERT_FALSE(watch.expired());
    // The number -1 means the object is on no layer.
    EXPECT_EQ(watch.lock()->layer, -1);
    auto other = scene().addObject(1, 0, 9);
    moveTo(other, 5); // drops the undone creation
    EXPECT_TRUE(watch.expired());
}

// Outside a section nothing closes the step by itself, so beginStep has to be paired with an
// explicit commit.
TEST_F(UndoServiceTest, ColourPanelCommitsWithoutASection) {
    auto panel = std::make_shared<FakeColorPanel>();
    auto effect = std::make_shared<TextEffect>();
    undo.beginStep();
    EXPECT_TRUE(undo.isRecording());
    undo.addColorSettingUpdate(panel);
    undo.addEffectUpdate(effect);
    std::swap(panel->colors[0], panel->colors[1]);
    effect->size.value = 12;
    undo.commit();
    EXPECT_FALSE(undo.isRecording());
    ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
    // Items of different kinds recorded between beginStep and commit share one step, so a single
    // undo reverts both.
    EXPECT_EQ(scene().undoHistory.steps.front().items.size(), 2u);
    undo.undo();
    EXPECT_EQ(panel->colors[0][0], 1.0f);
    EXPECT_EQ(effect->size.value, 0);
}

// Undo opens a section of its own and therefore cannot run while the caller holds one. It has to
// fail before it touches the history.
TEST_F(UndoServiceTest, UndoThatCannotOpenItsSectionLeavesTheHistory) {
    auto object = scene().addObject(0, 0, 9);
    moveTo(object, 10);
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    EXPECT_THROW(undo.undo(), System::Exception); // the lock is not re-entrant
    owner.endUpdateSection(section);
    // The step is still counted as applied, and the undo after the section has closed works as
    // usual.
    EXPECT_EQ(scene().undoHistory.undone, 0u);
    EXPECT_TRUE(undo.isModified());
    undo.undo();
    EXPECT_EQ(object->start, 0);
}

TEST(UndoServiceConfig, UndoMaxComesFromTheUndoSectionAndGoesBack) {
    // Held for the whole test so that both services and the checks between them work on the same
    // settings.
    Setting::MainIniReference ini;
    {
        Undo::UndoService service;
        EXPECT_EQ(service.undoMax, 100);
        // The limit is written to the settings when the service is destroyed, which is why the
        // first service lives in an inner block.
        service.undoMax = 7;
    }
    EXPECT_EQ(ini->getSection("Undo").findValue("UndoMax").text, "7");
    ini->getOrCreateValue("Undo", "UndoMax").text = "3";
    // The limit is read when a service is constructed, so the changed setting needs a new one.
    Undo::UndoService service;
    EXPECT_EQ(service.undoMax, 3);
}

TEST(ColorSettingUndo, NaNCountsAsADifference) {
    Component::ColorSettingUndoUpdate before, after;
    // Equal colours report no difference, and a step would drop such an item.
    EXPECT_FALSE(Component::ColorSettingUndoUpdate::commit(before, after));
    before.colors[1][3] = std::numeric_limits<float>::quiet_NaN();
    after.colors[1][3] = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal even to itself, so the same NaN on both sides still counts as a change and
    // the item is kept.
    EXPECT_TRUE(Component::ColorSettingUndoUpdate::commit(before, after));
}

} // namespace
