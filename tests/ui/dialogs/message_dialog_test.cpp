/*
 * Exercises the dialog helpers with a recording message box in place of the installed one, so each
 * request can be read back and a queued answer stands for the user's click. The stop-playback
 * handler is replaced by a counter. Direct calls reach the box at once, while posted errors go
 * from a worker thread through an event service and show when the test thread dispatches them. The
 * fixture swaps both the box and the handler in before each test and out again afterwards.
 */
#include "ui/dialogs/message_dialog.h"

#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "tests/captured_log.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

class MessageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The install call returns the box it replaces, which TearDown puts back so that later
        // tests don't meet this recorder.
        previous = System::MessageBox::install(box);
        System::setStopPlaybackHandler([this] { ++stops; });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is cleared before the fixture goes away.
        System::setStopPlaybackHandler({});
        System::MessageBox::install(previous);
    }

    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previous;
    int stops = 0;
};

TEST_F(MessageDialogTest, AWarningIsTrueOnlyForOk) {
    using Result = System::MessageBox::Result;
    // One answer is used per box, in order: the first call gets Ok, the second Cancel.
    box->answers = {Result::Ok, Result::Cancel};
    EXPECT_TRUE(Dialog::showWarning("消しますか？"));
    EXPECT_FALSE(Dialog::showWarning("消しますか？"));
    ASSERT_EQ(box->requests.size(), 2u);
    EXPECT_EQ(box->requests[0].text, "消しますか？");
    EXPECT_EQ(box->requests[0].caption, "Lumora Pelvan2");
    EXPECT_EQ(box->requests[0].buttons, System::MessageBox::Buttons::OkCancel);
    EXPECT_EQ(box->requests[0].icon, System::MessageBox::Icon::Warning);
    EXPECT_EQ(stops, 2) << "playback stops before each box";
}

TEST_F(MessageDialogTest, AnErrorIsFormattedOnceAndShownAsFormatted) {
    TestSupport::CapturedLog log;
    // The argument is itself "%s", so a second formatting pass would treat the finished text as a
    // format and spoil it.
    Dialog::showError("%d%% of %s", 50, "%s");
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "50% of %s");
    EXPECT_EQ(log.texts("ERROR"), (std::vector<std::string>{"show error dialog.\n50% of %s"}));
    // Cut at 1023 code points, never inside a character.
    Dialog::showError("%s", std::string(600, 'x') + std::string(600, 'y'));
    // The text is ASCII, so bytes equal code points: of 1200 characters, the 600 x and 423 y
    // remain.
    EXPECT_EQ(box->requests[1].text.size(), 1023u);
}

// An error posted from a worker thread reaches the main thread formatted once: one box and one
// ERROR line, the percent sign kept.
TEST_F(MessageDialogTest, AnErrorPostedFromAThreadIsShownOnceAsPosted) {
    // The inner block makes the event service end before the context it was given loses this
    // reference.
    GMainContext* context = g_main_context_new();
    {
        Event::EventService events(context);
        TestSupport::CapturedLog log;
        bool posted = false;
        std::thread worker([&] { posted = Dialog::postError("100%% %s", "sure"); });
        worker.join();
        EXPECT_TRUE(posted);
        EXPECT_TRUE(box->requests.empty()) << "nothing is shown on the posting thread";
        events.dispatchPending();
        ASSERT_EQ(box->requests.size(), 1u);
        EXPECT_EQ(box->requests[0].text, "100% sure");
        EXPECT_EQ(log.texts("ERROR"), (std::vector<std::string>{"show error dialog.\n100% sure"}));

        // Emptied so that requests[0] below is the exception's box.
        box->requests.clear();
        std::thread failing([] { Dialog::postException(std::runtime_error("worker failed")); });
        failing.join();
        events.dispatchPending();
        ASSERT_EQ(box->requests.size(), 1u);
        EXPECT_NE(box->requests[0].text.find("worker failed"), std::string::npos);
    }
    g_main_context_unref(context);
}

// With nobody to post to, the text still reaches the log as an ERROR line, and no box shows.
TEST_F(MessageDialogTest, APostWithoutTheEventServiceIsLogged) {
    TestSupport::CapturedLog log;
    // No event service exists in this test, so both posts return false.
    EXPECT_FALSE(Dialog::postError("100%% %s", "sure"));
    EXPECT_FALSE(Dialog::postException(std::runtime_error("lost")));
    EXPECT_TRUE(box->requests.empty());
    const auto errors = log.find("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].source, "Dialog::postError");
    EXPECT_EQ(errors[0].text, "show error dialog.\n100% sure");
    EXPECT_EQ(errors[1].source, "Dialog::postException");
    EXPECT_NE(errors[1].text.find("lost"), std::string::npos);
}

} // namespace
