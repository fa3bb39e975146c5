// The slider rows of numbers: which values the sliders show per section and view mode, what a
// typed value stores (rounded, clamped, into linked objects of the same movement and count), the
// movement menu by what a movement offers, and the integer and layer-range rows.
#include "tests/ui/settings/setting_panel_fixture.h"

#include "tests/foundation/language_scope.h"

#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "ui/settings/effect_item_number_control.h"

#include <gtest/gtest.h>

namespace {

using Component::EffectItemNumberControl;

// Drives number rows through a shown setting panel and compares what the sliders, the menu and the
// stored values hold. A typical test places an object, shows it, prepares the X item of its second
// effect, and then builds a row of its own over the first block, because the expectations are read
// straight after construction. The row takes its section and view mode from the panel, so both are
// set before the row is built, or a refresh is called after. Writes go through the undo service
// shared by the tests' objects, which is why step counts are taken just before typing.
class NumberRows : public SettingTest::SettingPanel {
protected:
    // Takes the first item that has the name and is also a number, so an item of another class
    // with the same name is passed over. A missing item throws, which fails the test with the name
    // instead of handing back a null reference.
    static Effect::EffectItemNumber& numberItem(Effect::EffectBase& effect, const std::string& name) {
        for (auto* item : effect.items)
            if (item->name == name)
                if (auto* numeric = dynamic_cast<Effect::EffectItemNumber*>(item)) return *numeric;
        throw std::runtime_error("no item " + name);
    }
    // The raw pointer does not own the movement, so the service has to keep it alive as long as an
    // item uses it.
    static const Effect::MovementBase* movement(const char* name) {
        return Effect::EffectService::get().findMovement(name).movement.get();
    }
    // The drawing's X of the shown object's source block, with the values and the movement given.
    Effect::EffectItemNumber& positionX(const SettingTest::ObjectHandle& object, std::vector<int> values,
                                        const char* movementName = "直線移動") {
        // Index 1 is the output half of the source block, the same effect as block(0).second,
        // which is why the rows of these tests are built with that pair.
        auto& x = numberItem(*object->effects[1], "X");
        // The values are assigned after the movement, so the item ends up with exactly the given
        // list, whatever the movement change does to it.
        x.useMovement(movement(movementName));
        x.values = std::move(values);
        return x;
    }
    // Types the text into the start (or end) slider and leaves the editor, as a user would.
    static void type(Control::SliderInputControl& slider, const std::string& text) {
        // Applying the text and closing the editor belong together. Tests that count steps expect
        // one undo step from the pair, so leaving the editor must not store the value a second
        // time.
        slider.applyText(text, 0);
        slider.showEdit(false);
    }
};

TEST_F(NumberRows, TheSlidersShowTheValuesOfTheCurrentSectionByViewMode) {
    struct Case {
        // The section view mode set on the panel: with 2 the sliders show a pair of neighbouring
        // values, with 1 a pair when there are two values, with 0 a single value.
        int mode;
        // How many values the item gets: a count of 3 gives 100, 200 and 300.
        int count;
        // The panel's section, which may lie past the last value; the row then falls back to the
        // last index it can show.
        int section;
        bool two;
        // The index of the value in the start slider after that limit. With two sliders the end
        // slider shows the next one, so the index stops one earlier.
        int index;
        int start; // the value shown, as stored
        // Compared where two sliders are expected; the -1 in the other cases is a filler.
        int end;
    };
    // With three values in mode 2, section 1 shows 200 and 300, and section 5 is pulled back to
    // the same pair because index 1 is the last that has a successor. In mode 1 the three values
    // give a single slider, so section 5 can reach index 2 and shows 300. A single value leaves
    // nothing to pair even in mode 2, so section 3 falls back to index 0.
    const Case cases[] = {
        {2, 3, 0, true, 0, 100, 200}, {2, 3, 1, true, 1, 200, 300}, {2, 3, 5, true, 1, 200, 300},
        {1, 2, 0, true, 0, 100, 200}, {1, 3, 1, false, 1, 200, -1}, {1, 3, 5, false, 2, 300, -1},
        {0, 2, 1, false, 1, 200, -1}, {2, 1, 3, false, 0, 100, -1},
    };
    auto object = show(place(0, 0, 99, {"図形"}));
    for (const auto& c : cases) {
        std::vector<int> values;
        for (int i = 0; i < c.count; ++i) values.push_back(100 * (i + 1));
        auto& x = positionX(object, values);
        panel->options.sectionViewMode = c.mode;
        panel->sectionIndex = c.section;
        // Built anew for each case, after the values, mode and section are in place, so the
        // constructor alone has to get the state right.
        EffectItemNumberControl row(block(0), &block(0).second, x);
        const std::string at = "mode " + std::to_string(c.mode) + ", " + std::to_string(c.count) + " values, section " +
                               std::to_string(c.section);
        EXPECT_EQ(row.twoSliders(), c.two) << at;
        EXPECT_EQ(row.sectionIndex, c.index) << at;
        EXPECT_EQ(row.startSlider->value, c.start) << at;
        EXPECT_EQ(row.endSlider->visible, c.two) << at;
        if (c.two) {
            EXPECT_EQ(row.endSlider->value, c.end) << at;
        }
        // The left mark stands for the object's first point, so it goes with index 0 whether one
        // or two sliders are shown.
        EXPECT_EQ(row.startSlider->leftMark, c.index == 0) << at;
    }
}

TEST_F(NumberRows, AChangedSectionMovesTheSlidersAndAnItemWithoutValuesRaises) {
    auto object = show(place(0, 0, 99, {"図形"}));
    auto& x = positionX(object, {100, 200, 300});
    EffectItemNumberControl row(block(0), &block(0).second, x);
    EXPECT_EQ(row.startSlider->value, 100);
    panel->sectionIndex = 1;
    // The row was built for section 0, and refreshing it moves the same sliders on from 100 and
    // 200 to 200 and 300.
    row.refreshSection();
    EXPECT_EQ(row.startSlider->value, 200);
    EXPECT_EQ(row.endSlider->value, 300);
    EXPECT_TRUE(row.endSlider->rightMark) << "the end slider shows the object's last point";
    x.values.clear();
    // An empty list has no value for the start slider, and the row reports that by throwing
    // instead of reading past the end.
    EXPECT_THROW(row.refreshValue(), std::exception);
    // A value is put back before the row and the panel are torn down, so nothing that runs after
    // the check meets the empty list.
    x.values = {0};
}

TEST_F(NumberRows, ATypedValueIsRoundedToTheStepClampedAndOneUndoStep) {
    struct Case {
        const char* item;
        const char* typed;
        int stored;
    };
    // X stores hundredths: 12.345 becomes 1234.5 and rounds to 1235, and the large inputs stop at
    // 100000.00 either way, stored as 10000000. 拡大率 stores thousandths: 1.23456 becomes 1234.56
    // and rounds to 1235, while -5 is raised to its lower limit of 0. Successive cases on one item
    // store different values, so every one is a real change and must add a step.
    const Case cases[] = {
        {"X", "12.345", 1235},       {"X", "99999999", 10000000}, {"X", "-99999999", -10000000},
        {"拡大率", "1.23456", 1235}, {"拡大率", "-5", 0},
    };
    auto object = show(place(0, 0, 99, {"図形"}));
    for (const auto& c : cases) {
        auto& item = numberItem(*object->effects[1], c.item);
        EffectItemNumberControl row(block(0), &block(0).second, item);
        // Counted after the row is built, so a step can come from the typing alone.
        const auto before = steps();
        type(*row.startSlider, c.typed);
        EXPECT_EQ(item.values[0], c.stored) << c.item << " " << c.typed;
        EXPECT_EQ(steps(), before + 1) << c.typed;
    }
}

TEST_F(NumberRows, AWriteOutsideTheValuesIsIgnored) {
    auto object = show(place(0, 0, 99, {"図形"}));
    auto& x = positionX(object, {100, 200});
    EffectItemNumberControl row(block(0), &block(0).second, x);
    // With two values the valid indexes are 0 and 1. The 2 checks the first index past the end, -1
    // the one before the start.
    for (int index : {-1, 2, 7}) {
        row.setValueAt(index, 55);
        EXPECT_EQ(x.values, (std::vector<int>{100, 200})) << index;
    }
    // The method takes the value as shown, not as stored, so 5.5 at index 1 is kept as 550 and
    // index 0 stays at 100.
    row.setValueAt(1, 5.5);
    EXPECT_EQ(x.values, (std::vector<int>{100, 550}));
}

TEST_F(NumberRows, SelectedObjectsWithTheSameMovementAndCountTakeTheValueInOneStep) {
    std::vector<SettingTest::ObjectHandle> objects;
    for (int layer = 0; layer < 4; ++layer) objects.push_back(place(layer, 0, 99, {"図形"}));
    // The first three objects have two values for X and the fourth has three, which makes it the
    // one that must be left out of the linked write.
    for (int i = 0; i < 4; ++i)
        positionX(objects[static_cast<std::size_t>(i)], i < 3 ? std::vector<int>{0, 0} : std::vector<int>{0, 0, 0});
    show(objects[0]);
    // This row is used before anything is selected, so its 3 is stored as 300 in the first object
    // alone. That value matters again after the undo below.
    EffectItemNumberControl lone(block(0), &block(0).second, numberItem(*objects[0]->effects[1], "X"));
    type(*lone.startSlider, "3");
    EXPECT_EQ(numberItem(*objects[1]->effects[1], "X").values[0], 0) << "nothing selected: the own item only";

    for (const auto& object : objects) edit->selectObject(object, false);
    // A new row is built once the selection exists, over the same item of the first object.
    EffectItemNumberControl row(block(0), &block(0).second, numberItem(*objects[0]->effects[1], "X"));
    const auto before = steps();
    type(*row.startSlider, "12.5");
    EXPECT_EQ(steps(), before + 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(numberItem(*objects[static_cast<std::size_t>(i)]->effects[1], "X").values[0], 1250) << i;
    EXPECT_EQ(numberItem(*objects[3]->effects[1], "X").values[0], 0) << "another value count is left alone";
    // One undo has to take back the writes to all three objects, since they were made as a single
    // step.
    undo->undo();
    // The first object returns to the 300 typed through the lone row, not to 0, which shows that
    // the earlier step is still in place.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(numberItem(*objects[static_cast<std::size_t>(i)]->effects[1], "X").values[0], i == 0 ? 300 : 0) << i;
}

TEST_F(NumberRows, TheMovementMenuOffersWhatTheMovementHas) {
    struct Case {
        const char* movement;
        std::vector<std::string> options; // after the movement kinds; "-" a separator
    };
    const Case cases[] = {
        {"移動無し", {}}, // one fixed point: no midpoints to ignore
        {"直線移動", {"-", "加速", "減速", "中間点無視"}},
        {"直線移動(時間制御)", {"-", "加速", "減速"}},
        {"瞬間移動", {}},
        {"ランダム移動", {"-", "設定 : 15"}},
    };
    auto object = show(place(0, 0, 99, {"図形"}));
    for (const auto& c : cases) {
        auto& x = positionX(object, {0, 0}, c.movement);
        // Deceleration is the one flag set, so where the menu offers both entries, 減速 must be
        // checked and 加速 must not.
        x.flags = Effect::EffectItemNumber::Deceleration;
        // No parameter is stored, so the 15 in the menu of ランダム移動 has to come from the movement's
        // own default.
        x.setMovementParams({});
        EffectItemNumberControl row(block(0), &block(0).second, x);
        std::vector<std::string> options;
        // Stays true while the leading radio rows, the movement kinds, are being read.
        bool kinds = true;
        int checkedKinds = 0;
        for (const auto& menuRow : row.movementMenuRows()) {
            // The kinds are the unbroken run of radio rows at the top. The first row of another
            // sort ends that run, and from then on everything is collected as an option, a later
            // radio row included, so an entry in the wrong place shows up in the comparison.
            if (kinds && menuRow.radio) {
                checkedKinds += menuRow.checked ? 1 : 0;
                continue;
            }
            kinds = false;
            options.push_back(menuRow.separator ? "-" : menuRow.text);
            // Checked where the entry is present; whether it should be there at all is settled by
            // comparing the whole list below.
            if (menuRow.text == "減速" || menuRow.text == "加速") {
                EXPECT_EQ(menuRow.checked, menuRow.text == "減速") << menuRow.text;
            }
        }
        EXPECT_EQ(options, c.options) << c.movement;
        EXPECT_EQ(checkedKinds, 1) << c.movement << ": its own kind is marked";
    }
}

TEST_F(NumberRows, TheCaptionNamesTheMovementAndItsFirstParameter) {
    auto object = show(place(0, 0, 99, {"図形"}));
    struct Case {
        const char* movement;
        const char* toolTip;
        const char* iconToolTip;
    };
    // The first parameter is added to the caption's tool tip for ランダム移動 alone, and a movement with
    // nothing to edit gives its icon an empty tool tip.
    const Case cases[] = {
        {"直線移動", "直線移動", ""},
        {"直線移動(時間制御)", "直線移動(時間制御)", "時間制御を編集"},
        {"ランダム移動", "ランダム移動 : 15", "設定値を変更"},
    };
    for (const auto& c : cases) {
        auto& x = positionX(object, {0, 0}, c.movement);
        // Clearing the parameters makes the 15 the default again, whatever an earlier movement
        // left in the item.
        x.setMovementParams({});
        EffectItemNumberControl row(block(0), &block(0).second, x);
        EXPECT_EQ(row.caption->toolTipText, c.toolTip);
        EXPECT_EQ(row.caption->iconToolTipText, c.iconToolTip);
    }
}

TEST_F(NumberRows, TheTimeCurveIconOpensTheTimeWindowOnTheItem) {
    auto object = show(place(0, 0, 99, {"図形"}));
    auto& x = positionX(object, {0, 0}, "直線移動(時間制御)");
    // Stays null when the seam is not called, so the last comparison also catches a click that
    // does nothing.
    Effect::EffectItemNumber* opened = nullptr;
    // The seam takes the place of the real time window. It keeps the address of the item, so the
    // test can tell the row's own item from an equal copy.
    panel->seams.showTimeControl = [&](const SettingTest::ObjectHandle& target, Effect::EffectItemNumber& item) {
        EXPECT_EQ(target, object);
        opened = &item;
    };
    EffectItemNumberControl row(block(0), &block(0).second, x);
    row.clickIcon();
    EXPECT_EQ(opened, &x);
}

TEST_F(NumberRows, EveryNumberOfABlockHasItsRowAndTheBlockItsOwnTabOrder) {
    show(place(0, 0, 99, {"図形", "ぼかし"}));
    std::size_t numbers = 0;
    // The source block stands for two effects, so the items of both are counted. Hidden numbers
    // are left out, as they get no row.
    for (const auto* effect : {block(0).second.get(), block(0).main.get()})
        for (const auto* item : effect->items)
            if (const auto* numeric = dynamic_cast<const Effect::EffectItemNumber*>(item); numeric && numeric->visible)
                ++numbers;
    std::size_t rows = 0;
    for (const auto& control : block(0).controls)
        if (dynamic_cast<EffectItemNumberControl*>(control.get())) ++rows;
    EXPECT_EQ(rows, numbers);
    ASSERT_FALSE(block(0).controls.empty());
    // The group is read from the first control, which must therefore be a number row; the
    // assertion stops the test before a null pointer is used.
    const auto* first = dynamic_cast<EffectItemNumberControl*>(block(0).controls.front().get());
    ASSERT_TRUE(first);
    // The shared list of editors that Tab walks through, in row order, so the block's first editor
    // has to be at its front.
    const auto& group = first->startSlider->edit->group;
    ASSERT_TRUE(group);
    EXPECT_EQ(group->front(), first->startSlider->edit.get());
    const auto* blur = dynamic_cast<EffectItemNumberControl*>(block(1).controls.front().get());
    ASSERT_TRUE(blur);
    // The pointers are compared, not the contents, so two blocks with separate but equal lists
    // would still pass.
    EXPECT_NE(blur->startSlider->edit->group, group) << "each block has its own Tab order";
    // The current group exists while a block's rows are being built. Left set, it would be picked
    // up by editors created later outside the block.
    EXPECT_FALSE(Component::settingFocusGroup()) << "released after the block";
}

TEST_F(NumberRows, TheLayerRangeShowsDashesAtZeroAndMarksItsLayer) {
    auto object = show(place(0, 0, 99, {"グループ制御"}));
    Component::EffectItemIntegerControl* range = nullptr;
    // Other whole-number rows use the same control class, so the layerRange flag is needed to pick
    // the right one.
    for (const auto& control : block(0).controls)
        if (auto* row = dynamic_cast<Component::EffectItemIntegerControl*>(control.get()); row && row->layerRange)
            range = row;
    ASSERT_TRUE(range);
    // At 0 the value text is empty and the zero text stands in for it, so the slider shows dashes
    // instead of a number.
    range->slider->setValue(0);
    EXPECT_EQ(range->slider->zeroText, "---");
    EXPECT_EQ(range->slider->valueText, "");
    auto* item = range->item;
    // Read from the item before typing, so the undo is checked against the stored value and not
    // against an assumed default.
    const int old = item->value;
    const auto before = steps();
    type(*range->slider, "3");
    EXPECT_EQ(item->value, 3);
    EXPECT_EQ(steps(), before + 1);
    undo->undo();
    // The item is looked up again by its type code instead of through the earlier pointer, so the
    // check holds even if the undo put other item objects in place.
    for (auto* candidate : object->effects[0]->items)
        if (candidate->typeCode == Effect::ItemType::LayerRange) {
            EXPECT_EQ(dynamic_cast<Effect::EffectItemInteger&>(*candidate).value, old);
        }
}

// A number's text for 0 is read in the user's language, in the slider rows of numbers as in the
// rows of whole numbers.
TEST_F(NumberRows, TheTextForZeroIsInTheUsersLanguage) {
    // Installed before any object is shown, so the rows are built with this language in force, and
    // it stays until the end of the test.
    TestSupport::LanguageScope language(data, "[Effect]\r\n既定値=Default\r\n---=None\r\n");
    // Shows a new object with the one effect and returns the zero text of the named row. A row
    // that is missing gives a text naming it, so the comparison fails with a readable message.
    const auto zeroText = [this](int layer, const char* effect, const char* name) -> std::string {
        show(place(layer, 0, 99, {effect}));
        for (const auto& control : block(0).controls) {
            // A control may stand for no item, so that is tested before the name is read.
            if (!control->getItem() || control->getItem()->name != name) continue;
            if (auto* row = dynamic_cast<EffectItemNumberControl*>(control.get())) return row->startSlider->zeroText;
            if (auto* row = dynamic_cast<Component::EffectItemIntegerControl*>(control.get()))
                return row->slider->zeroText;
        }
        return "no row " + std::string(name);
    };
    EXPECT_EQ(zeroText(0, "カメラ制御", "視野角"), "Default");
    // The second object covers the same frames as the first, so it goes on a layer of its own.
    EXPECT_EQ(zeroText(1, "音声波形表示", "横解像度"), "None");
}

} // namespace
