// The list rows with the shared drop-down list on the test display: the wheel moves only the list
// this row opened, one write and one undo step per notch; a row dropped while its list is open
// closes it, so no later choice reaches it; the mask and scene captions' menus and tip.
#include "media/image_service.h"
#include "tests/ui/settings/setting_panel_fixture.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/window/list_box.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

// Named, so that its file-local names never meet a neighbour's in a unity batch.
namespace ListControlsGuiTest {
namespace {

// Handles the main loop's pending events for about that long.
void pump(int ms) {
    // Each round first empties the queue and then sleeps a millisecond, so that timers and display
    // events get time to arrive. Handling the events comes on top, so the wait is at least ms
    // milliseconds.
    for (int i = 0; i < ms; ++i) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(1000);
    }
}
using Window::ListBox;

// What a menu item shows.
std::string listMenuLabel(GtkWidget* item) {
    // An item without a text label gives an empty string, so callers need no null check.
    GtkWidget* label = Window::menuItemTextLabel(item);
    return label ? gtk_label_get_text(GTK_LABEL(label)) : std::string{};
}

// Returns the first item of type T in the effect's own order, or null when it has none. The effect
// keeps ownership.
template <typename T>
T* guiListItemOf(Effect::EffectBase& effect) {
    for (auto* item : effect.items)
        if (auto* typed = dynamic_cast<T*>(item)) return typed;
    return nullptr;
}

// Fixture for rows that need real GTK windows. It takes the image and window services before a
// test and gives them back in reverse order afterwards, and it also clears the list box and the
// menu hook, which are static and would otherwise carry over into the next test.
class ListRows : public SettingTest::SettingPanel {
protected:
    void SetUp() override {
        // The check comes before anything is acquired, so a run without a display skips with
        // nothing to give back.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        SettingPanel::SetUp();
        Media::ImageService::acquire(); // the colour rows' pictures
        Window::WindowService::acquire();
        pump(20);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp has skipped. Without a window service nothing
        // was set up, and the releases below would have no matching acquire.
        if (!Window::WindowService::exists()) return;
        ListBox::hide();
        // The hook may hold references to a finished test's local variables, so it must not
        // outlive that test.
        Window::PopupMenu::onShown = nullptr;
        // The panel goes before the services, because its controls use their windows and pictures.
        // The base fixture is taken down last, after the pending events have been handled.
        panel.reset();
        Window::ToolTips::release();
        Window::WindowService::release();
        Media::ImageService::release();
        pump(20);
        SettingPanel::TearDown();
    }

