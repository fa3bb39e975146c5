#pragma once
// The log panel: the newest lines of the log's view store, each in the colour of its line type,
// newest at the bottom. While the view is shown with a size, a 200 ms timer in the window's handle
// table follows new lines (never while a scene plays); the wheel, the scroll bar and a right-button
// drag scroll, and its menu copies or clears the log and opens the log settings. Main thread only;
// the store is read under the logger's lock.
#include "foundation/log.h"
#include "foundation/sync.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/text_control.h"
#include "ui/window/window_client.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Logger;

namespace Resource {
class TextFormat;
}

namespace Window {
class HandleTable;
}

namespace Component {

// Compiler-made lambda names shortened to "<lambda>": "<lambda_…>::operator ()" (as few characters
// as possible between), and "{lambda(…)#N}" with its "::operator()" when one follows. The result
// is well-formed UTF-8 (ill-formed bytes become U+FFFD).
std::string normalizeLambdaNames(std::string_view text);

// The log's lines newest first, each ending in "\r\n", lambda names shortened: what the panel's
// copy puts on the clipboard.
std::string logCopyText(const Logger& log);

class LogComponent;

class LogViewControl : public Window::WindowControlRenderTarget {
public:
    LogViewControl(LogComponent& owner, Window::LayoutFrame& frame, int x, int y, int width, int height);
    // Stops the timer: its handle leaves the table with the view.
    ~LogViewControl() override;

    void procPaint() override;
    // Counts the lines that fit and starts or stops the timer.
    void procMove() override;

    // The timer's check: nothing while a scene plays or the log is unchanged; else the view jumps
    // to the newest line.
    void checkLogChange();
    // The stored lines that the current position shows, newest first, into `lines`.
    void copyVisibleLines();
    bool timerRunning() const { return timerRunning_; }
    int lineHeight() const { return lineHeight_; }

    LogComponent& owner;
    int first = 0; // counted in lines from the oldest stored line
    int visibleLines = 1; // lines that fit
    int total = 0; // stored lines at the last refresh
    std::uint32_t lastChangeCount = 0;
    std::vector<std::pair<const System::Log::Type*, std::string>> lines;

private:
    void setTimerRunning(bool run);

    Resource::TextFormat& font_;
    int lineHeight_ = 1;
    bool timerRunning_ = false;
    Sync::Timer timer_;
};

class LogComponent : public Window::WindowClientRenderTarget {
public:
    static constexpr int wheelLines = 3;
    static const DefaultLayout defaultLayout;

    // Whether the current scene plays now.
    using PlayingQuestion = std::function<bool()>;

    // In the window service, which must exist, with its handle table.
    LogComponent(Logger& log, PlayingQuestion playing);
    // In another host with its own handle table (tests).
    LogComponent(Window::PanelHost& host, Window::HandleTable& handles, Logger& log, PlayingQuestion playing);
    ~LogComponent() override;

    // Keeps the first line at most total − visible and sets the scroll bar's range (0 to total − 1,
    // its ends in order) and visible part.
    void clampScroll();
    // The newest lines on the clipboard; the store emptied (its change count kept); the log
    // settings dialog.
    void copyLog();
    void clearLog();
    void showLogSettings();

    void procPaint() override;
    void procMove() override;
    void procRightDown(int x, int y) override;
    void procDrag(int x, int y) override;
    void procWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;

    Logger& log;
    Window::HandleTable& handles;
    PlayingQuestion playing;
    Window::LayoutFrame frame;
    std::unique_ptr<Control::TitleHeaderControl> header;
    std::unique_ptr<Control::ScrollBarControl> scrollBar;
    std::unique_ptr<LogViewControl> view;
    int dragFirst = 0; // the bar's first line when the right-button drag began

private:
    void build();
};

} // namespace Component
