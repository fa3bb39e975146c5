// The log panel without a window: which lines its view takes from the log's store, its scroll
// range, the wheel and the right-button drag through the mouse service, the 200 ms check that
// pauses while a scene plays, the copy text and the timer that runs only while the view shows.
#include "ui/dialogs/log_component.h"

#include "foundation/logger.h"
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/handle_table.h"
#include "ui/window/window_mouse_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Window::InputKind;

class Host : public Window::PanelHost {
public:
    int layoutWidth() const override { return 1000; }
    int layoutHeight() const override { return 600; }
    int separatorSize() const override { return 5; }
    void addPanel(Window::WindowClient&) override {}
    void removePanel(Window::WindowClient&) override {}
};

TEST(NormalizeLambdaNames, CompilerMadeLambdaNamesBecomeShort) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"in <lambda_1a2b>::operator ()", "in <lambda>"},
        {"<lambda_1a2b>::operator ()(void) const", "<lambda>(void) const"},
        // As few characters as possible between "<lambda" and ">::operator ()".
        {"<lambda_1>::operator () and <lambda_2>::operator ()", "<lambda> and <lambda>"},
        {"Edit::Scene::load()::{lambda(int)#1}::operator()(int) const", "Edit::Scene::load()::<lambda>(int) const"},
        {"{lambda(std::function<void ()>, int)#12}::operator()", "<lambda>"},
        {"f()::{lambda()#1}::operator()() const::{lambda(int)#2}", "f()::<lambda>() const::<lambda>"},
        {"a bare {lambda()#3} stays short too", "a bare <lambda> stays short too"},
        // Neither form: unchanged.
        {"<lambda_1a2b> without its operator", "<lambda_1a2b> without its operator"},
        {"{lambda(int)} without a number", "{lambda(int)} without a number"},
        {"日本語の行", "日本語の行"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Component::normalizeLambdaNames(c.text), c.expected) << c.text;
    EXPECT_EQ(Component::normalizeLambdaNames("bad \xff byte"), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(Component::normalizeLambdaNames("<lambda_1\n>::operator ()"), "<lambda_1\n>::operator ()")
        << "a name never spans a line break";
}

// A script's log line can be long: an opening that never closes costs the line's length, never the
// stack.
TEST(NormalizeLambdaNames, ALongLineWithOpeningsThatNeverCloseStaysAsItIs) {
    const std::string tail(60000, 'x');
    for (const std::string& line :
         {"<lambda" + tail, "{lambda(" + tail, "{lambda()#" + tail, "<lambda_1" + tail + ">::operator ()"}) {
        const std::string expected = line.ends_with("()") ? "<lambda>" : line;
        EXPECT_EQ(Component::normalizeLambdaNames(line), expected);
    }
    std::string openings;
    for (int i = 0; i < 20000; ++i) openings += "{lambda(<lambda";
    EXPECT_EQ(Component::normalizeLambdaNames(openings + "(1)#2}"), "<lambda>");
}

class LogPanel : public ::testing::Test {
protected:
    void SetUp() override {
        Setting::SettingService::acquire();
        logger = &Logger::acquire();
        Window::WindowMouseService::acquire();
        panel = std::make_unique<Component::LogComponent>(host, handles, *logger, [this] { return playing; });
    }
    void TearDown() override {
        panel.reset();
        Window::WindowMouseService::release();
        Logger::release();
        Setting::SettingService::release();
    }
    static bool send(InputKind kind, int x, int y, int delta = 0) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        message.wheelDelta = delta;
        return Window::WindowMouseService::get().dispatchMessage(message);
    }
    void log(const std::string& text) { logger->write(System::Log::INFO, "test", text); }
    // Numbered on from the lines logged before.
    void logLines(int count) {
        for (int i = 0; i < count; ++i) log("line " + std::to_string(numbered++));
    }
    void show() { panel->setVisible(true); }
    Component::LogViewControl& view() const { return *panel->view; }
    std::pair<int, int> range() const { return {panel->scrollBar->minimum, panel->scrollBar->maximum}; }
    std::pair<int, int> barPart() const { return {panel->scrollBar->first, panel->scrollBar->last}; }
    // The stored lines' texts that the view copies, newest first.
    std::vector<std::string> shownTexts() const {
        view().copyVisibleLines();
        std::vector<std::string> texts;
        for (const auto& [type, text] : view().lines) texts.push_back(text.substr(text.rfind(' ') + 1));
        return texts;
    }
    // Runs the default main context (the handle table's) until the condition holds; false after 5 s.
    template <typename Condition>
    static bool pumpUntil(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return true;
    }

    TestSupport::DataFolder data;
    Host host;
    Window::HandleTable handles;
    Logger* logger = nullptr;
    bool playing = false;
    int numbered = 0;
    std::unique_ptr<Component::LogComponent> panel;
};

