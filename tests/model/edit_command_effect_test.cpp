// The commands on effects, movements, layer ranges and the cursor points of the focus object.
#include "effect/effect_define.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/model_environment.h"
#include "effect/movement_base.h"
#include "effects/builtin_movements.h"
#include "model/effect_model_environment.h"
#include "model/layer_object_manager.h"
#include "tests/effect/registry_handle.h"
#include "tests/model/edit_command_fixture.h"

#include <optional>

namespace {

using Edit::EditCommand;
using EditTest::EditCommands;
using EditTest::ObjectHandle;

// Checks the edit commands on effects, movements, layer ranges and the cursor by comparing text:
// an object's effects become a comma-separated chain, with "(off)" and "(lock)" after the names
// they apply to. Tests place objects through the shared fixture, run a command or a service call,
// and compare chains, timeline, log lines and the number of undo steps. Dialogs and keys are
// replaced by functions set on the service's seams. Where a test hangs its own items on an effect
// or publishes a model environment, it takes them away again before those locals are destroyed.
std::string chainOf(const Edit::Object& object) {
    std::string text;
    for (const auto& effect : object.effects) {
        if (!text.empty()) text += ",";
        text += effect->name;
        if (effect->disable) text += "(off)";
        if (effect->displayLock) text += "(lock)";
    }
    return text;
}

// Runs the command and checks that it leaves one step that undo takes back to the chains before.
class EffectCommands : public EditCommands {
protected:
    // Layers are walked from 0 upwards and objects are separated by " | ", so one string covers
    // the whole scene and also reveals a change to an object that the command should have left
    // alone.
    std::string chains() {
        std::string text;
        for (int layer = 0; layer < scene().getLayerCount(); ++layer)
            for (const auto& object : scene().getLayerEntry(layer).objects)
                text += (text.empty() ? "" : " | ") + chainOf(*object);
        return text;
    }
    // The helper ends in the redone state, so consecutive calls build on each other's result. A
    // wrong step count returns before the undo, which would otherwise take back some other step;
    // the calling test still goes on.
    void expectChainStep(const std::function<void()>& command, const std::string& after) {
        const std::string before = chains();
        const std::size_t steps = scene().undoHistory.steps.size();
        command();
        EXPECT_EQ(chains(), after);
        ASSERT_EQ(scene().undoHistory.steps.size(), steps + 1);
        undo.undo();
        EXPECT_EQ(chains(), before) << "undo";
        undo.redo();
        EXPECT_EQ(chains(), after) << "redo";
    }
};

TEST_F(EffectCommands, SetEffectThroughTheDefinitionAddsAndReplacesInOneStep) {
    // An effect definition reaches the edit commands through this global environment, which in
    // turn asks for the service each time through the function given here.
    Edit::EffectModelEnvironment environment([this] { return service.get(); });
    Effect::setModelEnvironment(&environment);
    auto image = place(0, 10, 50);
    Effect::EffectDefine blur(registry.findEffect("ぼかし"), 1);
    Effect::EffectDefine tone(registry.findEffect("色調補正"), 2);
    EditCommand command(*service, image);
    // The anchor effects[1] is 標準描画, and with false the new filter goes behind it.
    expectChainStep([&] { blur.addToObject(command, image->effects[1].get(), false); }, "画像ファイル,標準描画,ぼかし");
    // One line in total: the undo and redo made by the helper add nothing to the log.
    EXPECT_EQ(commandLog(), (std::vector<std::string>{"setEffect: set effect [ぼかし] layer=0 frame=10"}));
    // Replacing: the new filter takes the place of the neighbour, which goes.
    expectChainStep([&] { tone.addToObject(command, image->effects[2].get(), true); },
                    "画像ファイル,標準描画,色調補正");
    // A new object from the definition's menu entry.
    blur.createObject(3, 100);
    // The new object ends 80 frames after its first one, 100 + 80 = 180, because no length was
    // given.
    EXPECT_EQ(timeline(), "0:10,50 3:100,180*");
    // With the environment withdrawn the definition has nobody to pass the call to and throws.
    // This also removes the pointer before the local environment goes out of scope.
    Effect::setModelEnvironment(nullptr);
    try {
        blur.createObject(3, 100);
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_STREQ(error.what(), "not implement.\n\n[Place]\nEffect::EffectDefine::createObject()");
    }
}

TEST_F(EffectCommands, EnableSwitchesTheHeadOrEveryFilterOfAFilterObject) {
    // The two objects differ in kind: one starts with a source, the other consists of filters
    // only. Switching off the source's head is enough for the first, while the second needs each
    // of its filters switched.
    auto image = place(0, 0, 10);
    image->addEffectByName("ぼかし");
    auto filters = place(1, 0, 10, "ぼかし");
    filters->addEffectByName("色調補正");
    EditCommand command(*service);
    expectChainStep(
        [&] {
            command.setEnableObject({image, filters}, false);
        },
        "画像ファイル(off),標準描画,ぼかし | ぼかし(off),色調補正(off)");
    // The number counts objects, not effects: two objects were given, but three effects were
    // switched.
    EXPECT_EQ(commandLog().back(), "setEnableObject: set enable effect num=2 enable=0");
    // Locking marks the whole chain of the image, unlike enabling, which touched its head alone.
    // The filter object was not in the list and keeps its state.
    expectChainStep([&] { command.setLockObject({image}, true); },
                    "画像ファイル(off)(lock),標準描画(lock),ぼかし(lock) | ぼかし(off),色調補正(off)");
    // An empty list changes nothing and records nothing.
    const std::size_t steps = scene().undoHistory.steps.size();
    command.setEnableObject({}, true);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
}

TEST_F(EffectCommands, CtrlSwitchesEveryTargetWhenTheClickedObjectIsOne) {
    struct Case {
        bool ctrl;
        bool clickSelected;
        int switched;
    };
    // All three selected objects follow only if Ctrl is down and the clicked one is among them. In
    // the other two cases just one of the four objects is switched.
    const Case cases[] = {{true, true, 3}, {false, true, 1}, {true, false, 1}};
    for (const auto& c : cases) {
        // Starting from an empty project keeps objects switched off in one case out of the count
        // of the next.
        service->resetProject();
        std::vector<ObjectHandle> objects{place(0, 0, 10), place(1, 0, 10), place(2, 0, 10), place(3, 0, 10)};
        select({objects[0], objects[1], objects[2]});
        bool ctrl = c.ctrl;
        service->seams.keyHolder.isCtrlDown = [&] { return ctrl; };
        // objects[1] is part of the selection, objects[3] is not.
        EditCommand(*service).setEnableSelectedObject(c.clickSelected ? objects[1] : objects[3], false);
        int off = 0;
        for (const auto& object : objects) off += object->effects.front()->disable ? 1 : 0;
        EXPECT_EQ(off, c.switched) << c.ctrl << c.clickSelected;
    }
}

// A position of three linked items, as an effect holds them.
struct Position {
    // Members are constructed in the order they are declared, so the list has to stay above the
    // items that receive its address.
    Effect::ItemList items;
    Effect::EffectItemNumber x{&items, "X", 0, -100, 100, 1};
    Effect::EffectItemNumber y{&items, "Y", 0, -100, 100, 1};
    Effect::EffectItemNumber z{&items, "Z", 0, -100, 100, 1};
    Effect::EffectItemNumber::LinkedItems links;
    Position() { Effect::EffectItemNumber::linkItems(links, {&x, &y, &z}); }
};

TEST_F(EffectCommands, MovementsActOnTheLinkedGroup) {
    Effect::EffectService::Phases phases;
    phases.builtinMovements = &Effect::registerBuiltinMovements;
    auto registryHandle = RegistryTest::acquireRegistry(phases);
    auto object = place(0, 0, 100);
    EditCommand command(*service);
    command.createSection(object, 50);
    // The items belong to the object's source, so that undo records and restores them.
    Position position;
    auto& items = object->effects.front()->items;
    // The original size is kept so that the three borrowed items can be cut off again at the end.
    const std::size_t ownItems = items.size();
    items.insert(items.end(), {&position.x, &position.y, &position.z});
    const std::size_t steps = scene().undoHistory.steps.size();

    // The movement the item already has: the log line, nothing else.
    command.setMovement(object, position.x, position.x.movement()->name);
    // Choosing the current movement again must not leave an empty step in the history.
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
    EXPECT_EQ(commandLog().back(),
              std::string("setMovement: set move type [") + position.x.movement()->name + "] layer=0 frame=0");
    EXPECT_THROW(command.setMovement(object, position.x, "無い移動"), System::Exception);

    std::vector<std::string> shown;
    service->seams.showTimeControl = [&](const ObjectHandle&, Effect::EffectItemNumber& item) {
        shown.push_back(item.name);
    };
    command.setMovement(object, position.y, "直線移動");
    command.setMovement(object, position.y, "直線移動(時間制御)");
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 2);
    // The time control window opens only for the second movement, once, and for the clicked item
    // rather than for each member of the group.
    EXPECT_EQ(shown, (std::vector<std::string>{"Y"}));
    // Only Y was clicked, yet X and Z have to follow through the link.
    for (const auto* item : {&position.x, &position.y, &position.z}) {
        EXPECT_STREQ(item->movement()->name, "直線移動(時間制御)");
        EXPECT_EQ(item->values.size(), 3u) << item->name; // start, midpoint, end
    }

