// The object setting panel's section state, the blocks it builds for the focus object, its
// scrolling and its following the focus and the object changes.
#include "tests/ui/settings/setting_panel_fixture.h"

#include "effect/effect_base.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "ui/settings/effect_item_color_control.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/effect_item_text_control.h"
#include "ui/settings/effect_item_value_controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using SettingTest::SettingPanel;

// Checks how the setting panel follows the object it shows. The section arithmetic is tested first
// as a plain function on an object that belongs to no scene; the other tests drive a panel through
// the edit service and the event listeners and then read its blocks, rows, positions and section
// state. Rows are judged by isItsRow, which holds the expected pairing of item and row classes
// apart from the panel's own. Folding and midpoints are set on an object before it is shown,
// because the panel builds and lays out its blocks from the object at that moment.
TEST(SectionState, TheNearestPointSwitchesOneFramePastTheMiddleOfTheSection) {
    Edit::Object object;
    object.start = 0;
    // The end is the object's last frame, not one past it, so the span used for a single section
    // is 99 and not 100.
    object.end = 99;
    struct Case {
        std::vector<int> midpoints;
        int frame;
        int mode;
        // The expected section can equal the count: outside mode 2 it follows the nearest point,
        // and the end point has no section of its own.
        int count, section, point;
    };
    // The middle is the section's start plus half its length, rounded down. For midpoints 20 and
    // 60 the second section has its middle at 20 + 40 / 2 = 40, so frame 40 stays with point 1 and
    // frame 41 moves to point 2. The last one has 60 + 39 / 2 = 79, so frame 80 belongs to the
    // end, point 3. There mode 2 still reports section 2, while mode 0 reports 3.
    const Case cases[] = {
        {{}, 49, 2, 1, 0, 0}, // L = 99: the middle 49 keeps the start
        {{}, 50, 2, 1, 0, 1}, // mode 2 keeps the section
        {{}, 50, 0, 1, 1, 1}, // other modes follow the point
        {{}, 50, 1, 1, 1, 1},       {{20, 60}, 40, 2, 3, 1, 1}, // section 1: P 20, L 40, middle 40
        {{20, 60}, 41, 0, 3, 2, 2}, {{20, 60}, 10, 0, 3, 0, 0}, // section 0: L = m1 = 20
        {{20, 60}, 11, 2, 3, 0, 1}, {{20, 60}, 79, 0, 3, 2, 2}, // last section: L = E − P = 39, middle 79
        {{20, 60}, 80, 2, 3, 2, 3}, {{20, 60}, 80, 0, 3, 3, 3}, // the end point
    };
    for (const auto& c : cases) {
        object.midpoints = c.midpoints;
        const auto state = Component::computeSectionState(object, c.frame, c.mode);
        EXPECT_EQ(state.sectionCount, c.count) << c.frame;
        EXPECT_EQ(state.sectionIndex, c.section) << c.frame << " mode " << c.mode;
        EXPECT_EQ(state.pointIndex, c.point) << c.frame << " mode " << c.mode;
    }
}

// The row each item class is edited with; the most derived item classes first.
bool isItsRow(const Effect::EffectItem& item, Component::EffectItemBaseControl& row) {
    using namespace Component;
    // The pointer argument serves to deduce the class and is not read, so passing null is fine.
    const auto is = [&item]<typename Item>(Item*) { return dynamic_cast<const Item*>(&item) != nullptr; };
    // Layer ranges and plain whole numbers share one control class, so the class alone does not
    // prove the right row; the flag has to match as well.
    const auto integerRow = [&row](bool layerRange) {
        auto* integer = dynamic_cast<EffectItemIntegerControl*>(&row);
        return integer && integer->layerRange == layerRange;
    };
    // A dynamic_cast also succeeds for a base class, so a derived item has to be asked for before
    // its base. Were the whole-number test moved up, a layer range would be expected to have a
    // plain row.
    if (is(static_cast<Effect::EffectItemLayerRange*>(nullptr))) return integerRow(true);
    if (is(static_cast<Effect::EffectItemScene*>(nullptr))) return dynamic_cast<EffectItemSceneControl*>(&row);
    if (is(static_cast<Effect::EffectItemInteger*>(nullptr))) return integerRow(false);
    if (is(static_cast<Effect::EffectItemNumber*>(nullptr))) return dynamic_cast<EffectItemNumberControl*>(&row);
    // The button variant comes before the plain check for the same reason, as do the font and
    // button variants of the select below.
    if (is(static_cast<Effect::EffectItemCheckButton*>(nullptr)))
        return dynamic_cast<EffectItemCheckButtonControl*>(&row);
    if (is(static_cast<Effect::EffectItemCheck*>(nullptr))) return dynamic_cast<EffectItemCheckControl*>(&row);
    if (is(static_cast<Effect::EffectItemFontSelect*>(nullptr)))
        return dynamic_cast<EffectItemFontSelectControl*>(&row);
    if (is(static_cast<Effect::EffectItemSelectButton*>(nullptr)))
        return dynamic_cast<EffectItemSelectButtonControl*>(&row);
    if (is(static_cast<Effect::EffectItemSelect*>(nullptr))) return dynamic_cast<EffectItemSelectControl*>(&row);
    if (is(static_cast<Effect::EffectItemComboFile*>(nullptr))) return dynamic_cast<EffectItemComboFileControl*>(&row);
    if (is(static_cast<Effect::EffectItemMaskSelect*>(nullptr)))
        return dynamic_cast<EffectItemMaskSelectControl*>(&row);
    if (is(static_cast<Effect::EffectItemColor*>(nullptr))) return dynamic_cast<EffectItemColorControl*>(&row);
    if (is(static_cast<Effect::EffectItemText*>(nullptr))) return dynamic_cast<EffectItemTextControl*>(&row);
    if (is(static_cast<Effect::EffectItemString*>(nullptr))) return dynamic_cast<EffectItemStringControl*>(&row);
    if (is(static_cast<Effect::EffectItemFile*>(nullptr))) return dynamic_cast<EffectItemFileControl*>(&row);
    if (is(static_cast<Effect::EffectItemButton*>(nullptr))) return dynamic_cast<EffectItemButtonControl*>(&row);
    // An item class without an entry here fails the test, so a new class needs a line above,
    // placed before its base.
    return false;
}

