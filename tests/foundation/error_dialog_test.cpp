/*
 * Checks what the error and exception dialogs do with and without a quiet exit. The fixture
 * installs a message box that records its requests and a handler that counts playback stops, then
 * one table runs both dialogs in either mode.
 */
#include "foundation/error_dialog.h"

#include "foundation/message_box.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ErrorDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = System::MessageBox::install(box);
        System::setStopPlaybackHandler([this] { ++stops; });
    }
    // These settings outlive the test object. The handler captures this fixture, so leaving it
    // installed would let a later dialog call into a destroyed object.
    void TearDown() override {
        System::setQuietExit(false);
        System::setStopPlaybackHandler({});
        System::MessageBox::install(previous);
    }

    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previous;
    int stops = 0;
};

// Once the program has been told to end, nobody is left to close a box: both dialogs only log.
TEST_F(ErrorDialogTest, AQuietExitOnlyLogs) {
    struct Case {
        bool quiet;
        std::size_t boxes;
    };
    // Normally the two dialogs give two boxes and two stops; quiet gives none. The ERROR lines are
    // the same in both modes.
    for (const Case c : {Case{false, 2}, Case{true, 0}}) {
        box->requests.clear();
        stops = 0;
        TestSupport::CapturedLog log;
        System::setQuietExit(c.quiet);
        EXPECT_EQ(System::isQuietExit(), c.quiet);
        System::showErrorDialog("disk full");
        System::showExceptionDialog("boom");
        EXPECT_EQ(box->requests.size(), c.boxes) << c.quiet;
        EXPECT_EQ(stops, static_cast<int>(c.boxes)) << c.quiet;
        EXPECT_EQ(log.texts("ERROR"),
                  (std::vector<std::string>{"show error dialog.\ndisk full", "show exception dialog.\nboom"}))
            << c.quiet;
    }
}

} // namespace