    // Only members whose bit matches the clicked item's before the change flip.
    position.y.flags |= Effect::EffectItemNumber::Acceleration;
    command.toggleMovementFlag(object, position.x, Effect::EffectItemNumber::Acceleration);
    for (const auto* item : {&position.x, &position.y, &position.z})
        EXPECT_TRUE(item->flags & Effect::EffectItemNumber::Acceleration) << item->name;
    EXPECT_EQ(commandLog().back(), "toggleMovementFlag: toggle move flag [1] layer=0 frame=0");

    // The input-number dialog edits the first parameter; Cancel or no dialog changes nothing.
    position.x.setMovementParams({5.0, 7.0});
    const std::size_t before = scene().undoHistory.steps.size();
    // No dialog function is set yet, which has to count as a cancel.
    command.editMovementSettings(object, position.x);
    EXPECT_EQ(scene().undoHistory.steps.size(), before);
    std::string title;
    service->seams.inputNumberDialog = [&](const std::string& text, Edit::EditSeams::InputNumber& number) {
        // The limits are converted to integers so that the title compares as plain digits, not as
        // formatted floating point.
        title = text + " " + number.label + " " + std::to_string(static_cast<long long>(number.minimum)) + ".." +
                std::to_string(static_cast<long long>(number.maximum));
        number.value = -3.0;
        return true;
    };
    const auto parameters = position.x.getMovementParams();
    command.editMovementSettings(object, position.x);
    // The movement may have no parameters, in which case there is nothing to edit and no step to
    // take back later.
    if (!parameters.empty()) {
        EXPECT_EQ(title, "直線移動(時間制御) 設定値 -2147483648..2147483647");
        for (const auto* item : {&position.x, &position.y, &position.z})
            EXPECT_EQ(item->movementParams().front(), -3.0);
    }
    // Undo gives the group its movement back.
    for (int n = parameters.empty() ? 2 : 3; n > 0; --n) undo.undo();
    EXPECT_STREQ(position.x.movement()->name, "直線移動");
    EXPECT_STREQ(position.z.movement()->name, "直線移動");
    // The object holds plain pointers to members of the local position, which is destroyed before
    // the object handle, so they have to be removed here.
    items.resize(ownItems);
}

