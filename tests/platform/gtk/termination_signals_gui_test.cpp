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
    for (int signal : {SIGTERM, SIGINT}) {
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

} // namespace
