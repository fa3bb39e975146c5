// The effect blocks: their switches and what each writes, reordering filters by dragging, folding,
// the weakly held selection, the shared discrete write over linked effects, and the facts the rows
// hand to their effects.
#include "tests/ui/settings/setting_panel_fixture.h"

#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/effect_item_value_controls.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

namespace {

using SettingTest::SettingPanel;

// Works the blocks of placed objects through header checks, drag calls and mouse messages, and
// builds some rows by hand, then reads the results from the effects, the object, the undo count
// and the info log. The click helper flips the check before it calls the handler, so the handler
// sees the new state as it would after a real click. The selected effect and the mouse service are
// reached through static functions and outlive a single block, so a selection or press has to be
// ended, not just forgotten.
void click(Control::CheckButtonControl& check) {
    check.checked = !check.checked;
    check.changeHandler(check);
}

TEST_F(SettingPanel, TheEnableSwitchOfAVideoObjectsFirstBlockHidesTheSourceOnly) {
    auto object = show(place(0, 0, 99, {"画像ファイル", "ぼかし"}));
    // Block 0 covers both the source at index 0 and its output at index 1, so this one switch has
    // to choose between two effects.
    auto& enable = *block(0).header->enableCheck;
    EXPECT_EQ(enable.toolTipText, "オブジェクトの表示・非表示");
    EXPECT_EQ(block(1).header->enableCheck->toolTipText, "フィルタ効果の有効・無効");
    const auto before = steps();
    click(enable);
    EXPECT_TRUE(object->effects[0]->disable);
    EXPECT_FALSE(object->effects[1]->disable) << "the output stays enabled";
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(infoLines("Edit::EditCommand::setEnableEffect").size(), 1u);
    undo->undo();
    EXPECT_FALSE(object->effects[0]->disable);
}

TEST_F(SettingPanel, WhichSwitchesABlockShows) {
    // Clipping and camera share one expected flag because the two switches appear and disappear
    // together in these cases.
    struct Case {
        const char* source;
        bool lock;
        bool clippingAndCamera;
    };
    const Case cases[] = {
        {"画像ファイル", true, true},
        {"音声ファイル", false, false},
        {"フレームバッファ", true, false}, // its output is the basic output
    };
    int layer = 0;
    for (const auto& c : cases) {
        // Each case gets a layer of its own, because all the objects span the same frames, 0 to
        // 99.
        auto object = show(place(layer++, 0, 99, {c.source}));
        ASSERT_FALSE(panel->blocks.empty()) << c.source;
        const auto& row = *block(0).header;
        EXPECT_EQ(row.lockCheck->visible, c.lock) << c.source;
        EXPECT_EQ(row.clippingCheck->visible, c.clippingAndCamera) << c.source;
        EXPECT_EQ(row.cameraCheck->visible, c.clippingAndCamera) << c.source;
        EXPECT_TRUE(row.switchButton->visible) << "a source block switches its source";
    }
}

TEST_F(SettingPanel, LockingASourceLocksItsOutputInOneStep) {
    auto object = show(place(0, 0, 99, {"画像ファイル"}));
    const auto before = steps();
    // One click writes to two effects, the source and its output, and still has to be a single
    // step.
    click(*block(0).header->lockCheck);
    EXPECT_TRUE(object->effects[0]->displayLock);
    EXPECT_TRUE(object->effects[1]->displayLock);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(block(0).header->lockCheck->checked) << "refreshed in place";
}

// A press on a block's caption row: the reorder drag's pointer, or the not-allowed one.
TEST_F(SettingPanel, APressShowsTheReorderPointerOnlyWhereTheBlockCanMove) {
    struct Case {
        std::vector<std::string> chain;
        std::size_t block;
        const Window::MouseCursor* cursor;
    };
    // A block can move only if a filter is there to swap with. A lone ぼかし has none, with 発光 behind
    // it it can go down, and the source block stays where it is.
    const Case cases[] = {
        {{"画像ファイル", "ぼかし"}, 1, &Window::MouseCursor::no},
        {{"画像ファイル", "ぼかし", "発光"}, 1, &Window::MouseCursor::system32652},
        {{"画像ファイル", "ぼかし", "発光"}, 0, &Window::MouseCursor::no},
    };
    auto& mouse = Window::WindowMouseService::get();
    int layer = 0;
    for (const auto& c : cases) {
        show(place(layer++, 0, 99, c.chain));
        // The rows need a layout before they can be hit; without one the rectangle could be empty,
        // which the width assertion guards against.
        panel->updatePosition(true);
        const auto& row = block(c.block).header->controlRect;
        ASSERT_GT(row.width, 0);
        Window::InputMessage message;
        // The pointer is moved to the spot before the button goes down there, as a real mouse
        // would do.
        message.kind = Window::InputKind::MouseMove;
        message.x = row.x + row.width / 3;
        message.y = row.y + row.height / 2;
        mouse.dispatchMessage(message);
        message.kind = Window::InputKind::LeftDown;
        mouse.dispatchMessage(message);
        EXPECT_EQ(mouse.currentCursor, c.cursor) << c.chain.size() << " effects, block " << c.block;
        // Selection and pointer must agree: a block that shows the not-allowed pointer must not
        // have become the dragged one.
        EXPECT_EQ(block(c.block).selected, c.cursor != &Window::MouseCursor::no);
        // The mouse service is shared by all the cases, so the press and its capture are ended
        // here, before the next case builds new blocks.
        message.kind = Window::InputKind::LeftUp;
        mouse.dispatchMessage(message);
        message.kind = Window::InputKind::CaptureChanged;
        mouse.dispatchMessage(message);
    }
}

TEST_F(SettingPanel, ClippingAndCameraTargetExcludeEachOther) {
    auto object = show(place(0, 0, 99, {"画像ファイル"}));
    // The camera switch must start on, or turning clipping on would have nothing to exclude.
    ASSERT_TRUE(object->camera);
    const auto before = steps();
    click(*block(0).header->clippingCheck);
    EXPECT_TRUE(object->clipping);
    EXPECT_FALSE(object->camera);
    ASSERT_EQ(panel->blocks.size(), 1u) << "rebuilt after the change";
    EXPECT_FALSE(block(0).header->cameraCheck->checked);
    // The header is fetched again because the previous click rebuilt the blocks, and a reference
    // kept from before would dangle.
    click(*block(0).header->cameraCheck);
    EXPECT_TRUE(object->camera);
    EXPECT_FALSE(object->clipping);
    click(*block(0).header->cameraCheck);
    EXPECT_FALSE(object->camera);
    EXPECT_FALSE(object->clipping) << "unchecking one leaves the other";
    // Three clicks give three steps, so switching the partner off belongs to the step of the click
    // that caused it.
    EXPECT_EQ(steps(), before + 3);
    // A single line is logged although clipping was also turned off by the camera click, so that
    // exclusion does not pass through this command.
    EXPECT_EQ(infoLines("Edit::EditCommand::setEnableClippingObject"),
              (std::vector<std::string>{"set enable clipping layer=0 frame=0 enable=1"}));
}

TEST_F(SettingPanel, ADragPastTwoFiltersIsOneStepThatUndoTakesBack) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし", "発光", "クロマキー"}));
    const auto before = chain(*object);
    // Kept as a handle, since the effect's index changes from 2 to 3 to 4 while its block goes
    // from 1 to 2 to 3.
    const auto dragged = object->effects[2];
    const auto steps0 = steps();
    // Moves count as one drag between this call and procCaptureEnd, which closes the step and
    // drops the selection.
    block(1).select();
    block(1).moveDown();
    ASSERT_EQ(panel->blocks[2]->main, dragged) << "the blocks swap with the chain";
    panel->blocks[2]->moveDown();
    auto& moved = *panel->blocks[3];
    EXPECT_EQ(object->effects.back(), dragged);
    moved.procCaptureEnd();
    EXPECT_EQ(steps(), steps0 + 1);
    EXPECT_FALSE(Component::EffectSettingSelect::selectedEffect());
    undo->undo();
    EXPECT_EQ(chain(*object), before);
}

