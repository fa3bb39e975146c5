/*
 * Runs the window service inside the test process on a real display, with events fed in from the
 * test itself. The fixture acquires the setting, mouse and window services in that order and gives
 * them back in reverse. Close requests are queued as GDK events and take effect once the main loop
 * is pumped. Message boxes block in show(), so a timer set beforehand finds the open box, notes
 * its looks and answers it from inside that wait.
 */
#include "ui/window/window_service.h"

#include "ui/window/window_mouse_service.h"

#include "foundation/setting_service.h"
#include "platform/gtk/gtk_message_box.h"
#include "tests/foundation/data_folder.h"
#include "tests/foundation/language_scope.h"
#include "tests/ui/window/event_fd.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The window service inside the test process, on the test display, with its settings in a
// temporary data folder.
class WindowServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns before anything is acquired, so service stays null.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        service = &Window::WindowService::acquire();
        pump();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp skipped; a null service means there is
        // nothing to release.
        if (!service) return;
        // Reverse order of SetUp. The data folder is a member, so it outlives all three services.
        Window::WindowService::release();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
    }
    static void pump() {
        // Never blocks, and stops after 200 rounds so that a source which is always ready cannot
        // hang a test.
        for (int i = 0; i < 200 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    }
    // A close request as the window frame sends it.
    void sendCloseRequest() const {
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        // gdk_event_free drops the event's reference to its window, so the event needs one of its
        // own.
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(service->window()))));
        event->any.send_event = TRUE;
        gdk_event_put(event);
        // gdk_event_put queued a copy, so this one is still ours to free.
        gdk_event_free(event);
        pump();
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    Window::WindowService* service = nullptr;
};

using TestSupport::EventFd;

TEST_F(WindowServiceTest, TheWindowHasItsTitleMenuBarAndLayout) {
    EXPECT_STREQ(gtk_window_get_title(service->window()), "Lumora Pelvan2");
    EXPECT_TRUE(GTK_IS_MENU_BAR(service->menuBar()));
    EXPECT_TRUE(GTK_IS_DRAWING_AREA(service->drawingArea()));
    EXPECT_EQ(service->config().w, 1280);
    EXPECT_EQ(service->config().h, 720);
    // The layout follows the drawing area: LW = width + S - 2, LH = height + S - F.
    GtkAllocation area;
    gtk_widget_get_allocation(service->drawingArea(), &area);
    // With the numbers put in, the layout is 3 wider and 19 lower than the area: 1280 x 700 gives
    // 1283 x 681.
    EXPECT_EQ(service->layoutWidth(), area.width + 5 - 2);
    EXPECT_EQ(service->layoutHeight(), area.height + 5 - 24);
    EXPECT_EQ(service->renderTarget().width(), area.width);
}

TEST_F(WindowServiceTest, ALockedWindowIgnoresTheCloseRequestUntilUnlocked) {
    std::vector<GdkEventType> filtered;
    service->setInputEnabled(false, [&](GdkEvent* event) {
        filtered.push_back(event->type);
        return true;
    });
    EXPECT_FALSE(gtk_widget_get_sensitive(service->menuBar()));
    sendCloseRequest();
    service->requestClose();
    pump();
    EXPECT_FALSE(service->windowDestroyed());
    // Two attempts to close, one entry: the filter did not see both, yet neither closed the
    // window.
    EXPECT_EQ(filtered, std::vector<GdkEventType>{GDK_DELETE});

    service->setInputEnabled(true);
    EXPECT_TRUE(gtk_widget_get_sensitive(service->menuBar()));
    sendCloseRequest();
    EXPECT_TRUE(service->windowDestroyed());
    // Still the one entry from before: after unlocking, the close request went through without
    // asking the old filter.
    EXPECT_EQ(filtered.size(), 1u);
}

TEST_F(WindowServiceTest, TheCloseConfirmationDecides) {
    int asked = 0;
    bool answer = false;
    // Captures by reference, so changing answer below changes the next reply without setting a new
    // handler.
    service->setCloseConfirmation([&] {
        ++asked;
        return answer;
    });
    sendCloseRequest();
    EXPECT_FALSE(service->windowDestroyed());
    answer = true;
    sendCloseRequest();
    EXPECT_TRUE(service->windowDestroyed());
    // One question for each close request, the refused one and the accepted one.
    EXPECT_EQ(asked, 2);
    // With the window gone the loop has nothing to run.
    service->processMessage();
}

