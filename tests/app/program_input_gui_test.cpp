// The real editor takes pointer and keyboard input on its window and still ends cleanly.
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;

TEST(ProgramInput, ClicksDragsWheelAndKeysOnTheMainWindowEndCleanly) {
    if (!X::open()) GTEST_SKIP() << "no display";
    TestSupport::TempDir temp;
    TestSupport::writeFile(temp.path() / "data" / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    ProgramProcess editor(temp.path() / "data");
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    const std::string id = std::to_string(window);
    const auto at = [&](int x, int y) {
        return std::to_string(geometry->x + x) + " " + std::to_string(geometry->y + y);
    };
    X::run("xdotool windowfocus --sync " + id);
    // A click, a double click, a drag, a right click, the wheel, and keys with and without modifiers.
    X::run("xdotool mousemove " + at(300, 200) + " click 1 sleep 0.1 click --repeat 2 --delay 50 1");
    X::run("xdotool mousemove " + at(400, 300) + " mousedown 1 mousemove " + at(450, 320) + " mousemove " +
           at(600, 330) + " mouseup 1");
    X::run("xdotool mousemove " + at(500, 300) + " click 3 sleep 0.2 key Escape");
    X::run("xdotool click 4 click 5 click 5");
    X::run("xdotool key a Left BackSpace ctrl+z shift+Tab alt+x Menu sleep 0.2 key Escape shift+F10 sleep 0.2 key "
           "Escape");
    X::run("xdotool mousemove " + at(1270, 700) + " mousemove 1900 1070");
    ASSERT_TRUE(editor.running()) << editor.errorOutput();

    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    const std::string output = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(output, "exit listeners."), 1) << output;
    EXPECT_EQ(output.find("lumora2: "), std::string::npos) << output; // no failure was reported
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    EXPECT_EQ(output.find("GLib-GObject-CRITICAL"), std::string::npos) << output;
    // Keys are read from keyboard.ini; only the shortcut dialog writes it.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "data" / "keyboard.ini"));
}

} // namespace
