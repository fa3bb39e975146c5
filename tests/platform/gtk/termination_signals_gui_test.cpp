#include "platform/gtk/termination_signals.h"

#include "foundation/error_dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace {

class TerminationSignalsTest : public ::testing::Test {
protected:
    void SetUp() override { System::setQuietExit(false); }
    void TearDown() override { System::setQuietExit(false); }

    // Runs the main loop until the condition holds; false when it still does not after five seconds.
    template <typename Condition>
    static bool runLoopUntil(Condition condition) {
        for (int i = 0; i < 500 && !condition(); ++i) {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            if (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }
};

// Each signal is answered from the main loop, never inside the signal handler, and the quiet exit
// is already raised when the program's answer runs.
TEST_F(TerminationSignalsTest, EachSignalRaisesTheQuietExitThenCallsBackFromTheMainLoop) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        System::setQuietExit(false);
        std::vector<bool> quietAtCall;
        System::TerminationSignals signals([&quietAtCall] { quietAtCall.push_back(System::isQuietExit()); });
        std::raise(signal);
        EXPECT_TRUE(quietAtCall.empty()) << signal;
        ASSERT_TRUE(runLoopUntil([&] { return !quietAtCall.empty(); })) << signal;
        EXPECT_EQ(quietAtCall, std::vector<bool>{true}) << signal;
    }
}

// A dialog waiting for its answer in its own loop is answered as if its frame had been closed.
TEST_F(TerminationSignalsTest, OpenDialogsAreDismissedFromTheirOwnLoop) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    int calls = 0;
    System::TerminationSignals signals([&calls] {
        ++calls;
        System::dismissOpenDialogs();
    });
    GtkWidget* dialog = gtk_dialog_new();
    g_idle_add(
        [](gpointer) -> gboolean {
            std::raise(SIGTERM);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_EQ(gtk_dialog_run(GTK_DIALOG(dialog)), GTK_RESPONSE_DELETE_EVENT);
    gtk_widget_destroy(dialog);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(System::isQuietExit());
}

// A menu waiting for its choice in a loop of its own, with an item under the pointer, closes
// without running that item, submenu and all.
TEST_F(TerminationSignalsTest, OpenMenusCloseWithoutAChoice) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    System::TerminationSignals signals([] { System::dismissOpenDialogs(); });
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* item = gtk_menu_item_new_with_label("chosen");
    GtkWidget* parent = gtk_menu_item_new_with_label("more");
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_menu_item_new_with_label("inner"));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(parent), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), parent);
    gtk_menu_attach_to_widget(GTK_MENU(menu), window, nullptr);
    int activated = 0;
    g_signal_connect_swapped(item, "activate", G_CALLBACK(+[](int* count) { ++*count; }), &activated);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_widget(GTK_MENU(menu), window, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), parent);
    gtk_widget_show_all(submenu);
    gtk_menu_popup_at_widget(GTK_MENU(submenu), parent, GDK_GRAVITY_NORTH_EAST, GDK_GRAVITY_NORTH_WEST, nullptr);
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), item);
    ASSERT_TRUE(gtk_widget_get_visible(menu));

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(menu, "deactivate", G_CALLBACK(g_main_loop_quit), loop);
    g_idle_add(
        [](gpointer) -> gboolean {
            std::raise(SIGTERM);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    // Ends the loop after five seconds should the menu stay open.
    struct Wait {
        GMainLoop* loop;
        bool timedOut = false;
    } wait{loop};
    const guint timeout = g_timeout_add(
        5000,
        [](gpointer data) -> gboolean {
            auto* waited = static_cast<Wait*>(data);
            waited->timedOut = true;
            g_main_loop_quit(waited->loop);
            return G_SOURCE_REMOVE;
        },
        &wait);
    g_main_loop_run(loop);
    if (!wait.timedOut) g_source_remove(timeout);
    g_main_loop_unref(loop);
    EXPECT_FALSE(wait.timedOut) << "the menu stayed open";
    EXPECT_FALSE(gtk_widget_get_visible(menu));
    EXPECT_FALSE(gtk_widget_get_visible(submenu));
    EXPECT_EQ(activated, 0);
    gtk_widget_destroy(menu);
    gtk_widget_destroy(window);
}

} // namespace