TEST_F(WindowServiceTest, TheLoopServesHandlesAndEndsWithTheWindow) {
    EventFd event;
    int calls = 0;
    service->handles().registerHandle(event.fd, [&] {
        ++calls;
        // Removes its own handle (the descriptor stays readable) and ends the program.
        service->handles().unregisterHandle(event.fd);
        service->endProgram();
    });
    // Signalled before the loop starts, so the handle is ready as soon as the loop looks at it.
    // The handler's endProgram() is what lets processMessage() return.
    event.signal();
    service->processMessage();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(service->handles().empty());
    EXPECT_TRUE(service->windowDestroyed());
}

TEST_F(WindowServiceTest, AnErrorInsideTheLoopLeavesIt) {
    EventFd event;
    service->handles().registerHandle(event.fd, [&] {
        // Has to come before the throw, as nothing after it runs. The handler refers to event, a
        // local of this test, and must not stay registered beyond it.
        service->handles().unregisterHandle(event.fd);
        throw std::runtime_error("handle failed");
    });
    event.signal();
    EXPECT_THROW(
        {
            try {
                service->processMessage();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "handle failed");
                // Thrown on so that EXPECT_THROW can check the type; the inner catch is only there
                // for the text.
                throw;
            }
        },
        std::runtime_error);
    // Leaving the loop by an error is not a close: the window is still there for TearDown to
    // release.
    EXPECT_FALSE(service->windowDestroyed());
}

TEST_F(WindowServiceTest, TheFooterShowsBusyTextsAndTheWaitCursor) {
    service->setFooterProgress("Initializing...", nullptr, 0);
    pump();
    EXPECT_EQ(service->footer().busyText(), "Initializing...");
    GdkWindow* area = gtk_widget_get_window(service->drawingArea());
    EXPECT_NE(gdk_window_get_cursor(area), nullptr);
    service->setFooterProgress("", nullptr, 0);
    EXPECT_FALSE(service->footer().busy());
    // Null means the area has no cursor of its own and shows its parent's again, so the wait
    // cursor was taken off and not replaced.
    EXPECT_EQ(gdk_window_get_cursor(area), nullptr);
}

// What a box looked like while it was open, and how the test answered it.
struct OpenBox {
    // Buttons are numbered by position from 0, so the default presses the first one.
    gint response = 0;
    bool seen = false;
    GtkWindow* parent = nullptr;
    bool modal = false;
    std::string title;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    std::vector<std::string> buttons; // the labels, in response order
};

// Timer callback for an OpenBox, run by the main loop while show() waits. It repeats until a box
// is found, and removes itself after answering. The OpenBox must stay alive as long as the timer
// is set.
gboolean answerOpenBox(gpointer data) {
    auto* box = static_cast<OpenBox*>(data);
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        // The list also holds the main window and any hidden toplevels; only a message dialog on
        // screen counts.
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        GtkWindow* dialog = GTK_WINDOW(item->data);
        box->seen = true;
        box->parent = gtk_window_get_transient_for(dialog);
        box->modal = gtk_window_get_modal(dialog);
        box->title = gtk_window_get_title(dialog);
        g_object_get(dialog, "message-type", &box->type, nullptr);
        // Asks for responses 0, 1, 2 and so on until one has no button. A yes-no-cancel box gives
        // three labels and stops at 3.
        for (gint response = 0; GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
             ++response)
            box->buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
        // Comes last, since the answer ends show() and the dialog may not be read after that.
        gtk_dialog_response(GTK_DIALOG(dialog), box->response);
    }
    // Frees only the list; the windows in it are not ours.
    g_list_free(toplevels);
    return box->seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST_F(WindowServiceTest, MessageBoxesBelongToTheMainWindowWhileItExists) {
    using Box = System::MessageBox;
    struct Case {
        const char* name;
        bool owned;
        Box::Buttons buttons;
        Box::Icon icon;
        gint response; // the button's position, or a dismissal
        Box::Result result;
        GtkMessageType type;
    };
    // Positions against answers: in yes-no-cancel, 2 is Cancel. Closing by the frame sends a
    // negative response that no button has, and a box without Cancel then answers No.
    const Case cases[] = {
        {"owned error box", true, Box::Buttons::Ok, Box::Icon::Error, 0, Box::Result::Ok, GTK_MESSAGE_ERROR},
        {"second of ok-cancel", true, Box::Buttons::OkCancel, Box::Icon::Question, 1, Box::Result::Cancel,
         GTK_MESSAGE_QUESTION},
        {"third of yes-no-cancel", false, Box::Buttons::YesNoCancel, Box::Icon::Warning, 2, Box::Result::Cancel,
         GTK_MESSAGE_WARNING},
        {"yes-no closed by the frame", false, Box::Buttons::YesNo, Box::Icon::Information, GTK_RESPONSE_DELETE_EVENT,
         Box::Result::No, GTK_MESSAGE_INFO},
    };
    for (const auto& c : cases) {
        // The box gets its parent through this callback; null gives a box without one.
        System::GtkMessageBox messageBox([&] { return c.owned ? service->window() : nullptr; });
        OpenBox open;
        open.response = c.response;
        // Set before show(), which does not return until something answers the box.
        g_timeout_add(20, answerOpenBox, &open);
        Box::Request request;
        // Text with percent signs must appear as it is. GTK's message dialogs take a printf
        // format, and using this text as one would read arguments that were never passed.
        request.text = "%s %d 100%";
        request.caption = "Lumora Pelvan2";
        request.icon = c.icon;
        request.buttons = c.buttons;
        EXPECT_EQ(messageBox.show(request), c.result) << c.name;
        // Stops the test here, because the checks below compare fields that only answerOpenBox
        // fills.
        ASSERT_TRUE(open.seen) << c.name;
        EXPECT_EQ(open.parent, c.owned ? service->window() : nullptr) << c.name;
        EXPECT_TRUE(open.modal) << c.name; // owned or not, the box holds the whole program
        EXPECT_EQ(open.title, "Lumora Pelvan2") << c.name;
        EXPECT_EQ(open.type, c.type) << c.name;
    }
}

