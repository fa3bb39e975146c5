// The object list: which objects it lists at the cursor, its rows' buttons and icons, the reuse of
// rows, and clicks with and without Ctrl.
#include "tests/ui/timeline/list_panels_fixture.h"

#include "effect/effect_base.h"
#include "tests/model/fake_effects.h"

#include <gtest/gtest.h>

namespace {

using PanelTest::ListPanels;

TEST_F(ListPanels, TheListHoldsTheObjectAtTheCursorOfEveryLayer) {
    place(0, 0, 9, "画像ファイル");
    place(0, 10, 19, "図形");
    place(2, 5, 25, "ぼかし");
    place(3, 40, 50, "図形");
    auto& panel = makeObjectList();
    EXPECT_EQ(listedEffects(), (std::vector<std::string>{"画像ファイル"}));
    moveCursor(12);
    EXPECT_EQ(listedEffects(), (std::vector<std::string>{"図形", "ぼかし"})) << "only the second object of layer 0";
    moveCursor(25);
    EXPECT_EQ(listedEffects(), (std::vector<std::string>{"ぼかし"}));
    moveCursor(32);
    EXPECT_TRUE(panel.objects.empty()) << "a cursor in no object lists nothing";
    EXPECT_TRUE(panel.list->rows.empty());
}

// Each option hides its kind of first effect; audio and video go by the effect's media kind.
TEST_F(ListPanels, TheDisplayOptionsHideTheirKindsOfObject) {
    place(0, 0, 9, "音声ファイル");
    place(1, 0, 9, "グループ制御(音声)");
    place(2, 0, 9, "カメラ制御");
    place(3, 0, 9, "動画ファイル");
    place(4, 0, 9, "ぼかし");
    auto& panel = makeObjectList();
    struct Case {
        const char* name;
        int Component::ObjectListOptions::*key;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"all on", nullptr, {"音声ファイル", "グループ制御(音声)", "カメラ制御", "動画ファイル", "ぼかし"}},
        {"audio off keeps the camera control",
         &Component::ObjectListOptions::displayAudioObject,
         {"カメラ制御", "動画ファイル", "ぼかし"}},
        {"media off hides every source",
         &Component::ObjectListOptions::displayMediaObject,
         {"グループ制御(音声)", "カメラ制御", "ぼかし"}},
        {"control off",
         &Component::ObjectListOptions::displayControlObject,
         {"音声ファイル", "動画ファイル", "ぼかし"}},
        {"filter off",
         &Component::ObjectListOptions::displayFilterObject,
         {"音声ファイル", "グループ制御(音声)", "カメラ制御", "動画ファイル"}},
        {"video off", &Component::ObjectListOptions::displayVideoObject, {"音声ファイル", "グループ制御(音声)"}},
    };
    for (const auto& c : cases) {
        panel.options = {};
        if (c.key) panel.options.*c.key = 0;
        panel.updateList();
        EXPECT_EQ(listedEffects(), c.listed) << c.name;
    }
}

// An audio row has no lock; a filter's switch says so; the buttons show the effect's states.
TEST_F(ListPanels, RowButtonsFollowTheFirstEffect) {
    place(0, 0, 9, "音声ファイル");
    auto filter = place(1, 0, 9, "ぼかし");
    auto picture = place(2, 0, 9, "画像ファイル");
    picture->effects.front()->displayLock = true;
    filter->effects.front()->disable = true;
    makeObjectList();
    ASSERT_EQ(objectList->list->rows.size(), 3u);
    EXPECT_FALSE(objectRow(0).lock->visible);
    EXPECT_EQ(objectRow(0).enable->toolTipText, "オブジェクトの表示・非表示");
    EXPECT_TRUE(objectRow(1).lock->visible);
    EXPECT_EQ(objectRow(1).enable->toolTipText, "フィルタ効果の有効・無効");
    EXPECT_FALSE(objectRow(1).enable->checked);
    EXPECT_TRUE(objectRow(2).lock->checked);
    EXPECT_TRUE(objectRow(2).enable->checked);
    EXPECT_EQ(objectRow(2).lock->toolTipText, "プレビュー編集の操作をロック");
    EXPECT_EQ(objectRow(0).icon, Component::ObjectIcon::Speaker);
    EXPECT_EQ(objectRow(1).icon, Component::ObjectIcon::Sparkles);
    EXPECT_EQ(objectRow(2).icon, Component::ObjectIcon::Picture);
}

