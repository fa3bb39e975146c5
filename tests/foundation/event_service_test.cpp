/*
 * Checks the queue that carries commands from any thread to the main thread. The static post
 * functions queue a command while an EventService exists; dispatchPending or the GLib main loop
 * then runs it, calling the service's listeners and handlers or showing a box. The fixture makes
 * the listeners, the handlers and the message box write into one trace, so a test can compare the
 * exact order of effects. Other tests cover the missing service, failing listeners and loops
 * nested inside a box.
 */
#include "foundation/event_service.h"

#include "foundation/error_dialog.h"
#include "foundation/message_box.h"
#include "tests/captured_log.h"

#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using Event::EventCommand;
using Event::EventCommandType;
using Event::EventService;

// Records every box into the shared trace and answers at once.
class TraceBox : public System::MessageBox {
public:
    // Keeps a reference, so the vector must outlive the box.
    explicit TraceBox(std::vector<std::string>& trace) : trace_(trace) {}
    Result show(const Request& request) override {
        trace_.push_back("box[" + request.caption + "] " + request.text);
        // Runs after the box is recorded and before show returns, which lets a test act while the
        // box counts as open.
        if (onShow) onShow();
        return request.defaultResult;
    }
    std::function<void()> onShow;

private:
    std::vector<std::string>& trace_;
};

class EventServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = std::make_shared<TraceBox>(trace);
        previousBox = System::MessageBox::install(box);
        // Two listeners on the same list show that one command reaches both, in the order they
        // were added.
        service.renderListeners.add(
            [this](int kind, int value) { trace.push_back(fmt::format("render A {} {}", kind, value)); });
        service.renderListeners.add(
            [this](int kind, int value) { trace.push_back(fmt::format("render B {} {}", kind, value)); });
        service.audioLevelListeners.add(
            [this](int kind, int value) { trace.push_back(fmt::format("level {} {}", kind, value)); });
        service.cacheListeners.add([this] { trace.push_back("cache"); });
        service.clipboardImageHandler = [this](const System::ClipboardImage& image) {
            trace.push_back(fmt::format("image {}x{} {}", image.width, image.height, image.pixels.size()));
        };
        service.outputFileEndHandler = [this] { trace.push_back("output end"); };
    }
    // The installed box is shared by the whole program and writes into this fixture's trace, so it
    // must be replaced before the fixture goes.
    void TearDown() override { System::MessageBox::install(previousBox); }

    EventService service;
    std::vector<std::string> trace;
    std::shared_ptr<TraceBox> box;
    std::shared_ptr<System::MessageBox> previousBox;
};

// Takes the type as a plain number so that tests can also post values that name no command.
EventCommand command(int type, std::int64_t argument = 0) {
    EventCommand result;
    result.type = type;
    result.argument = argument;
    return result;
}

TEST_F(EventServiceTest, EachCommandRunsItsActionOnTheMainThread) {
    const std::string exceptionCaption = System::exceptionDialogCaption();
    auto error = std::make_exception_ptr(std::runtime_error("task failed"));
    // 24 bytes are four for each of the 3 * 2 = 6 pixels; the trace shows the byte count, so a
    // lost buffer would be noticed.
    auto image = std::make_shared<System::ClipboardImage>(System::ClipboardImage{3, 2, std::vector<std::uint8_t>(24)});
    struct Case {
        EventCommand command;
        std::vector<std::string> trace;
    };
    std::vector<Case> cases = {
        {command(0, 42), {"render A 1 42", "render B 1 42"}},
        {command(1, 7), {"level 1 7"}},
        {command(2), {"cache"}},
        {[&] {
             auto c = command(3);
             c.error = error;
             return c;
         }(),
         {"box[" + exceptionCaption + "] task failed"}},
        {[&] {
             auto c = command(4);
             c.error = error;
             return c;
         }(),
         {"box[" + exceptionCaption + "] task failed"}},
        {[&] {
             auto c = command(5);
             // The percent sign must come out unchanged: the text is shown as it is, not used as a
             // format string.
             c.text = "disk %s full";
             return c;
         }(),
         {"box[Lumora Pelvan2] disk %s full"}},
        {[&] {
             auto c = command(6);
             c.image = image;
             return c;
         }(),
         {"image 3x2 24"}},
        {command(7), {"output end"}},
    };
    for (const auto& c : cases) {
        trace.clear();
        ASSERT_TRUE(EventService::post(c.command));
        // Runs the queued command before it returns, so the trace is complete on the next line
        // without a main loop.
        service.dispatchPending();
        EXPECT_EQ(trace, c.trace) << "command " << c.command.type;
    }
}

