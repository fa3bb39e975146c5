// The edit service's menu entries as items of a real pop-up menu.
#include "ui/timeline/context_menu_entries.h"

#include "ui/window/window_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

// An entry with an empty label turns into a separator, and the others keep their text, enabled
// state and action.
TEST(ContextMenuEntries, LabelsSeparatorsGreyItemsAndActionsCarryOver) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    std::vector<std::string> ran;
    const std::vector<Edit::ContextMenuEntry> entries = {{"切り取り", true, [&] { ran.push_back("cut"); }},
                                                         {"", true, {}},
                                                         {"貼り付け", false, [&] { ran.push_back("paste"); }}};
    Window::PopupMenu menu;
    Window::appendContextMenuEntries(menu, entries);
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu.menu()));
    EXPECT_EQ(g_list_length(children), 3u);
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(g_list_nth_data(children, 1)));
    // Frees the list only; the menu still owns the widgets in it.
    g_list_free(children);
    // Command ids count up from firstCommandId over the real items and skip the separator: the
    // third entry has the id first + 1, not first + 2.
    const int first = Window::RootMenu::firstCommandId;
    EXPECT_EQ(Window::menuItemText({menu.menu(), first}), "切り取り");
    EXPECT_TRUE(Window::isMenuItemEnabled({menu.menu(), first}));
    EXPECT_EQ(Window::menuItemText({menu.menu(), first + 1}), "貼り付け");
    EXPECT_FALSE(Window::isMenuItemEnabled({menu.menu(), first + 1}));
    // Running a command by its id calls that entry's action and no other.
    EXPECT_TRUE(menu.runCommand(first));
    EXPECT_EQ(ran, std::vector<std::string>{"cut"});
}

} // namespace