TEST_F(EffectCommands, AdjustLayerRangeReachesTheHighestSelectedLayer) {
    auto control = place(2, 0, 10, "グループ制御");
    auto image = place(6, 0, 10);
    EditCommand command(*service);
    select({control});
    EXPECT_FALSE(command.canAdjustLayerRange()); // one object is not enough
    // This adds to the selection instead of replacing it: now both the control and the image are
    // selected.
    select({image});
    ASSERT_TRUE(command.canAdjustLayerRange());
    const std::size_t steps = scene().undoHistory.steps.size();
    command.adjustLayerRange();
    // The range counts layers below the control, so reaching layer 6 from layer 2 takes 6 - 2 = 4.
    EXPECT_EQ(control->effects.front()->getLayerRange().value, 4);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    // Unlike the other commands tested here, this one writes no log line.
    EXPECT_TRUE(commandLog().empty());
    undo.undo();
    EXPECT_NE(control->effects.front()->getLayerRange().value, 4);
}

TEST(CursorPoints, NextAndPreviousPointOfTheFocusObject) {
    Edit::Object object;
    object.start = 100;
    object.end = 200;
    // Midpoints are stored relative to the start: 100 + 30 = 130 and 100 + 60 = 160.
    object.midpoints = {30, 60}; // points 100, 130, 160, 200
    struct Case {
        int cursor;
        std::optional<int> next;
        std::optional<int> prev;
    };
    const Case cases[] = {
        {50, 100, 100}, // before the start: forward to the start both ways
        {110, 130, 100},          {130, 160, 100}, {160, 200, 130},
        {200, std::nullopt, 160}, {250, 200, 200}, {100, 130, std::nullopt},
    };
    // A cursor standing on a point never finds that point itself: at 130 the answers are 160 and
    // 100. Past the end, at 250, both directions lead back to 200, and no value means there is
    // nowhere to go.
    for (const auto& c : cases) {
        EXPECT_EQ(Edit::findNextPoint(object, c.cursor), c.next) << c.cursor;
        EXPECT_EQ(Edit::findPrevPoint(object, c.cursor), c.prev) << c.cursor;
    }
    EXPECT_TRUE(Edit::isSectionPointFrame(130)(object));
    EXPECT_FALSE(Edit::isSectionPointFrame(131)(object));
    // A split needs a frame between two points. 145 lies between 130 and 160, while 130 is already
    // a point.
    EXPECT_TRUE(Edit::isSectionSplitFrame(145)(object));
    EXPECT_FALSE(Edit::isSectionSplitFrame(130)(object));
}