TEST_F(EventServiceTest, BoxCommandsLogTheirLines) {
    TestSupport::CapturedLog log;
    EventService::postException(EventCommandType::ShowException, std::make_exception_ptr(std::runtime_error("bad")));
    EventService::postError("posted text");
    service.dispatchPending();
    // The lines carry the dialog's name as their source, which shows that a command taken by the
    // service is logged when its box is shown, not when it is posted.
    auto exceptionLines = log.find("ERROR", "Dialog::showException");
    ASSERT_EQ(exceptionLines.size(), 1u);
    EXPECT_EQ(exceptionLines[0].text, "show exception dialog.\nbad");
    auto errorLines = log.find("ERROR", "Dialog::showError");
    ASSERT_EQ(errorLines.size(), 1u);
    EXPECT_EQ(errorLines[0].text, "show error dialog.\nposted text");
}

// Code of any layer posts its errors here; with nobody to take them (no service, or one already
// gone at the program's end) each is an ERROR line of the poster's place, never lost.
TEST(EventServicePost, AnErrorNobodyTakesIsLogged) {
    // This test does without the fixture, so no service exists and both posts must answer false.
    TestSupport::CapturedLog log;
    EXPECT_FALSE(EventService::postError("lost text"));
    EXPECT_FALSE(EventService::postError("placed text", "Edit::Somewhere"));
    const auto errors = log.find("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    // Without a place argument the posting function itself is named as the source.
    EXPECT_EQ(errors[0].source, "Event::EventService::postError");
    EXPECT_EQ(errors[0].text, "show error dialog.\nlost text");
    EXPECT_EQ(errors[1].source, "Edit::Somewhere");
    EXPECT_EQ(errors[1].text, "show error dialog.\nplaced text");
}

TEST_F(EventServiceTest, UnknownCommandLogsAWarningAndChangesNothing) {
    TestSupport::CapturedLog log;
    // One below and two above the types 0 to 7 that have an action. Each must give its own
    // warning, hence three lines.
    for (int type : {8, 9, -1}) EventService::post(command(type, 1));
    service.dispatchPending();
    EXPECT_TRUE(trace.empty());
    auto warnings = log.find("WARN", "Event::EventService::processEventCommandMessage");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].text, "unknown EventCommandType.");
}

TEST_F(EventServiceTest, ImageCommandWithoutClipboardIsLoggedAndDropped) {
    // Calling an empty std::function would throw std::bad_function_call; the service has to notice
    // the missing handler and log a warning instead.
    service.clipboardImageHandler = nullptr;
    TestSupport::CapturedLog log;
    EventService::postImage(std::make_shared<System::ClipboardImage>());
    service.dispatchPending();
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(log.find("WARN", "Event::EventService::processEventCommandMessage").size(), 1u);
}

TEST_F(EventServiceTest, CommandsOfTwoThreadsRunInPostingOrderThroughTheMainLoop) {
    constexpr int perThread = 500;
    std::vector<int> fromFirst, fromSecond;
    // Assigning an empty list removes the fixture's listeners, so only the ones below receive the
    // values.
    service.renderListeners = {};
    // Both vectors are filled by listeners on the thread that iterates the main context, here the
    // test's own, so they need no lock although two threads post.
    service.renderListeners.add([&](int, int value) { fromFirst.push_back(value); });
    service.audioLevelListeners = {};
    service.audioLevelListeners.add([&](int, int value) { fromSecond.push_back(value); });
    std::thread first([] {
        for (int i = 0; i < perThread; ++i) EventService::post(EventCommandType::RenderNotify, i);
    });
    std::thread second([] {
        for (int i = 0; i < perThread; ++i) EventService::post(EventCommandType::AudioLevelNotify, i);
    });
    while (fromFirst.size() + fromSecond.size() < 2 * perThread) g_main_context_iteration(nullptr, TRUE);
    // The loop above ended once 2 * 500 = 1000 values had arrived, so both threads have posted
    // everything and the joins are short.
    first.join();
    second.join();
    std::vector<int> expected(perThread);
    for (int i = 0; i < perThread; ++i) expected[i] = i;
    // Order is promised within each thread. How the two streams mix depends on scheduling and is
    // not compared.
    EXPECT_EQ(fromFirst, expected);
    EXPECT_EQ(fromSecond, expected);
}

