// The list view in a running dialog: sorting by a title, dragging rows, check boxes, the cell
// editor and its refusals, the row menu, and the read-only list dialog.
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/dialogs/dialog_watch.h"
#include "tests/ui/dialogs/list_view_rows.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::confirmDialog;
using TestSupport::NumberRow;
using TestSupport::watchDialog;
using List = Dialog::DialogItemListView<NumberRow>;

class ListView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
    }
    void TearDown() override {
        Dialog::DialogTemplate::onShown = nullptr;
        Window::PopupMenu::onShown = nullptr;
        Window::ToolTips::hide();
        if (data) Setting::SettingService::release();
    }
    // A dialog holding one list of the rows, named by the names.
    List& addList(Dialog::DialogTemplate& dialog, const std::vector<std::string>& rowNames, int height, bool dragging,
                  bool withEditor) {
        auto list = std::make_unique<List>(height, dragging);
        list->addColumn("名前", 120);
        list->addColumn("値", 80, withEditor ? std::make_unique<Dialog::DialogItemInteger>("", 0, 0, 100) : nullptr);
        int value = 0;
        for (const auto& name : rowNames) list->addRow(std::make_unique<NumberRow>(name, value++));
        dialog.title = "List";
        return *dialog.addItem(std::move(list));
    }
    static std::vector<std::string> shown(List& list) {
        std::vector<std::string> names;
        for (int i = 0; i < static_cast<int>(list.rows.size()); ++i)
            names.push_back(static_cast<NumberRow*>(list.getItem(i))->name);
        return names;
    }
    // The middle of a cell in the tree's pixels.
    static std::pair<int, int> middle(List& list, int row, int column) {
        int x = 0, y = 0, width = 0, height = 0;
        EXPECT_TRUE(list.cellRect(row, column, x, y, width, height));
        return {x + width / 2, y + height / 2};
    }
    std::unique_ptr<TestSupport::DataFolder> data;
};

// A title click sorts ascending, the next descending; digits compare as numbers and case does not count.
TEST_F(ListView, ATitleClickedTwiceSortsAscendingThenDescending) {
    Dialog::DialogTemplate dialog;
    auto& list = addList(dialog, {"item10", "ITEM9", "item2", "Item1"}, 200, false, false);
    std::vector<std::string> first, second;
    watchDialog([&](Dialog::DialogTemplate& running) {
        GtkTreeViewColumn* title = gtk_tree_view_get_column(GTK_TREE_VIEW(list.treeView()), 0);
        gtk_tree_view_column_clicked(title);
        first = shown(list);
        gtk_tree_view_column_clicked(title);
        second = shown(list);
        confirmDialog(running);
        return false;
    });
    ASSERT_TRUE(dialog.create());
    EXPECT_EQ(first, (std::vector<std::string>{"Item1", "item2", "ITEM9", "item10"}));
    EXPECT_EQ(second, (std::vector<std::string>{"item10", "ITEM9", "item2", "Item1"}));
    std::vector<std::string> kept;
    for (auto* row : list.getItemViewList()) kept.push_back(row->name);
    EXPECT_EQ(kept, second) << "the order shown last is kept after the dialog";
}

// Held above the first visible row, the dragged row scrolls the list up and moves with it.
TEST_F(ListView, DraggingARowAboveTheListScrollsItAndMovesTheRow) {
    Dialog::DialogTemplate dialog;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("row" + std::to_string(i));
    auto& list = addList(dialog, names, 150, true, false);
    struct Seen {
        double scrollBefore = 0;
        double scrollAfter = 0;
        int lineBefore = -1;
        int lineAfter = -1;
        bool draggingWhileHeld = false;
        bool draggingAfterRelease = true;
    } seen;
    int step = 0;
    watchDialog([&](Dialog::DialogTemplate& running) {
        GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list.treeView()));
        if (step++ == 0) {
            gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
            return true;
        }
        seen.scrollBefore = gtk_adjustment_get_value(adjustment);
        const int top = list.rowAt(10, 2);
        seen.lineBefore = top;
        NumberRow* dragged = static_cast<NumberRow*>(list.getItem(top));
        list.pressAt(10, 2);
        list.moveTo(10, -40);
        list.moveTo(10, -40);
        seen.draggingWhileHeld = list.dragging;
        seen.scrollAfter = gtk_adjustment_get_value(adjustment);
        seen.lineAfter = list.getItemLine(dragged);
        list.releaseAt();
        seen.draggingAfterRelease = list.dragging;
        confirmDialog(running);
        return false;
    });
    ASSERT_TRUE(dialog.create());
    EXPECT_GT(seen.scrollBefore, 0);
    EXPECT_LT(seen.scrollAfter, seen.scrollBefore);
    EXPECT_LT(seen.lineAfter, seen.lineBefore);
    EXPECT_TRUE(seen.draggingWhileHeld);
    EXPECT_FALSE(seen.draggingAfterRelease);
}