TEST_F(LogPanel, AnEmptyStoreShowsNothingWithTheRangeMinusOneToZero) {
    show();
    ASSERT_GT(view().controlRect.height, 0);
    view().checkLogChange();
    EXPECT_TRUE(shownTexts().empty());
    EXPECT_EQ(view().total, 0);
    EXPECT_EQ(range(), std::make_pair(-1, 0));
}

// The range spans the stored lines, and after a change the newest line sits at the bottom.
TEST_F(LogPanel, AfterAChangeTheRangeSpansTheLinesAndTheNewestIsAtTheBottom) {
    show();
    const int fit = view().visibleLines;
    ASSERT_GT(fit, 3);
    struct Case {
        int lines;
        std::pair<int, int> range;
        int first;
    };
    const Case cases[] = {{1, {0, 0}, 1 - fit}, {3, {0, 2}, 3 - fit}, {fit + 20, {0, fit + 19}, 20}};
    int logged = 0;
    for (const auto& c : cases) {
        logLines(c.lines - logged);
        logged = c.lines;
        view().checkLogChange();
        EXPECT_EQ(view().total, c.lines);
        EXPECT_EQ(range(), c.range) << c.lines;
        EXPECT_EQ(view().first, c.first) << c.lines;
        const auto shown = shownTexts();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), std::to_string(c.lines - 1)) << "the newest line is copied first";
        EXPECT_EQ(static_cast<int>(shown.size()), std::min(c.lines, fit));
    }
    EXPECT_EQ(barPart(), std::make_pair(20, 20 + fit - 1));
}

// The wheel moves three lines a notch towards the oldest; the next change of the log brings the
// view back to the newest line.
TEST_F(LogPanel, ScrolledUpByTheWheelTheNextLineReturnsToTheNewest) {
    show();
    const int fit = view().visibleLines;
    logLines(fit + 20);
    view().checkLogChange();
    const int newest = view().first;
    const auto& r = panel->clientRect;
    send(InputKind::MouseMove, r.x + 50, r.y + r.height / 2);
    send(InputKind::Wheel, r.x + 50, r.y + r.height / 2, 120);
    EXPECT_EQ(view().first, newest - 3);
    send(InputKind::Wheel, r.x + 50, r.y + r.height / 2, 120);
    EXPECT_EQ(view().first, newest - 6);
    EXPECT_EQ(shownTexts().front(), std::to_string(fit + 20 - 1 - 6));
    send(InputKind::Wheel, r.x + 50, r.y + r.height / 2, -120);
    EXPECT_EQ(view().first, newest - 3);

    view().checkLogChange();
    EXPECT_EQ(view().first, newest - 3) << "an unchanged log leaves the position";
    log("newer");
    view().checkLogChange();
    EXPECT_EQ(view().first, newest + 1);
    EXPECT_EQ(shownTexts().front(), "newer");
}

// A right-button drag moves a line for every line height the pointer went, from where the bar
// was at the press, and never past the oldest or the newest line.
TEST_F(LogPanel, ARightButtonDragFollowsThePointerByWholeLines) {
    show();
    const int fit = view().visibleLines;
    logLines(fit + 20);
    view().checkLogChange();
    const int h = view().lineHeight();
    const auto& r = panel->clientRect;
    const int x = r.x + 50;
    const int y = r.y + r.height / 2;
    send(InputKind::MouseMove, x, y);
    send(InputKind::RightDown, x, y);
    EXPECT_TRUE(panel->pressed);
    send(InputKind::MouseMove, x, y + 2 * h);
    EXPECT_EQ(view().first, 18);
    send(InputKind::MouseMove, x, y + 3 * h - 1);
    EXPECT_EQ(view().first, 18) << "a part of a line moves nothing";
    send(InputKind::MouseMove, x, y - 5 * h);
    EXPECT_EQ(view().first, 20) << "not past the newest";
    send(InputKind::MouseMove, x, y + 40 * h);
    EXPECT_EQ(view().first, 0) << "not past the oldest";
    EXPECT_EQ(barPart().first, 0);
    send(InputKind::RightUp, x, y + 40 * h);
}

