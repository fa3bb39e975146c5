#include "foundation/ini_file.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;

constexpr int footerHeight = 24;

// A colour of the program's own style document (beside it) as 0xRRGGBB.
unsigned styleColour(const char* key) {
    System::IniFile style;
    style.loadFile((TestSupport::editorPath().parent_path() / "style.conf").string());
    const auto colour = style.getOrCreateValue("Color", key).split(",").front().toRGBA();
    const auto byte = [](float value) { return static_cast<unsigned>(value * 255 + 0.5f); };
    return (byte(colour.red) << 16) | (byte(colour.green) << 8) | byte(colour.blue);
}

std::filesystem::path buildFolder() { return TestSupport::editorPath().parent_path().parent_path(); }

class MainWindow : public X::DisplayTest {
protected:
    std::filesystem::path data() const { return temp.path() / "data"; }
    // A main ini whose log lines reach standard error, where the tests read them.
    static void logToStandardError(const std::filesystem::path& folder) {
        TestSupport::writeFile(folder / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    }
    std::string ini() const { return TestSupport::readFile(data() / "lumora2.ini"); }

    TestSupport::TempDir temp;
};

// True when the bottom strip of the window shows the footer colour and the area above it the
// background: the window has been painted.
bool showsFooter(const std::shared_ptr<GdkPixbuf>& image, int width, int height) {
    if (!image) return false;
    static const unsigned footerColour = styleColour("Footer");
    static const unsigned backgroundColour = styleColour("Background");
    EXPECT_NE(footerColour, backgroundColour);
    for (int x = 40; x < width - 40; x += 97) {
        if (!X::near(X::pixel(image, x, height - footerHeight / 2), footerColour, 2)) return false;
        if (!X::near(X::pixel(image, x, height - footerHeight - 20), backgroundColour, 2)) return false;
    }
    return true;
}

TEST_F(MainWindow, AFirstStartOpens1280x720WithTheFooterAndTheFramedBackground) {
    // Every panel hidden: the window shows its own background.
    TestSupport::writeFile(data() / "lumora2.ini", "[Window.edit]\r\nhide=1\r\n[Window.preview]\r\nhide=1\r\n");
    ProgramProcess editor(data());
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 1280);
    EXPECT_EQ(geometry->height, 720);

    std::shared_ptr<GdkPixbuf> image;
    for (int attempt = 0; attempt < 50 && !showsFooter(image, geometry->width, geometry->height); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        image = X::screenshot(window);
    }
    ASSERT_TRUE(image);
    X::savePng(image, buildFolder() / "screenshots" / "main_window_first_start.png");
    EXPECT_TRUE(showsFooter(image, geometry->width, geometry->height))
        << "footer " << std::hex << X::pixel(image, 640, geometry->height - 12) << " above "
        << X::pixel(image, 640, geometry->height - 44);
    // No panel shown: the background inside the one-pixel frame on the left and right.
    const unsigned border = styleColour("WindowBorder");
    const unsigned background = styleColour("Background");
    ASSERT_NE(border, background);
    for (const int y : {geometry->height / 2, geometry->height - footerHeight - 1}) {
        EXPECT_TRUE(X::near(X::pixel(image, 0, y), border, 2)) << std::hex << X::pixel(image, 0, y);
        EXPECT_TRUE(X::near(X::pixel(image, geometry->width - 1, y), border, 2))
            << std::hex << X::pixel(image, geometry->width - 1, y);
        EXPECT_TRUE(X::near(X::pixel(image, 1, y), background, 2)) << std::hex << X::pixel(image, 1, y);
        EXPECT_TRUE(X::near(X::pixel(image, geometry->width - 2, y), background, 2))
            << std::hex << X::pixel(image, geometry->width - 2, y);
    }

    X::requestClose(window);
    EXPECT_EQ(editor.wait(20000), 0) << editor.errorOutput();
}