TEST_F(EffectCommands, CursorMovesFollowTheFocusObjectAndTheDialog) {
    auto object = place(0, 100, 200);
    // The section is given as a scene frame, so the points are 100, 150 and 200, and a cursor at
    // 120 lies between the first two.
    EditCommand(*service).createSection(object, 150);
    service->setFocusObject(object);
    service->setCurrentFrame(120);
    service->moveCursorToNextSection();
    EXPECT_EQ(scene().cursorFrame, 150);
    service->moveCursorToPrevSection();
    EXPECT_EQ(scene().cursorFrame, 100);
    service->moveCursorToTime(); // no dialog: nothing
    EXPECT_EQ(scene().cursorFrame, 100);
    std::string asked;
    service->seams.frameLengthDialog = [&](const std::string& title, Edit::EditSeams::FrameLength& length) {
        // The dialog is handed the present cursor frame as its starting value, and what it leaves
        // there becomes the new position.
        asked = title + " " + std::to_string(length.frames);
        length.frames = 42;
        return true;
    };
    service->moveCursorToTime();
    EXPECT_EQ(asked, "指定時間に移動 100");
    EXPECT_EQ(scene().cursorFrame, 42);
}

TEST_F(EffectCommands, ContextMenusGreyWhatCannotRun) {
    // Each entry becomes its label followed by "+" if it can run or "-" if it is greyed. An entry
    // without a label shows as "-", so "-- " is a greyed, unlabelled entry.
    const auto states = [](const std::vector<Edit::ContextMenuEntry>& menu) {
        std::string text;
        for (const auto& entry : menu)
            text += (entry.label.empty() ? "-" : entry.label) + (entry.enabled ? "+ " : "- ");
        return text;
    };
    std::vector<Edit::ContextMenuEntry> menu;
    service->buildEditMenu(menu);
    // Nothing is selected or focused and nothing has been copied, so even pasting is greyed.
    EXPECT_EQ(states(menu), "切り取り- コピー- 貼り付け- 削除- 複製- ");

    auto a = place(0, 0, 10);
    auto b = place(1, 0, 10);
    auto c = place(2, 0, 10, "グループ制御");
    select({a, b});
    EditCommand(*service).setGroup();
    select({c});
    menu.clear();
    service->buildGroupMenu(menu);
    // The builders append to the menu they are given, which is why both parts appear in one string
    // and why the menu is cleared before each new check.
    service->buildLayerRangeMenu(menu);
    // One selected object without a group greys "グループ解除".
    EXPECT_EQ(states(menu), "グループ化+ グループ解除- 対象レイヤー範囲を調整+ -- ");
    service->clearSelection(false);
    service->setFocusObject(a);
    menu.clear();
    service->buildGroupMenu(menu);
    service->buildLayerRangeMenu(menu);
    // With only the focus object left, its group can be dissolved but there is nothing to group it
    // with, and the layer range part adds no entries at all.
    EXPECT_EQ(states(menu), "グループ化- グループ解除+ ");
    menu.clear();
    service->buildEditMenu(menu);
    menu[1].action(); // copy the focus object
    menu.clear();
    service->buildEditMenu(menu);
    // Pasting is available now because the copy above filled the clipboard.
    EXPECT_EQ(states(menu), "切り取り+ コピー+ 貼り付け+ 削除+ 複製+ ");
}