// The box changes only by a click on it and stays with its row when the row moves.
TEST_F(ListView, AMovedRowKeepsItsCheck) {
    Dialog::DialogTemplate dialog;
    auto& list = addList(dialog, {"a", "b", "c"}, 150, true, false);
    list.checkBoxes = true;
    static_cast<NumberRow&>(*list.rows[0]).checked = true;
    std::vector<bool> checks;
    bool bToggled = false;
    watchDialog([&](Dialog::DialogTemplate& running) {
        // Press on the first row's name column, well right of its box: a drag.
        const auto [x, y] = middle(list, 0, 1);
        list.pressAt(x, y);
        const auto target = middle(list, 2, 1);
        list.moveTo(target.first, target.second);
        list.releaseAt();
        for (int i = 0; i < 3; ++i) checks.push_back(list.getItem(i)->isCheck());
        // A click on the box of the row now first.
        int cellX = 0, cellY = 0, width = 0, height = 0;
        list.cellRect(0, 0, cellX, cellY, width, height);
        list.pressAt(cellX + 4, cellY + height / 2);
        list.releaseAt();
        bToggled = static_cast<NumberRow*>(list.getItem(0))->name == "b" && list.getItem(0)->isCheck();
        confirmDialog(running);
        return false;
    });
    ASSERT_TRUE(dialog.create());
    EXPECT_EQ(checks, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(bToggled);
}

// A refused value keeps its editor and tooltip through a click elsewhere and blocks OK; OK with
// an accepted value stores it into the row first.
TEST_F(ListView, ARefusedEditorStaysOpenAndOkStoresTheEditorsValue) {
    Dialog::DialogTemplate dialog;
    auto& list = addList(dialog, {"a", "b", "c"}, 150, false, true);
    struct Seen {
        bool editorShown = false;
        std::string loaded;
        int editRowAfterClick = -2;
        bool editorStillShown = false;
        std::string tip;
        bool stillRunning = false;
    } seen;
    int step = 0;
    GtkWidget* editor = nullptr;
    watchDialog([&](Dialog::DialogTemplate& running) {
        switch (step++) {
        case 0: {
            const auto [x, y] = middle(list, 1, 1);
            list.pressAt(x, y);
            editor = list.columns[1].editor->control;
            seen.editorShown = gtk_widget_get_visible(editor);
            seen.loaded = gtk_entry_get_text(GTK_ENTRY(editor));
            gtk_entry_set_text(GTK_ENTRY(editor), "500");
            const auto other = middle(list, 2, 0);
            list.pressAt(other.first, other.second);
            seen.editRowAfterClick = list.editRow;
            seen.editorStillShown = gtk_widget_get_visible(editor);
            seen.tip = Window::ToolTips::shown() ? Window::ToolTips::text() : "";
            confirmDialog(running);
            return true;
        }
        case 1:
            seen.stillRunning = running.window() != nullptr;
            gtk_entry_set_text(GTK_ENTRY(editor), "42");
            confirmDialog(running);
            return false;
        default: return false;
        }
    });
    ASSERT_TRUE(dialog.create());
    EXPECT_TRUE(seen.editorShown);
    EXPECT_EQ(seen.loaded, "1");
    EXPECT_EQ(seen.editRowAfterClick, 1);
    EXPECT_TRUE(seen.editorStillShown);
    EXPECT_EQ(seen.tip, "値が不正です (0 - 100)");
    EXPECT_TRUE(seen.stillRunning) << "OK is refused while the editor refuses";
    EXPECT_EQ(static_cast<NumberRow&>(*list.rows[1]).value, 42);
}

// Columns as wide as the list run on under its frame and scroll bar; an editor opened on the last
// one keeps to the part shown, so the list's holder and the dialog keep their width.
TEST_F(ListView, AnEditorOnTheLastColumnKeepsInsideTheList) {
    Dialog::DialogTemplate dialog;
    // As the shortcut dialog lays out its list: two columns as wide as the dialog's client area,
    // more rows than fit, so that the scroll bar shows.
    auto& list = *dialog.addItem(std::make_unique<List>(150, false));
    list.addColumn("名前", 400);
    list.addColumn("値", 200, std::make_unique<Dialog::DialogItemInteger>("", 0, 0, 100));
    for (int i = 0; i < 30; ++i) list.addRow(std::make_unique<NumberRow>("row" + std::to_string(i), i));
    struct Seen {
        int holderBefore = 0;
        int holderAfter = 0;
        int editorRight = 0; // in the tree's pixels
        int treeWidth = 0;
        bool shown = false;
    } seen;
    int step = 0;
    watchDialog([&](Dialog::DialogTemplate& running) {
        GtkWidget* editor = list.columns[1].editor->control;
        GtkWidget* holder = gtk_widget_get_parent(editor);
        switch (step++) {
        case 0: {
            seen.holderBefore = gtk_widget_get_allocated_width(holder);
            const auto [x, y] = middle(list, 1, 1);
            list.pressAt(x, y);
            return true;
        }
        case 1: {
            seen.shown = gtk_widget_get_visible(editor);
            seen.holderAfter = gtk_widget_get_allocated_width(holder);
            int y = 0;
            gtk_widget_translate_coordinates(editor, list.treeView(), gtk_widget_get_allocated_width(editor), 0,
                                             &seen.editorRight, &y);
            seen.treeWidth = gtk_widget_get_allocated_width(list.treeView());
            confirmDialog(running);
            return false;
        }
        default: return false;
        }
    });
    ASSERT_TRUE(dialog.create(600));
    EXPECT_TRUE(seen.shown);
    EXPECT_GT(seen.editorRight, 0);
    EXPECT_LE(seen.editorRight, seen.treeWidth);
    EXPECT_EQ(seen.holderAfter, seen.holderBefore);
}

// The menu row is the row under a right click, and none below the last row.
TEST_F(ListView, ARightClickBelowTheRowsOpensTheMenuWithoutAMenuRow) {
    Dialog::DialogTemplate dialog;
    auto& list = addList(dialog, {"a", "b"}, 200, false, false);
    std::vector<NumberRow*> menuRows;
    list.popupMenu().insertItem("削除", [] {});
    list.beforeMenu = [&] { menuRows.push_back(static_cast<NumberRow*>(list.menuRow)); };
    Window::PopupMenu::onShown = [](Window::PopupMenu& shown) {
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
    };
    watchDialog([&](Dialog::DialogTemplate& running) {
        const auto [x, y] = middle(list, 1, 0);
        list.rightClickAt(x, y);
        list.rightClickAt(x, y + 120);
        confirmDialog(running);
        return false;
    });
    ASSERT_TRUE(dialog.create());
    ASSERT_EQ(menuRows.size(), 2u);
    ASSERT_NE(menuRows[0], nullptr);
    EXPECT_EQ(menuRows[0]->name, "b");
    EXPECT_EQ(menuRows[1], nullptr);
}

TEST_F(ListView, TheListDialogIsAsWideAsItsColumnsAndHasAnOkButton) {
    Dialog::ListViewDialog dialog;
    dialog.title = "一覧";
    dialog.addColumn("名前", 550);
    dialog.addColumn("種類", 150);
    dialog.rows = {{"ぼかし", "フィルタ効果"}, {"揺れ", "トラックバー"}};
    int clientWidth = 0;
    int listHeight = 0;
    bool hasOk = false;
    std::vector<std::string> texts;
    watchDialog([&](Dialog::DialogTemplate& running) {
        clientWidth = running.minimumWidth;
        listHeight = dialog.list->height;
        hasOk = TestSupport::findDialogButton(running.window(), "OK") != nullptr;
        for (auto* row : dialog.list->getItemList()) texts.push_back(row->getText(0) + "/" + row->getText(1));
        confirmDialog(running);
        return false;
    });
    EXPECT_TRUE(dialog.show());
    EXPECT_GE(clientWidth, 700);
    EXPECT_EQ(listHeight, 700);
    EXPECT_TRUE(hasOk);
    EXPECT_TRUE(dialog.rows.empty());
    EXPECT_EQ(texts, (std::vector<std::string>{"ぼかし/フィルタ効果", "揺れ/トラックバー"}));
}

} // namespace