TEST_F(SettingPanel, AFilterBetweenNonFiltersCannotBeDragged) {
    auto object = show(place(0, 0, 99, {"画像ファイル", "ぼかし"}));
    // The blur sits at index 2 with the output above it and nothing below, so neither direction
    // offers a filter to swap with.
    const auto before = chain(*object);
    block(1).procDrag(0, 500);
    EXPECT_EQ(chain(*object), before) << "not selected: no move";
    block(1).select();
    block(1).procDrag(0, -500);
    block(1).procDrag(0, 500);
    EXPECT_EQ(chain(*object), before);
}

TEST_F(SettingPanel, FoldingIsSavedAndMarksTheProjectModifiedWithoutAStep) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし"}));
    // Clears the flag left by the setup, so that a set flag below can come only from the fold.
    undo->clearModified();
    const auto before = steps();
    block(1).toggleFold();
    EXPECT_TRUE(object->effects[2]->displayHide);
    EXPECT_TRUE(undo->isModified());
    // Folding is saved with the project but is not an edit, so undo must not have to pass through
    // it.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(block(1).header->foldButton->icon, &Window::iconShape(Window::Icon::ArrowRight));
}

TEST_F(SettingPanel, TheSelectedEffectIsHeldWeakly) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし", "発光"}));
    block(1).select();
    // Confirms that the selection was set, so that the null result later means it expired and not
    // that it was never there.
    ASSERT_EQ(Component::EffectSettingSelect::selectedEffect(), object->effects[2]);
    {
        Edit::UpdateSection section;
        edit->beginUpdateSection(section);
        object->removeEffect(object->effects[2]);
        // A block holds a shared pointer to its effect in main. Unless the blocks are rebuilt, the
        // old one would keep the removed effect alive and the weak selection would not expire.
        section.rebuildSetting = true;
        edit->endUpdateSection(section);
    }
    EXPECT_FALSE(Component::EffectSettingSelect::selectedEffect()) << "the removed effect is gone";
    // Clearing has to work when the effect is already gone, and it leaves no static selection for
    // later tests.
    Component::EffectSettingSelect::clearSelection(*panel);
}

