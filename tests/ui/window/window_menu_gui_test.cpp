// The rows of a menu as GTK lays them out.
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

struct Row {
    std::string text;
    int height = 0;
};

std::vector<Row> rowHeights(GtkWidget* menu) {
    std::vector<Row> rows;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        auto* item = GTK_WIDGET(child->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
        std::string text;
        if (GtkWidget* label = Window::menuItemTextLabel(item))
            text = gtk_label_get_text(GTK_LABEL(label));
        else if (const char* folder = gtk_menu_item_get_label(GTK_MENU_ITEM(item)))
            text = folder;
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_height(item, &minimum, &natural);
        rows.push_back({text, natural});
    }
    g_list_free(children);
    return rows;
}

// Names from script files are often Latin letters only, beside the Japanese of the built-in
// entries; the Latin font's line is shorter than the Japanese one's, and such rows must not come
// out lower. Items, items with a key and folders alike.
TEST(WindowMenu, RowsOfLatinAndJapaneseTextsAreEquallyHigh) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    Window::PopupMenu menu;
    menu.insertItem("振動", [] {});
    menu.insertItem("Wave@Pack", [] {});
    menu.insertItem("スクリプト制御", [] {});
    menu.insertItem("TestBlur", [] {});
    menu.insertItem("copy\tCtrl+C", [] {});
    Window::BaseMenu latinFolder(menu, "Pack");
    latinFolder.insertItem("inner", [] {});
    Window::BaseMenu folder(menu, "色調整");
    folder.insertItem("色調補正", [] {});

    // The rows take their heights as their menu shows.
    gtk_widget_show(menu.menu());
    gtk_widget_show(latinFolder.menu());
    const std::vector<Row> rows = rowHeights(menu.menu());
    ASSERT_EQ(rows.size(), 7u);
    for (const Row& row : rows) EXPECT_EQ(row.height, rows.front().height) << row.text;
    const std::vector<Row> inner = rowHeights(latinFolder.menu());
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner.front().height, rows.front().height) << inner.front().text;
}

} // namespace