TEST_F(EffectCommands, ViewOptionsAreStoredWithoutAnUndoStep) {
    std::vector<std::string> stored;
    service->seams.setViewOption = [&](const std::string& key, bool enable) {
        stored.push_back(key + "=" + (enable ? "1" : "0"));
    };
    EditCommand command(*service);
    command.setCameraGrid(true);
    command.setCameraFreeView(false);
    command.setVisibleClippingObjectView(true);
    // The stored keys are not the method names: the last one goes without the "View" that its
    // command carries.
    EXPECT_EQ(stored, (std::vector<std::string>{"CameraGrid=1", "CameraFreeView=0", "VisibleClippingObject=1"}));
    EXPECT_EQ(commandLog(),
              (std::vector<std::string>{"setCameraGrid: set camera grid enable=1",
                                        "setCameraFreeView: set camera free view enable=0",
                                        "setVisibleClippingObjectView: set visible clipping object enable=1"}));
    EXPECT_TRUE(scene().undoHistory.steps.empty());
}

// A drag or a typed value begins its step outside the edit sections that it runs in; what the effects
// record inside them (a movie keeping its place, an object refitted) joins that step, so that one
// undo takes back the drag and the effects' answer together.
TEST_F(EffectCommands, EffectRecordsJoinTheStepBegunOutsideTheirSections) {
    Edit::EffectModelEnvironment environment([this] { return service.get(); });
    Effect::setModelEnvironment(&environment);
    auto image = place(0, 10, 50);
    // The item belongs to the object's source, so that undo records and restores it.
    Position position;
    image->effects.front()->items.push_back(&position.x);
    auto& x = position.x;
    const int xBefore = x.values.front();
    const std::size_t steps = scene().undoHistory.steps.size();
    undo.beginStep(); // the drag starts
    // The object's state is recorded before the first move, since the loop changes its start
    // directly.
    undo.addObjectUpdate(image);
    for (int move = 1; move <= 3; ++move) {
        Edit::UpdateSection section;
        service->beginUpdateSection(section);
        image->start = 10 + move;
        // Recording has to come before the value changes, or undo would restore the changed value.
        environment.recordEffectUpdate(section, image->effects.front());
        x.values.front() = xBefore + move;
        service->endUpdateSection(section);
    }
    // Ending a section must not commit a step that was begun outside it, otherwise each move of
    // the drag would become a step of its own.
    EXPECT_TRUE(undo.isRecording());
    undo.commit(); // the drag ends
    ASSERT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo.undo();
    // The effect was recorded three times, the later ones with values already moved by 1 and 2.
    // Undo still returns to the state before the drag, so the first record of a step is the one
    // that counts.
    EXPECT_EQ(image->start, 10);
    EXPECT_EQ(x.values.front(), xBefore);
    // Without a step begun outside, the section makes its own.
    {
        Edit::UpdateSection section;
        service->beginUpdateSection(section);
        environment.recordEffectUpdate(section, image->effects.front());
        x.values.front() = xBefore + 9;
        service->endUpdateSection(section);
    }
    EXPECT_FALSE(undo.isRecording());
    // Still steps + 1, not steps + 2: the drag was undone, and the new step takes its place in the
    // history.
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo.undo();
    EXPECT_EQ(x.values.front(), xBefore);
    // The borrowed item was appended last, so removing the last entry takes out the pointer to the
    // local position before it is destroyed.
    image->effects.front()->items.pop_back();
    Effect::setModelEnvironment(nullptr);
}

} // namespace