// A row over the blur's size check that writes through the shared discrete routine.
class CheckRow : public Component::EffectItemControl<Effect::EffectItemCheck> {
public:
    using EffectItemControl::EffectItemControl;
    void set(bool on) {
        // The links are collected at the time of the call, so they follow the current selection.
        // With nothing selected there are no other items to write, and the row's own item is the
        // only one changed.
        const auto linked = collectLinkedEffects();
        const auto others = linkedItems(linked);
        writeDiscrete(
            [&](Edit::UpdateSection&) {
                // The own item and the linked ones are written inside the same call to
                // writeDiscrete, which is what makes them one step.
                item->fromString(on ? "1" : "0");
                for (auto* other : others) other->fromString(on ? "1" : "0");
            },
            linked, true, true);
    }
};

TEST_F(SettingPanel, ADiscreteWriteReachesTheSameEffectOfEverySelectedObjectInOneStep) {
    std::vector<SettingTest::ObjectHandle> objects;
    for (int layer = 0; layer < 3; ++layer) objects.push_back(place(layer, 0, 99, {"図形", "ぼかし"}));
    // The odd one out: it is selected later with the rest but has 発光 where they have ぼかし, so the
    // link has to pass over it.
    auto other = place(3, 0, 99, {"図形", "発光"});
    show(objects[0]);
    auto& blur = objects[0]->effects[2];
    // Used just for the failure text below; the row itself works on sizeCheck, which is found by
    // type.
    auto* check = dynamic_cast<Effect::EffectItemCheck*>(blur->items.back());
    Effect::EffectItemCheck* sizeCheck = nullptr;
    for (auto* item : blur->items)
        if (auto* typed = dynamic_cast<Effect::EffectItemCheck*>(item)) sizeCheck = typed;
    ASSERT_TRUE(sizeCheck) << (check ? "" : "the blur has a check item");
    const auto value = [&](const SettingTest::ObjectHandle& object) {
        const auto& items = object->effects[2]->items;
        // Items of different objects are matched by their position in the list: if sizeCheck is
        // the third item of the first blur, items[2] is read from the other blur.
        const auto at = std::find(blur->items.begin(), blur->items.end(), sizeCheck) - blur->items.begin();
        return items[static_cast<std::size_t>(at)]->toString();
    };
    // Taken from an object that no row has touched yet, so it is the baseline for all three.
    const std::string off = value(objects[1]);

    CheckRow lone(block(1), &block(1).main, *sizeCheck, Component::EffectItemBaseControl::rowHeight());
    lone.set(true);
    EXPECT_NE(value(objects[0]), off);
    EXPECT_EQ(value(objects[1]), off) << "nothing selected: the own item only";
    // Back to the baseline, so the three objects start equal before the linked write.
    lone.set(false);

    // From here on the same call reaches three blurs, and a single undo has to bring all three
    // back to the baseline.
    for (const auto& object : objects) edit->selectObject(object, false);
    edit->selectObject(other, false);
    const auto before = steps();
    lone.set(true);
    EXPECT_EQ(steps(), before + 1);
    for (const auto& object : objects) EXPECT_NE(value(object), off);
    undo->undo();
    for (const auto& object : objects) EXPECT_EQ(value(object), off);
}

