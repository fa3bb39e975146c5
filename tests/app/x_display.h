#pragma once
// What the window tests do to the X display from outside the editor: find its window, read its
// place, ask it to close or maximise as a window manager's frame would, take a screenshot, and
// run a window manager where a test needs one; and the fixture of the tests that need the display.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace TestSupport::X {

// Runs a shell command and answers its standard output.
std::string run(const std::string& command);

// Opens the display for the test process; false without one.
bool open();

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A shown window of that process whose title matches the pattern (0 after the time-out).
unsigned long findWindow(pid_t pid, const std::string& titlePattern, int timeoutMs);
// The editor's main window of that process, once it is shown (0 after the time-out).
unsigned long findMainWindow(pid_t pid, int timeoutMs);
// A message box of that process: it has the program's title too, so it is the shown window of that
// title other than the main window (0 after the time-out).
unsigned long findBoxBeside(pid_t pid, unsigned long mainWindow, int timeoutMs);
// The shown windows of that process whose _NET_WM_WINDOW_TYPE holds the type (a pop-up menu is
// "_NET_WM_WINDOW_TYPE_POPUP_MENU", the tracking tooltip "_NET_WM_WINDOW_TYPE_TOOLTIP"), as they are now.
std::vector<unsigned long> shownWindowsOfType(pid_t pid, const char* type);
std::optional<Geometry> geometry(unsigned long window);
// Whether the window's _NET_WM_STATE, as the window manager last wrote it, holds both maximised
// states: the property change the editor's window-state handler learns it from.
bool shownMaximised(unsigned long window);
// The bytes of a STRING property of the window (WM_CLASS holds two NUL-ended names); empty when
// it is missing.
std::string textProperty(unsigned long window, const char* property);
Geometry screenSize();

// The close request of the window frame (WM_DELETE_WINDOW).
void requestClose(unsigned long window);
// Asks the window manager to maximise the window.
void requestMaximize(unsigned long window);

// A screenshot of the window; null when it cannot be read.
std::shared_ptr<GdkPixbuf> screenshot(unsigned long window);
void savePng(const std::shared_ptr<GdkPixbuf>& image, const std::filesystem::path& file);
// 0xRRGGBB of one pixel.
unsigned pixel(const std::shared_ptr<GdkPixbuf>& image, int x, int y);
bool near(unsigned colour, unsigned expected, int tolerance);

// The base of the fixtures that need the display: it is opened once per suite, and each test is
// skipped without one. A fixture with its own SetUp calls this one first and returns when
// IsSkipped().
class DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { displayOpen_ = open(); }
    void SetUp() override {
        if (!displayOpen_) GTEST_SKIP() << "no display";
    }

private:
    static inline bool displayOpen_ = false;
};

// A window manager on the test display for the life of the object, when one is installed.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

} // namespace TestSupport::X
