// The radio menus of the editor's preview show the current choice: the player bar's volume menu and
// the zoom menus (the zoom button's and the preview's "拡大表示"), as the menus are built by the
// running editor's panels and drawn on the screen.
#include "foundation/service.h"
#include "render/movie_player.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"
#include "ui/timeline/preview_control.h"
#include "ui/timeline/preview_edit_component.h"
#include "ui/timeline/preview_player_bar.h"
#include "ui/window/window_menu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MenuMarksGui {

namespace X = TestSupport::X;

// An item as the shown menu holds it: its label, whether it is marked and drawn as a radio item,
// and how many pixels of its mark column differ from the menu's background.
struct Shown {
    std::string label;
    bool checked = false;
    bool radio = false;
    int markPixels = 0;
};

class MenuMarks : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>();
        preview = &TestSupport::requirePanel<Component::PreviewEditComponent>();
    }
    void TearDown() override {
        Window::PopupMenu::onShown = nullptr;
        program.reset();
    }

    // Opens the pop-up menu through `open`, reads what it shows (a submenu by its caption first),
    // then closes it without a choice.
    std::vector<Shown> shownItems(const std::function<void()>& open, const std::string& submenu = {}) {
        std::vector<Shown> shown;
        Window::PopupMenu::onShown = [&](Window::PopupMenu& menu) {
            GtkWidget* list = menu.menu();
            if (!submenu.empty()) list = submenuOf(list, submenu);
            if (list) {
                gtk_widget_show_all(list);
                if (list != menu.menu()) popUpBeside(GTK_MENU(list));
                TestSupport::pump(400);
                shown = read(list);
            }
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu.menu()));
        };
        open();
        Window::PopupMenu::onShown = nullptr;
        return shown;
    }
    static GtkWidget* submenuOf(GtkWidget* menu, const std::string& caption) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        GtkWidget* found = nullptr;
        for (GList* i = items; i && !found; i = i->next) {
            GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(i->data));
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
            if (sub && label && caption == label) found = sub;
        }
        g_list_free(items);
        return found;
    }
    static void popUpBeside(GtkMenu* menu) {
        GdkRectangle point{200, 200, 1, 1};
        gtk_menu_popup_at_rect(menu, gdk_get_default_root_window(), &point, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    }
    static std::vector<Shown> read(GtkWidget* menu) {
        std::vector<Shown> shown;
        GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
        std::shared_ptr<GdkPixbuf> image;
        if (window)
            image.reset(
                gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window)),
                g_object_unref);
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* i = items; i; i = i->next) {
            GtkWidget* item = GTK_WIDGET(i->data);
            if (!GTK_IS_CHECK_MENU_ITEM(item) || !Window::menuItemTextLabel(item)) continue;
            Shown entry;
            entry.label = gtk_label_get_text(GTK_LABEL(Window::menuItemTextLabel(item)));
            entry.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
            entry.radio = gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(item));
            GtkAllocation row;
            gtk_widget_get_allocation(item, &row);
            GtkAllocation text;
            gtk_widget_get_allocation(Window::menuItemTextLabel(item), &text);
            if (image && text.x > row.x) {
                // The mark's column: from the row's left to the label, background taken at its corner.
                const unsigned background = X::pixel(image, row.x + 1, row.y + 1);
                for (int y = row.y; y < row.y + row.height; ++y)
                    for (int x = row.x; x < text.x; ++x)
                        if (!X::near(X::pixel(image, x, y), background, 24)) ++entry.markPixels;
            }
            shown.push_back(entry);
        }
        g_list_free(items);
        return shown;
    }
    // Every item is a radio item; exactly the current one is marked, and its mark column holds more
    // than any other item's (whose column shows only the row's own look).
    static void expectMarked(const std::vector<Shown>& items, const std::string& current) {
        ASSERT_FALSE(items.empty());
        int marked = 0;
        int markPixels = 0;
        int othersMost = 0;
        for (const Shown& item : items) {
            SCOPED_TRACE(item.label);
            EXPECT_TRUE(item.radio);
            EXPECT_EQ(item.checked, item.label == current);
            if (item.label == current) {
                ++marked;
                markPixels = item.markPixels;
            } else {
                othersMost = std::max(othersMost, item.markPixels);
            }
        }
        EXPECT_EQ(marked, 1) << current;
        EXPECT_GT(markPixels, othersMost + 10) << "no mark drawn for " << current;
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    Component::PreviewEditComponent* preview = nullptr;
};

TEST_F(MenuMarks, TheVolumeMenuMarksTheCurrentVolume) {
    auto& volume = preview->playerBar().volume();
    for (const int value : {100, 30}) {
        volume.setValue(value, 0);
        expectMarked(shownItems([&] { volume.procContextMenu(0, 0); }), std::to_string(value) + "%");
    }
}

TEST_F(MenuMarks, TheZoomMenusMarkTheCurrentZoom) {
    auto& button = preview->playerBar().zoomButton();
    expectMarked(shownItems([&] { button.procContextMenu(0, 0); }), "WindowSize");
    preview->preview().setZoom(100);
    expectMarked(shownItems([&] { button.procContextMenu(0, 0); }), "100%");
    expectMarked(shownItems([&] { preview->procContextMenu(10, 10); }, "拡大表示"), "100%");
}

} // namespace MenuMarksGui