// The buttons speak the user's language, as the system's own boxes would.
TEST_F(WindowServiceTest, MessageBoxButtonsAreTranslated) {
    using Box = System::MessageBox;
    // Opens a box, lets the timer press its first button and returns the labels seen. The answer
    // itself does not matter here.
    const auto buttonsOf = [&](Box::Buttons buttons) {
        System::GtkMessageBox messageBox([&] { return service->window(); });
        OpenBox open;
        g_timeout_add(20, answerOpenBox, &open);
        Box::Request request;
        request.text = "?";
        request.buttons = buttons;
        messageBox.show(request);
        return open.buttons;
    };
    EXPECT_EQ(buttonsOf(Box::Buttons::YesNoCancel), (std::vector<std::string>{"はい", "いいえ", "キャンセル"}));
    // The keys are the Japanese labels, which were shown unchanged above while no table was in
    // place.
    TestSupport::LanguageScope language(*data, "[Dialog]\r\nはい=Yes\r\nいいえ=No\r\nキャンセル=Cancel\r\n");
    EXPECT_EQ(buttonsOf(Box::Buttons::YesNoCancel), (std::vector<std::string>{"Yes", "No", "Cancel"}));
    // OK has no entry in the table and keeps its label.
    EXPECT_EQ(buttonsOf(Box::Buttons::OkCancel), (std::vector<std::string>{"OK", "Cancel"}));
}

} // namespace

// The asker takes its question back while the box is open: the box closes with the dismiss answer
// and no box is left on screen; a question taken back before it was shown never opens.
TEST_F(WindowServiceTest, AWithdrawnQuestionClosesItsBox) {
    using Box = System::MessageBox;
    System::GtkMessageBox messageBox([&] { return service->window(); });
    Box::Request request;
    request.text = "?";
    request.buttons = Box::Buttons::OkCancel;
    request.withdrawal = std::make_shared<Box::Withdrawal>();
    struct Seen {
        std::shared_ptr<Box::Withdrawal> withdrawal;
        bool open = false;
    } seen{request.withdrawal};
    const auto openBoxes = [] {
        int count = 0;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            count += GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data));
        g_list_free(toplevels);
        return count;
    };
    // Polls every 20 ms from inside the box's own wait, and withdraws the question once a box
    // exists.
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* seen = static_cast<Seen*>(data);
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next)
                seen->open = seen->open || GTK_IS_MESSAGE_DIALOG(item->data);
            g_list_free(toplevels);
            if (!seen->open) return G_SOURCE_CONTINUE;
            seen->withdrawal->withdraw();
            return G_SOURCE_REMOVE;
        },
        &seen);
    // Were the box deaf to the withdrawal, this answer (its OK) ends the test instead of a hang.
    OpenBox late;
    const guint lateAnswer = g_timeout_add(5000, answerOpenBox, &late);
    // Cancel can only come from the withdrawal: the late timer would press button 0, which is OK.
    EXPECT_EQ(messageBox.show(request), Box::Result::Cancel);
    EXPECT_TRUE(seen.open);
    EXPECT_FALSE(late.seen);
    // A timer that fired has removed itself, and its id may not be removed twice. One still
    // pending must go, as it points to a local.
    if (!late.seen) g_source_remove(lateAnswer);
    EXPECT_EQ(openBoxes(), 0);

    // Guards the second show() in the same way, in case it opens a box after all.
    const guint secondAnswer = g_timeout_add(5000, answerOpenBox, &late);
    EXPECT_EQ(messageBox.show(request), Box::Result::Cancel); // withdrawn already
    EXPECT_FALSE(late.seen);
    if (!late.seen) g_source_remove(secondAnswer);
}