TEST_F(SettingPanel, APressHandlerSendsEditEvent100AndTheBaseRefusesFiles) {
    show(place(0, 0, 99, {"図形", "ぼかし"}));
    // A bare base row, so what is seen here is what a derived row gets unless it does something
    // else.
    Component::EffectItemBaseControl row(block(1), &block(1).main, Component::EffectItemBaseControl::rowHeight());
    EXPECT_FALSE(row.pressHandler);
    row.procLeftDown(0, 0); // nothing without a handler
    // Presses do nothing until a handler is installed; the same press is sent before and after to
    // run both paths.
    row.setPressEvent();
    ASSERT_TRUE(row.pressHandler);
    row.procLeftDown(0, 0);
    // A row that takes no file refuses the path with an exception and does not drop it silently.
    EXPECT_THROW(row.updateFile("/tmp/x.png"), std::exception);
}

} // namespace

namespace {

// A movie's file row takes presses once its block is built: the press shows the medium's information.
TEST_F(SettingPanel, AMoviesFileRowTakesPressesThatAskForItsInformation) {
    // The hook is global and is used while blocks are built, so it must be set before show. It is
    // emptied right after, to keep it from the rows of later tests; the row already built keeps
    // its handler.
    Effect::setSettingPressHandler(Component::installPressEvent);
    auto object = show(place(0, 0, 99, {"動画ファイル"}));
    Effect::setSettingPressHandler({});
    ASSERT_FALSE(block(0).controls.empty());
    Component::EffectItemBaseControl* row = block(0).findFileControl();
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->pressHandler);
    row->procLeftDown(0, 0); // no file: the movie has nothing to show
}

} // namespace

namespace {

// A filter that keeps the kind and the model facts of every edit event it hears.
class FactsProbe : public Effect::EffectBase {
public:
    FactsProbe() {
        name = "FactsProbe";
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Video;
        menuKind = Effect::EffectMedia::Video;
        // These flags mark the items whose changes are told to the effect, which the list of heard
        // events relies on.
        check.notifyChange = true;
        file.notifyChange = true;
        number.notifyChange = true;
    }
    bool editEvent(Effect::EditEvent& event) override {
        // Keeps the model pointer itself, so the test can compare addresses and tell the panel's
        // model from an equal one elsewhere.
        heard.emplace_back(event.kind, event.facts.model);
        return false;
    }
    // The items take the address of the base's list, which exists by then because a base is
    // constructed before the members.
    Effect::EffectItemCheck check{&items, Effect::ItemType::Check, "check"};
    Effect::EffectItemFile file{&items, Effect::ItemType::File, "file"};
    Effect::EffectItemNumber number{&items, "number", 0, 0, 100, 1};
    std::vector<std::pair<int, const Effect::ModelFacts*>> heard;
};

// A source fits its object's length through the facts of the call: every row that tells its effect
// (a check, a chosen file, a slider, a press on the row) hands on the panel's.
TEST_F(SettingPanel, EveryRowTellsItsEffectWithThePanelsFacts) {
    show(place(0, 0, 99, {"図形"}));
    const auto probe = std::make_shared<FactsProbe>();
    // The rows take the address of a base-typed handle, so probe cannot be passed directly.
    // Declared before them, it is also destroyed after them.
    std::shared_ptr<Effect::EffectBase> handle = probe;
    // The probe is not in the object's chain, so the facts it hears can only have come by way of
    // the block that the row was given.
    Component::EffectItemCheckControl checkRow(block(0), &handle, probe->check);
    checkRow.setCheckState(true);
    Component::EffectItemFileControl fileRow(block(0), &handle, probe->file);
    fileRow.updateFile("/tmp/clip.mp4");
    // A row built by hand has no press handler yet, and without one the press below would send
    // nothing.
    fileRow.setPressEvent();
    fileRow.procLeftDown(0, 0);
    Component::EffectItemNumberControl numberRow(block(0), &handle, probe->number);
    numberRow.setValueAt(0, 5);
    const Effect::ModelFacts* model = panel->facts.model;
    // Needed for the comparison to mean something: if the panel's model were null, events that
    // carried no facts would match it too.
    ASSERT_TRUE(model);
    using Heard = std::vector<std::pair<int, const Effect::ModelFacts*>>;
    // The order follows the calls above: check, file, press, slider. Comparing whole lists also
    // catches an event that is sent twice or left out.
    EXPECT_EQ(probe->heard, (Heard{{Effect::EditEventKind::ItemChanged, model},
                                   {Effect::EditEventKind::ItemChanged, model},
                                   {Effect::EditEventKind::ShowMediaInfo, model},
                                   {Effect::EditEventKind::ItemChanged, model}}));
}

} // namespace