TEST_F(ListPanels, TheKindIconComesFromTheFirstEffect) {
    struct Case {
        const char* effect;
        bool clipping;
        Component::ObjectIcon icon;
    };
    const Case cases[] = {
        {"画像ファイル", true, Component::ObjectIcon::Clipping},
        {"動画ファイル", false, Component::ObjectIcon::Film},
        {"シーン", false, Component::ObjectIcon::Film},
        {"テキスト", false, Component::ObjectIcon::Text},
        {"音声ファイル", false, Component::ObjectIcon::Speaker},
        {"図形", false, Component::ObjectIcon::Picture},
        {"カメラ制御", false, Component::ObjectIcon::Camera},
        {"グループ制御", false, Component::ObjectIcon::Chain},
        {"グループ制御(音声)", false, Component::ObjectIcon::Chain},
        {"時間制御(オブジェクト)", false, Component::ObjectIcon::Gear},
        {"ぼかし", false, Component::ObjectIcon::Sparkles},
        {"音量調整", false, Component::ObjectIcon::Gear},
    };
    int layer = 0;
    for (const auto& c : cases) {
        auto object = place(layer++, 0, 9, c.effect);
        object->clipping = c.clipping;
        EXPECT_EQ(Component::objectIconOf(*object), c.icon) << c.effect;
    }
    // The kind decides, not the name: a source of another kind named like the text source.
    auto named = place(layer, 0, 9, "図形");
    named->effects.front() =
        std::make_shared<FakeEffects::FakeEffect>(FakeEffects::Header{"テキスト", 1, 1, 1}, nullptr);
    EXPECT_EQ(Component::objectIconOf(*named), Component::ObjectIcon::Picture);
}

// The same number of objects after a cursor step: the rows stay and show the new objects.
TEST_F(ListPanels, RowsAreReusedWhileTheirCountStays) {
    place(0, 0, 9, "画像ファイル");
    auto later = place(0, 10, 19, "音声ファイル");
    later->effects.front()->disable = true;
    makeObjectList();
    ASSERT_EQ(objectList->list->rows.size(), 1u);
    const auto* row = &objectRow(0);
    EXPECT_TRUE(row->lock->visible);
    moveCursor(15);
    ASSERT_EQ(objectList->list->rows.size(), 1u);
    EXPECT_EQ(&objectRow(0), row) << "the row is reused";
    EXPECT_EQ(row->object, later);
    EXPECT_EQ(row->icon, Component::ObjectIcon::Speaker);
    EXPECT_FALSE(row->lock->visible);
    EXPECT_FALSE(row->enable->checked);
}

// A click focuses and selects the row's object and holds Ctrl for the row; the capture's end
// then clears the selection unless Ctrl is down, so a plain click leaves only the focus.
TEST_F(ListPanels, AClickFocusesTheObjectAndCtrlClicksCollectASelection) {
    auto a = place(0, 0, 9);
    auto b = place(1, 0, 9);
    makeObjectList();
    auto& rowA = objectRow(0);
    rowA.procLeftDown(1, 1);
    EXPECT_EQ(scene().focusObject, a);
    EXPECT_TRUE(a->selected);
    EXPECT_EQ(holder, &rowA);
    EXPECT_EQ(holderKey, 17);
    rowA.procCaptureEnd();
    holder = nullptr;
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(scene().focusObject, a);
    EXPECT_TRUE(objectRow(0).isSelected()) << "the focus object shows selected while nothing is";

    ctrlDown = true;
    objectRow(1).procLeftDown(1, 1);
    EXPECT_EQ(scene().focusObject, a) << "Ctrl keeps the focus";
    EXPECT_TRUE(a->selected) << "the focus object joins first";
    EXPECT_TRUE(b->selected);
    objectRow(1).procCaptureEnd();
    EXPECT_TRUE(a->selected && b->selected) << "Ctrl held keeps the selection";
}

// The enable switch and the lock go through the edit commands, as one undo step each.
TEST_F(ListPanels, TheRowSwitchesChangeTheObject) {
    auto object = place(0, 0, 9);
    makeObjectList();
    objectRow(0).enable->procLeftDown(1, 1);
    EXPECT_TRUE(object->effects.front()->disable);
    objectRow(0).lock->procLeftDown(1, 1);
    EXPECT_TRUE(object->effects.front()->displayLock);
    EXPECT_TRUE(undo.canUndo());
}

} // namespace