// The panel builds its rows itself, nothing installed beforehand: every item of the built-in
// sources and filters shown gets the row of its class, and the rows cover many kinds.
TEST_F(SettingPanel, ThePanelBuildsTheRowOfEachItemsKindItself) {
    const std::vector<std::vector<std::string>> chains = {{"図形", "マスク", "ぼかし", "グラデーション"},
                                                          {"テキスト", "縁取り"},
                                                          {"動画ファイル"},
                                                          {"画像ファイル", "色調補正"}};
    // Holds the run-time class names of the rows, so many rows of one class count once.
    std::set<std::string> rowClasses;
    int layer = 0;
    for (const auto& effects : chains) {
        // Each chain goes on the next layer, since all the objects cover the same frames.
        auto object = show(place(layer++, 0, 99, effects));
        // Without blocks the loops below would have nothing to check and would pass silently.
        ASSERT_FALSE(panel->blocks.empty()) << effects.front();
        for (const auto& shown : panel->blocks)
            for (const auto& row : shown->controls) {
                const Effect::EffectItem* item = row->getItem();
                // These chains are expected to give rows with an item behind them; the assertion
                // also guards the dereference that follows.
                ASSERT_TRUE(item);
                EXPECT_TRUE(isItsRow(*item, *row)) << effects.front() << ": " << item->name;
                rowClasses.insert(typeid(*row).name());
            }
    }
    // A lower bound and not an exact number, so further row kinds do not break the test, while a
    // panel that falls back to a few generic rows does.
    EXPECT_GE(rowClasses.size(), 8u);
}

TEST_F(SettingPanel, TheFocusObjectShowsOneBlockPerEffectWithTheSourceAndItsOutputInOne) {
    auto object = show(place(0, 0, 99, {"画像ファイル", "ぼかし", "ぼかし", "ぼかし"}));
    // One name given to place yields two effects here, the source and its output. With three
    // filters that makes five effects but four blocks.
    ASSERT_EQ(chain(*object).size(), 5u) << "source, output and three filters";
    ASSERT_EQ(panel->blocks.size(), 4u);
    EXPECT_TRUE(block(0).isSourceBlock());
    EXPECT_EQ(block(0).second, object->effects[1]);
    // The shared block is captioned with the source's name followed by the output's in brackets.
    EXPECT_EQ(block(0).header->caption->text,
              object->effects[0]->getDisplayName() + " [" + object->effects[1]->getDisplayName() + "]");
    // The first block uses up two effects, so from there on block i belongs to effect i + 1: block
    // 1 shows effect 2.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(block(i).main, object->effects[i + 1]);
    EXPECT_TRUE(panel->header->addButton->enabled);

    // Clearing the focus must also let go of the object and disable the add button, which would
    // otherwise have nothing to add to.
    edit->setFocusObject(nullptr);
    EXPECT_TRUE(panel->blocks.empty());
    EXPECT_FALSE(panel->object);
    EXPECT_FALSE(panel->header->addButton->enabled);
}

TEST_F(SettingPanel, TheCursorSetsTheSectionStateOfTheShownObject) {
    auto object = place(0, 0, 99, {"図形"});
    show(object);
    // Nothing but the cursor is moved; the panel has to pick the frame up by itself. For frames 0
    // to 99 the middle is 49, so this frame still belongs to the start and the next one to the end
    // point.
    edit->setCurrentFrame(49);
    EXPECT_EQ(panel->pointIndex, 0);
    edit->setCurrentFrame(50);
    EXPECT_EQ(panel->pointIndex, 1);
    EXPECT_EQ(panel->sectionIndex, 0) << "section view mode 2 keeps the section";
    EXPECT_EQ(panel->sectionCount, 1);
}