TEST_F(EventServiceTest, ReraisedWorkerErrorNoLongerEndsTheLoop) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Added after the fixture's cache listener, so "cache" is in the trace before the loop quits.
    service.cacheListeners.add([loop] { g_main_loop_quit(loop); });
    EventService::postException(EventCommandType::WorkerException, std::make_exception_ptr(std::runtime_error("lost")));
    // Queued behind the error and the only thing that ends the loop: if run returns, the loop has
    // outlived the error.
    EventService::post(EventCommandType::CacheReady);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(trace, (std::vector<std::string>{"box[" + System::exceptionDialogCaption() + "] lost", "cache"}));
}

TEST_F(EventServiceTest, CommandsRunInsideANestedLoopOfAModalBox) {
    // The box runs its own loop, as a modal dialog does, until the command posted behind it ran.
    box->onShow = [this] {
        // A null context means the default one, the same that the outer loop serves, so the nested
        // loop can take the next command while the first is still inside show.
        GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
        service.cacheListeners.add([nested] { g_main_loop_quit(nested); });
        g_main_loop_run(nested);
        g_main_loop_unref(nested);
    };
    EventService::postError("modal");
    // Must be queued before the outer loop runs, since the nested loop ends only when this command
    // arrives.
    EventService::post(EventCommandType::CacheReady);
    while (trace.size() < 2) g_main_context_iteration(nullptr, TRUE);
    // A later box would otherwise start another nested loop and wait for a cache command nobody
    // posts.
    box->onShow = nullptr;
    EXPECT_EQ(trace, (std::vector<std::string>{"box[Lumora Pelvan2] modal", "cache"}));
}

TEST_F(EventServiceTest, FailingListenerIsReportedAndLaterCommandsStillRun) {
    service.sectionListeners.add({}); // an entry without a callback
    service.cacheListeners.add([] { throw std::runtime_error("listener failed"); });
    // Raising a list directly passes the exception on to the caller. Only commands that come
    // through the queue have their errors turned into a box, as the rest of the test shows.
    EXPECT_THROW(service.sectionListeners.raise(1), std::bad_function_call);
    EventService::post(EventCommandType::CacheReady);
    EventService::post(EventCommandType::OutputFileEnd);
    service.dispatchPending();
    // The fixture's listener writes "cache" before the added one throws; the box follows, and the
    // next command still runs.
    EXPECT_EQ(trace, (std::vector<std::string>{"cache", "box[" + System::exceptionDialogCaption() + "] listener failed",
                                               "output end"}));
}

TEST(EventServiceLifetime, PostingWithoutAServiceQueuesNothing) {
    EXPECT_FALSE(EventService::post(EventCommandType::CacheReady));
    {
        EventService service;
        // The service is destroyed with this command still waiting; after that, posting must be
        // refused again.
        EXPECT_TRUE(EventService::post(EventCommandType::CacheReady));
    }
    EXPECT_FALSE(EventService::postError("nobody"));
}

TEST(EventServiceLists, ListenersRunInTheOrderAdded) {
    EventService service;
    std::string order;
    auto object = std::shared_ptr<Edit::Object>();
    // Writes "a" for a null handle and "x" otherwise, so the expected text also shows that the
    // null handle reaches the listener as null.
    service.objectListeners.add([&](const EventService::ObjectHandle& changed) { order += changed ? "x" : "a"; });
    service.objectListeners.add([&](const EventService::ObjectHandle&) { order += "b"; });
    service.playingListeners.add([&](bool playing) { order += playing ? "P" : "S"; });
    service.objectListeners.raise(object);
    service.playingListeners.raise(true);
    EXPECT_EQ(order, "abP");
}

} // namespace