    // The blend-mode choice of the object's chain and its effect.
    std::pair<std::shared_ptr<Effect::EffectBase>*, Effect::EffectItemSelect*>
    blendOf(const SettingTest::ObjectHandle& o) {
        // The first effect with a select item wins. The returned owner points into the object's
        // own effect list, so it is good only while that list is left alone; both pointers are
        // null when nothing matches.
        for (auto& effect : o->effects)
            if (auto* found = guiListItemOf<Effect::EffectItemSelect>(*effect)) return {&effect, found};
        return {nullptr, nullptr};
    }
};

TEST_F(ListRows, TheWheelMovesOnlyTheOpenListOfThisRowOneStepPerNotch) {
    auto object = show(place(0, 0, 99, {"図形"}));
    auto [owner, blend] = blendOf(object);
    ASSERT_NE(blend, nullptr);
    // Two notches down from the first entry need a third one to land on.
    ASSERT_GE(blend->list->labels.size(), 3u);
    const int first = blend->list->firstValue();
    blend->value = first;
    // The row is built by the test and not taken from the panel, so the test decides how long it
    // lives.
    auto row = std::make_unique<Component::EffectItemSelectControl>(block(0), owner, *blend);
    auto& button = *row->valueWidget;
    // Stands in for a pointer over the button, since the test calls the handlers without moving a
    // real one.
    button.hovered = true;

    const auto steps0 = steps();
    EXPECT_FALSE(button.canWheel()) << "closed: the panel scrolls";
    ListBox::initialize();
    ListBox::addItem("other", [] {});
    // The last argument is the list's owner. Passing the fixture makes this a list that is open
    // but not the row's, which must leave the wheel to the panel.
    ListBox::show(0, 0, 100, 20, this);
    EXPECT_FALSE(button.canWheel()) << "another field's list";
    ListBox::hide();
    EXPECT_EQ(blend->value, first);

    row->showList();
    ASSERT_TRUE(ListBox::isShown());
    EXPECT_EQ(ListBox::owner(), row.get());
    // The entries follow the item's labels in order, so the first value is selection 0 and each
    // notch moves by one label.
    EXPECT_EQ(ListBox::count(), static_cast<int>(blend->list->labels.size()));
    EXPECT_EQ(ListBox::currentSelection(), 0) << "the current value is highlighted";
    EXPECT_TRUE(button.canWheel());
    // A delta of -120 is one notch down, to the next entry, and 120 is one notch back. Two down
    // and one up give the first, third and second labels in turn.
    button.procWheel(0, 0, -120);
    button.procWheel(0, 0, -120);
    const auto third = std::next(blend->list->labels.begin(), 2)->first;
    EXPECT_EQ(blend->value, third);
    EXPECT_EQ(steps(), steps0 + 2);
    button.procWheel(0, 0, 120);
    EXPECT_EQ(blend->value, std::next(blend->list->labels.begin())->first);
    // Three notches made three steps. The first undo takes back only the notch up and returns to
    // the third value; two more lead to the value from before the list was opened.
    undo->undo();
    EXPECT_EQ(blend->value, third);
    undo->undo();
    undo->undo();
    EXPECT_EQ(blend->value, first);
}

TEST_F(ListRows, ARowDroppedWhileItsListIsOpenClosesItAndNoLaterChoiceReachesIt) {
    auto object = show(place(0, 0, 99, {"図形"}));
    auto [owner, blend] = blendOf(object);
    ASSERT_NE(blend, nullptr);
    const int before = blend->value;
    // Held by a unique_ptr so that the row can be destroyed in the middle of the test.
    auto row = std::make_unique<Component::EffectItemSelectControl>(block(0), owner, *blend);
    row->showList();
    ASSERT_TRUE(ListBox::isShown());
    row.reset(); // an undo rebuilding the blocks
    EXPECT_FALSE(ListBox::isShown());
    // The list box outlives the row. If it still held the row's entries, moving and selecting
    // would call into a destroyed control, or write another blend mode.
    ListBox::moveSelection(1);
    ListBox::select();
    EXPECT_EQ(blend->value, before);
}

TEST_F(ListRows, TheMaskMenuOffersOnlyTheFileWithoutOtherScenesAndRadioMarksTheChosenScene) {
    show(place(0, 0, 99, {"図形"}));
    // The item stands alone in a local list and belongs to no effect of the object; the row only
    // borrows it, so it is declared before the row and outlives it.
    Effect::ItemList items;
    Effect::EffectItemMaskSelect mask{&items, "マスクの種類"};
    Component::EffectItemMaskSelectControl row(block(0), &block(0).main, mask);
    // Fills a fresh menu on each call, so the second call sees the scenes named in between. A
    // separator becomes "-" and a marked item gets a trailing "*".
    const auto texts = [&] {
        Window::PopupMenu menu;
        row.fillMenu(menu);
        std::vector<std::string> shown;
        std::vector<bool> checked;
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu.menu()));
        for (GList* at = children; at; at = at->next) {
            auto* item = GTK_WIDGET(at->data);
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
                shown.emplace_back("-");
                continue;
            }
            // GTK derives radio items from check items, so this one test covers both kinds.
            const bool mark = GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
            shown.push_back(listMenuLabel(item) + (mark ? "*" : ""));
        }
        // Only the list cells belong to the caller; the widgets stay with the menu.
        g_list_free(children);
        return shown;
    };
    // With no scene besides the root, which is the one shown, the separator is left out as well.
    EXPECT_EQ(texts(), (std::vector<std::string>{"ファイルから選択"}));
    // Asking the project for scene 2 or 3 brings it into being, which is why both appear in the
    // menu afterwards.
    edit->project.getScene(2)->name = "背景";
    edit->project.getScene(3)->name = "前景";
    mask.scene = 3;
    EXPECT_EQ(texts(), (std::vector<std::string>{"ファイルから選択", "-", "背景", "前景*"}));
}

TEST_F(ListRows, TheSceneCaptionTellsThatScenesAppearOnceAdded) {
    show(place(0, 0, 99, {"図形"}));
    Effect::ItemList items;
    Effect::EffectItemScene scene{&items, Effect::ItemType::Scene, "シーン"};
    Component::EffectItemSceneControl row(block(0), &block(0).main, scene);
    // The handler is called directly. No other scene exists yet, so it shows the tip instead of an
    // empty menu.
    row.caption->clickHandler(*row.caption);
    pump(20);
    EXPECT_TRUE(Window::ToolTips::shown());
    EXPECT_EQ(Window::ToolTips::text(), "シーンを追加すると表示されます");
    EXPECT_EQ(Window::ToolTips::timeout(), 3000);

    edit->project.getScene(2)->name = "背景";
    std::vector<std::string> labels;
    // Runs while the menu is being shown, so the labels are there as soon as the click returns.
    // Cancelling the menu at the end keeps it from staying open over the rest of the test.
    Window::PopupMenu::onShown = [&](Window::PopupMenu& shown) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(shown.menu()));
        for (GList* at = children; at; at = at->next) labels.push_back(listMenuLabel(GTK_WIDGET(at->data)));
        g_list_free(children);
        gtk_menu_shell_cancel(GTK_MENU_SHELL(shown.menu()));
    };
    row.caption->clickHandler(*row.caption);
    EXPECT_EQ(labels, (std::vector<std::string>{"背景"}));
}

} // namespace
} // namespace ListControlsGuiTest