// Fewer lines than fit: a drag keeps them where the newest is at the bottom.
TEST_F(LogPanel, WithFewLinesADragKeepsThemInView) {
    show();
    logLines(2);
    view().checkLogChange();
    const int h = view().lineHeight();
    const auto& r = panel->clientRect;
    send(InputKind::MouseMove, r.x + 50, r.y + 40);
    send(InputKind::RightDown, r.x + 50, r.y + 40);
    send(InputKind::MouseMove, r.x + 50, r.y + 40 + 50 * h);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"1", "0"}));
    send(InputKind::RightUp, r.x + 50, r.y + 40 + 50 * h);
}

// Lines that arrive while a scene plays leave the view still; the first check after the stop,
// run by the timer through the handle table, jumps to the newest line.
TEST_F(LogPanel, LinesArrivingWhilePlayingWaitForTheStop) {
    show();
    logLines(2);
    view().checkLogChange();
    ASSERT_EQ(view().total, 2);
    playing = true;
    logLines(5);
    view().checkLogChange();
    EXPECT_EQ(view().total, 2);
    EXPECT_EQ(view().first, 2 - view().visibleLines);
    // Several periods of the timer pass without a change.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(view().total, 2);

    playing = false;
    ASSERT_TRUE(pumpUntil([&] { return view().total == 7; })) << "the timer's check caught up";
    EXPECT_EQ(view().first, 7 - view().visibleLines);
    EXPECT_EQ(range(), std::make_pair(0, 6));
}

TEST_F(LogPanel, TheCopyHoldsTheNewestLineFirstEachEndedByCrLf) {
    log("A");
    log("B");
    log("C");
    log("at <lambda_1a2b>::operator () and f()::{lambda(int)#1}::operator()(int) const");
    const std::string copied = Component::logCopyText(*logger);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < copied.size();) {
        const auto end = copied.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(copied.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 4u) << copied;
    const auto endsWith = [](const std::string& text, const std::string& tail) { return text.ends_with(tail); };
    EXPECT_TRUE(endsWith(lines[0], "at <lambda> and f()::<lambda>(int) const")) << lines[0];
    EXPECT_TRUE(endsWith(lines[1], "[INFO] [test] C")) << lines[1];
    EXPECT_TRUE(endsWith(lines[2], "[INFO] [test] B")) << lines[2];
    EXPECT_TRUE(endsWith(lines[3], "[INFO] [test] A")) << lines[3];
}

// Clearing empties the view at once and keeps the change count, so the bar keeps its range
// until the next line.
TEST_F(LogPanel, ClearEmptiesTheViewAndKeepsTheRangeUntilTheNextLine) {
    show();
    logLines(4);
    view().checkLogChange();
    const std::uint32_t count = logger->changeCount();
    panel->clearLog();
    EXPECT_EQ(logger->changeCount(), count);
    EXPECT_TRUE(shownTexts().empty());
    view().checkLogChange();
    EXPECT_EQ(range(), std::make_pair(0, 3)) << "no check sees a change";
    log("after");
    view().checkLogChange();
    EXPECT_EQ(range(), std::make_pair(0, 0));
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"after"}));
}

// The timer is in the handle table exactly while the view is shown with a positive size.
TEST_F(LogPanel, TheTimerRunsOnlyWhileTheViewShowsWithASize) {
    struct Step {
        const char* name;
        std::function<void()> act;
        bool running;
    };
    const Step steps[] = {
        {"built hidden", [] {}, false},
        {"shown", [this] { show(); }, true},
        {"hidden", [this] { panel->setVisible(false); }, false},
        {"shown again", [this] { show(); }, true},
        {"shrunk to no width",
         [this] {
             panel->right = panel->left;
             panel->updatePosition(false);
         },
         false},
        {"widened",
         [this] {
             panel->right = 1;
             panel->updatePosition(false);
         },
         true},
        {"shrunk to the header's height",
         [this] {
             panel->top = 0.7f;
             panel->bottom = panel->top + 20.0f / 600;
             panel->updatePosition(false);
         },
         false},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(view().timerRunning(), step.running) << step.name;
        EXPECT_EQ(handles.size(), step.running ? 1u : 0u) << step.name;
    }
    show();
    panel->bottom = 1;
    panel->updatePosition(false);
    ASSERT_TRUE(view().timerRunning());
    panel.reset();
    EXPECT_TRUE(handles.empty()) << "the panel takes its timer out of the table";
}

} // namespace