TEST_F(SettingPanel, ShortContentCannotScrollAndReselectingKeepsTheScroll) {
    // Folded blocks are their headers only.
    auto object = place(0, 0, 99, {"図形", "ぼかし"});
    // The flag is set before the object is shown, so the panel lays the blocks out folded from the
    // beginning.
    for (const auto& effect : object->effects) effect->displayHide = true;
    show(object);
    // Makes sure the panel is tall enough for the two headers; otherwise a scroll range would be
    // correct and the test would blame the wrong thing.
    ASSERT_GT(panel->clientRect.height, 200);
    EXPECT_EQ(panel->maximumScrollPosition(), 0);
    EXPECT_EQ(panel->scrollPosition(), 0);

    // Forty filters overflow the panel.
    auto tall = place(1, 0, 99, {"図形"});
    {
        Edit::UpdateSection section;
        // The forty additions are enclosed in one update section, which is closed before the
        // object is shown.
        edit->beginUpdateSection(section);
        for (int i = 0; i < 40; ++i) tall->addEffectByName("ぼかし");
        edit->endUpdateSection(section);
    }
    show(tall);
    // The scroll checks below mean something only when the content overflows, and 40 must lie
    // within the range to be kept as it is.
    ASSERT_GT(panel->maximumScrollPosition(), 0);
    panel->scrollTo(40);
    EXPECT_EQ(panel->scrollPosition(), 40);
    // The frame that holds the blocks has to move with the position, or the panel would report a
    // scroll that is not drawn.
    EXPECT_EQ(panel->blockFrame.originY, 40);
    edit->setFocusObject(tall);
    EXPECT_EQ(panel->scrollPosition(), 40) << "the shown object again changes nothing";
    // 1 << 20 is 1048576 pixels, far beyond forty folded or open blocks, so the position must stop
    // at the maximum.
    panel->scrollTo(1 << 20);
    EXPECT_EQ(panel->scrollPosition(), panel->maximumScrollPosition());
    show(object);
    EXPECT_EQ(panel->scrollPosition(), 0) << "another object starts at the top";
}

TEST_F(SettingPanel, BlocksStackAndRowsThatEndEarlyShareTheirLine) {
    auto object = place(0, 0, 99, {"図形", "ぼかし"});
    // The last effect is the filter, so the second block is folded while the source block stays
    // open.
    object->effects.back()->displayHide = true;
    show(object);
    // The height of a lone header: one setting row plus 4 pixels.
    const int a = Setting::Style::settingItemHeight + 4;
    ASSERT_EQ(panel->blocks.size(), 2u);
    EXPECT_EQ(block(0).placement.y, 0);
    // The first block starts at 0, so its height is also where the second one begins, without a
    // gap.
    EXPECT_EQ(block(1).placement.y, block(0).placement.height);
    EXPECT_EQ(panel->totalHeight, block(0).placement.height + block(1).placement.height);
    // A folded block is its header only; an open one holds its rows below it.
    EXPECT_EQ(block(1).placement.height, a);
    EXPECT_GT(block(0).placement.height, a);
}

TEST_F(SettingPanel, ARemovedObjectClearsThePanelAtTheNextChange) {
    auto object = show(place(0, 0, 99, {"図形"}));
    // A layer of -1 marks the object as no longer in the scene. Setting the field tells nobody, so
    // the panel still shows the object until the event below.
    object->layer = -1;
    // The event names no object, so the panel has to look at the state of the one it shows to find
    // out that it is gone.
    events.objectListeners.raise(nullptr);
    EXPECT_FALSE(panel->object);
    EXPECT_TRUE(panel->blocks.empty());
}

TEST_F(SettingPanel, AClickOnAPointAnchorSelectsItsSectionAndTellsTheSectionListeners) {
    auto object = place(0, 0, 99, {"図形"});
    // One midpoint makes two sections with the points 0, 50 and 99.
    object->midpoints = {50};
    show(object);
    std::vector<int> told;
    events.sectionListeners.add([&](int point) { told.push_back(point); });
    // The second section starts at 50 and is 49 frames long, so its middle is 50 + 24 = 74. Frame
    // 60 lies before that and belongs to point 1.
    panel->selectSectionAtFrame(60);
    EXPECT_EQ(panel->sectionIndex, 1);
    EXPECT_EQ(panel->pointIndex, 1);
    // Frame 61 has the same nearest point, so the listeners must not be told again.
    panel->selectSectionAtFrame(61);
    EXPECT_EQ(told, (std::vector<int>{1})) << "only when the nearest point changed";
}

} // namespace
