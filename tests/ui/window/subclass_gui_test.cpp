/*
 * Checks on a real GTK entry how a Subclass puts a handler in front of a widget's events and lets
 * go of it again. The fixture shows a window with a focused entry, builds key presses by hand and
 * looks up signal connections by the holder they carry as data. The tests cover filtering,
 * removal, the widget or the holder going first, and a change of widget. A test that destroys the
 * window must also null the pointer, or TearDown would destroy it again.
 */
#include "ui/window/subclass.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Window::Subclass;

// An entry in a window of its own, with the keyboard focus.
class SubclassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // gtk_init_check reports a missing display instead of ending the program. After a skip,
        // window is still null, which TearDown allows for.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        entry = gtk_entry_new();
        gtk_container_add(GTK_CONTAINER(window), entry);
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(entry);
        pump();
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
    }
    // Never blocks, and the limit of 200 rounds keeps a steady stream of events from holding the
    // test up.
    static void pump() {
        for (int i = 0; i < 200 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    }
    // A key press as the window system delivers it to the focused entry.
    void pressKey(guint keyval) const {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        // Freeing the event also drops a reference on its window, so the event needs one of its
        // own.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.keyval = keyval;
        event->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(entry, event);
        gdk_event_free(event);
    }
    // Handlers connected to the entry with this holder as their data.
    unsigned long handlersOf(const Subclass& subclass) const {
        // Only the data is compared. The result is a handler id, or 0 if there is none, not a
        // count.
        return g_signal_handler_find(entry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                     const_cast<Subclass*>(&subclass));
    }

    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
};

TEST_F(SubclassTest, TheHandlerSeesKeysFirstAndTrueKeepsThemFromTheWidget) {
    struct Case {
        bool handled;
        std::string text;
    };
    for (const Case& c : {Case{true, ""}, Case{false, "a"}}) {
        gtk_entry_set_text(GTK_ENTRY(entry), "");
        std::vector<guint> seen;
        // Declared inside the loop so that each round's holder is gone before the next one
        // registers.
        Subclass subclass;
        subclass.registerProc(entry, [&](Subclass& self, GtkWidget* widget, GdkEvent* event) {
            EXPECT_EQ(&self, &subclass);
            EXPECT_EQ(widget, entry);
            // Other event types arrive here too and are passed on to the widget.
            if (event->type != GDK_KEY_PRESS) return false;
            seen.push_back(event->key.keyval);
            return c.handled;
        });
        EXPECT_EQ(subclass.widget(), entry);
        pressKey(GDK_KEY_a);
        EXPECT_EQ(seen, std::vector<guint>{GDK_KEY_a}) << c.handled;
        EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(entry)), c.text) << c.handled;
    }
}

TEST_F(SubclassTest, RemovedTheHandlerSeesNothingMore) {
    int calls = 0;
    Subclass subclass;
    subclass.registerProc(entry, [&](Subclass&, GtkWidget*, GdkEvent*) {
        ++calls;
        return true;
    });
    subclass.removeProc();
    EXPECT_EQ(subclass.widget(), nullptr);
    EXPECT_EQ(handlersOf(subclass), 0u);
    pressKey(GDK_KEY_b);
    EXPECT_EQ(calls, 0);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "b");
    subclass.removeProc(); // nothing to remove
}

TEST_F(SubclassTest, AtDestroyTheConnectionGoesBeforeTheHandlerSeesItOnce) {
    int destroys = 0;
    Subclass subclass;
    subclass.registerProc(entry, [&](Subclass& self, GtkWidget* widget, GdkEvent* event) {
        if (event->type != GDK_DESTROY) return false;
        ++destroys;
        EXPECT_EQ(widget, entry);
        // The holder has already let go of the widget by now, so the handler may free it, as the
        // next test does.
        EXPECT_EQ(self.widget(), nullptr);
        EXPECT_EQ(handlersOf(self), 0u);
        return true;
    });
    gtk_widget_destroy(window);
    window = nullptr;
    EXPECT_EQ(destroys, 1);
}

TEST_F(SubclassTest, AHolderMayFreeItselfWhenItsWidgetGoes) {
    auto subclass = std::make_unique<Subclass>();
    int destroys = 0;
    subclass->registerProc(entry, [&](Subclass&, GtkWidget*, GdkEvent* event) {
        if (event->type == GDK_DESTROY) {
            ++destroys;
            // This frees the holder while its own handler is running, so nothing may use the
            // holder once the handler returns.
            subclass.reset();
        }
        return false;
    });
    gtk_widget_destroy(window);
    window = nullptr;
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(subclass, nullptr);
}

TEST_F(SubclassTest, AHolderDestroyedFirstIsNeverCalled) {
    int calls = 0;
    auto subclass = std::make_unique<Subclass>();
    subclass->registerProc(entry, [&](Subclass&, GtkWidget*, GdkEvent*) {
        ++calls;
        return true;
    });
    subclass.reset();
    // The entry calls into nothing that is gone (a freed holder shows under the address sanitizer).
    pressKey(GDK_KEY_c);
    gtk_widget_destroy(window);
    window = nullptr;
    EXPECT_EQ(calls, 0);
}

TEST_F(SubclassTest, ANewWidgetLetsTheOldOneGo) {
    GtkWidget* other = gtk_entry_new();
    // Takes ownership of the floating reference, as no container holds this entry. The pointer
    // stays valid after gtk_widget_destroy, until the unref at the end.
    g_object_ref_sink(other);
    int calls = 0;
    Subclass subclass;
    subclass.registerProc(entry, [&](Subclass&, GtkWidget*, GdkEvent*) { return false; });
    subclass.registerProc(other, [&](Subclass&, GtkWidget*, GdkEvent*) {
        ++calls;
        return false;
    });
    // handlersOf looks at the first entry, so this shows that registering on the other one dropped
    // the old connection.
    EXPECT_EQ(handlersOf(subclass), 0u);
    EXPECT_EQ(subclass.widget(), other);
    gtk_widget_destroy(other);
    // The single call is the destroy event, after which the holder has no widget.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(subclass.widget(), nullptr);
    g_object_unref(other);
}

TEST_F(SubclassTest, NoWidgetIsRefused) { EXPECT_ANY_THROW(Subclass().registerProc(nullptr, {})); }

} // namespace