TEST_F(MainWindow, TheCloseRequestRunsTheExitListenersOnceAndWritesTheWindowGroup) {
    logToStandardError(data());
    ProgramProcess editor(data());
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(editor.errorOutput(), "exit listeners."), 1) << editor.errorOutput();
    const std::string text = ini();
    EXPECT_NE(text.find("[Window]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("w=1280\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("h=720\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("zoom=0\r\n"), std::string::npos) << text;
}

TEST_F(MainWindow, TerminationSignalsEndTheProgramInOrder) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const auto folder = data() / std::to_string(signal);
        logToStandardError(folder);
        ProgramProcess editor(folder);
        const unsigned long window = X::findMainWindow(editor.pid(), 20000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        editor.signal(signal);
        ASSERT_EQ(editor.wait(20000), 0) << signal << editor.errorOutput();
        EXPECT_EQ(TestSupport::countOccurrences(editor.errorOutput(), "exit listeners."), 1) << editor.errorOutput();
        const std::string text = TestSupport::readFile(folder / "lumora2.ini");
        EXPECT_NE(text.find("[Window]\r\n"), std::string::npos) << signal << text;
        EXPECT_NE(text.find("w=1280\r\n"), std::string::npos) << signal << text;
    }
}

TEST_F(MainWindow, AMaximisedWindowComesBackMaximised) {
    X::WindowManager manager;
    if (!manager.running()) GTEST_SKIP() << "no window manager installed";
    const int screenWidth = X::screenSize().width;
    // The window manager writes the maximised state after the new size. Once both are on the
    // server, the editor has been sent both changes, so the close request sent after them reaches
    // it later and the state it stores is the maximised one.
    const auto waitMaximised = [&](unsigned long window) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto g = X::geometry(window);
            if (g && g->width >= screenWidth - 8 && X::shownMaximised(window)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    {
        ProgramProcess editor(data());
        const unsigned long window = X::findMainWindow(editor.pid(), 20000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        X::requestMaximize(window);
        ASSERT_TRUE(waitMaximised(window));
        X::requestClose(window);
        ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
        EXPECT_NE(ini().find("zoom=1\r\n"), std::string::npos) << ini();
        // The size to come back to when the window is restored is the one before maximising.
        EXPECT_NE(ini().find("w=1280\r\nh=720\r\n"), std::string::npos) << ini();
    }
    {
        ProgramProcess editor(data());
        const unsigned long window = X::findMainWindow(editor.pid(), 20000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        EXPECT_TRUE(waitMaximised(window));
        X::requestClose(window);
        ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
        EXPECT_NE(ini().find("zoom=1\r\n"), std::string::npos) << ini();
    }
}

TEST_F(MainWindow, MovesAndSizesAreStoredAboveTheMinimumSize) {
    X::WindowManager manager;
    if (!manager.running()) GTEST_SKIP() << "no window manager installed";
    ProgramProcess editor(data());
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    const auto sizeBecomes = [&](int width, int height) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto g = X::geometry(window);
            if (g && g->width == width && g->height == height) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    X::run("xdotool windowsize " + std::to_string(window) + " 100 100");
    EXPECT_TRUE(sizeBecomes(256, 256)) << X::geometry(window)->width;
    X::run("xdotool windowsize " + std::to_string(window) + " 900 500 windowmove " + std::to_string(window) + " 50 60");
    ASSERT_TRUE(sizeBecomes(900, 500));
    // The stored position is the one GTK reports, which the server's frame geometry does not
    // show under every window manager: give the move time to reach the editor.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    EXPECT_NE(ini().find("[Window]\r\nx=50\r\ny=60\r\nw=900\r\nh=500\r\nzoom=0\r\n"), std::string::npos) << ini();
}

TEST_F(MainWindow, AFailedStartUnwindsShowsTheExceptionBoxOnceAndExitsNonZero) {
    // A colour that does not read makes the window service fail while it is built.
    TestSupport::writeFile(data() / "style.conf", "[Color]\r\nFooter=zz\r\n");
    logToStandardError(data());
    ProgramProcess editor(data());
    const unsigned long box = X::findWindow(editor.pid(), "Application Exception$", 20000);
    ASSERT_NE(box, 0u) << editor.errorOutput();
    // Everything built was released before the box came: the main window is gone and the main
    // ini has been written.
    EXPECT_EQ(X::findMainWindow(editor.pid(), 200), 0u);
    EXPECT_NE(ini().find("[Logger]"), std::string::npos) << ini();
    EXPECT_TRUE(editor.running());
    X::requestClose(box);
    EXPECT_EQ(editor.wait(20000), 1) << editor.errorOutput();
    const std::string errors = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(errors, "lumora2: ini file parameter invalid format(RGB)"), 1) << errors;
    EXPECT_EQ(TestSupport::countOccurrences(errors, "exit listeners."), 0) << errors;
}

TEST_F(MainWindow, AColourOnlyAControlDrawsWithStillFailsTheStartNamingItsKey) {
    // The window never draws with "ObjectAudio" itself; its brush would be made in a later paint.
    TestSupport::writeFile(data() / "style.conf", "[Color]\r\nObjectAudio=a86a3a,zz\r\n");
    logToStandardError(data());
    ProgramProcess editor(data());
    const unsigned long box = X::findWindow(editor.pid(), "Application Exception$", 20000);
    ASSERT_NE(box, 0u) << editor.errorOutput();
    X::requestClose(box);
    EXPECT_EQ(editor.wait(20000), 1) << editor.errorOutput();
    const std::string errors = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(errors, "lumora2: ini file parameter invalid format(RGB)"), 1) << errors;
    EXPECT_NE(errors.find("ObjectAudio"), std::string::npos) << errors;
}

TEST_F(MainWindow, ATerminationSignalAlsoClosesAnOpenBox) {
    TestSupport::writeFile(data() / "style.conf", "[Color]\r\nFooter=zz\r\n");
    ProgramProcess editor(data());
    ASSERT_NE(X::findWindow(editor.pid(), "Application Exception$", 20000), 0u) << editor.errorOutput();
    editor.signal(SIGTERM);
    // The start had failed already; the signal only ends the wait on the box.
    EXPECT_EQ(editor.wait(20000), 1) << editor.errorOutput();
}

} // namespace
