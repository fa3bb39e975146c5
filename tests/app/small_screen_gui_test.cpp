// The program on the smallest screen it is made for (1280x720, set for this file's suites by the
// build): the dialogs it opens stay on the screen with their buttons reachable.
#include "foundation/ini_file.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Named: the unity batches of the tests share one translation unit.
namespace small_screen_program {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

class SmallScreen : public X::DisplayTest {
protected:
    // The editor on fresh settings, its main window shown.
    void startEditor() {
        fs::create_directories(data);
        TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n");
        editor = std::make_unique<TestSupport::ProgramProcess>(data, true);
        window = X::findMainWindow(editor->pid(), 30000);
        ASSERT_NE(window, 0u) << editor->errorOutput();
    }

    TestSupport::TempDir temp;
    fs::path data = temp.path() / "data";
    std::unique_ptr<TestSupport::ProgramProcess> editor;
    unsigned long window = 0;
};

// The information lists are as high as their columns are wide together, taller than this screen:
// the list gives up height so that the whole dialog, OK button included, is on the screen, and a
// click on the OK button closes it.
TEST_F(SmallScreen, TheInformationListsFitTheScreenAndTheirOkButtonClosesThem) {
    const X::Geometry screen = X::screenSize();
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 720);
    ASSERT_NO_FATAL_FAILURE(startEditor());

    struct Case {
        const char* title;
        const char* keys; // from the last menu of the bar, opened
    };
    const Case cases[] = {{"プラグイン情報", "Down"}, {"スクリプト情報", "Down sleep 0.3 key Down"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string pattern = std::string("^") + c.title + "$";
        unsigned long dialog = 0;
        for (int attempt = 0; attempt < 3 && dialog == 0; ++attempt) {
            X::run("xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.5 key F10 sleep 0.5 key Left" +
                   " sleep 0.5 key " + c.keys + " sleep 0.3 key Return");
            dialog = X::findWindow(editor->pid(), pattern, 8000);
            if (dialog == 0) X::run("xdotool key Escape Escape");
        }
        ASSERT_NE(dialog, 0u) << editor->errorOutput();
        const std::optional<X::Geometry> shown = X::geometry(dialog);
        ASSERT_TRUE(shown);
        EXPECT_GE(shown->y, 0);
        EXPECT_LE(shown->y + shown->height, screen.height) << "the dialog's bottom is off the screen";
        EXPECT_GE(shown->x, 0);
        EXPECT_LE(shown->x + shown->width, screen.width);

        // The OK button sits at the bottom right, 12 pixels in from both edges.
        X::run("xdotool mousemove " + std::to_string(shown->x + shown->width - 30) + " " +
               std::to_string(shown->y + shown->height - 22) + " sleep 0.3 click 1");
        bool closed = false;
        for (int wait = 0; wait < 100 && !closed; ++wait) closed = X::findWindow(editor->pid(), pattern, 100) == 0;
        EXPECT_TRUE(closed) << "the OK button did not close the dialog";
        if (!closed) X::run("xdotool windowfocus --sync " + std::to_string(dialog) + " key Escape");
    }

    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(30000), 0) << editor->errorOutput();
}

// The file choosers size themselves from their font and come out taller than this screen: both the
// project's and the export's chooser (with its setting row) stay on the screen, so that their name
// field at the top and their buttons at the bottom are reachable.
TEST_F(SmallScreen, TheSaveChoosersOfTheProjectAndTheExportFitTheScreen) {
    const X::Geometry screen = X::screenSize();
    ASSERT_EQ(screen.height, 720);
    ASSERT_NO_FATAL_FAILURE(startEditor());

    struct Case {
        const char* name;
        const char* keys;
    };
    // The export: the file menu's seventh item, its first entry.
    const Case cases[] = {{"project", "ctrl+shift+s"},
                          {"export", "F10 sleep 0.5 key Down Down Down Down Down Down Down sleep 0.3 key Right "
                                     "sleep 0.5 key Return"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long dialog = 0;
        for (int attempt = 0; attempt < 3 && dialog == 0; ++attempt) {
            X::run("xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.5 key " + c.keys);
            dialog = X::findWindow(editor->pid(), "^名前を付けて保存$", 8000);
            if (dialog == 0) X::run("xdotool key Escape Escape");
        }
        ASSERT_NE(dialog, 0u) << editor->errorOutput();
        std::optional<X::Geometry> shown;
        // Fitted once shown: the last geometry seen within three seconds.
        for (int wait = 0; wait < 30; ++wait) {
            shown = X::geometry(dialog);
            if (shown && shown->y >= 0 && shown->y + shown->height <= screen.height) break;
            X::run("xdotool sleep 0.1");
        }
        ASSERT_TRUE(shown);
        EXPECT_GE(shown->y, 0) << "the name field is above the screen";
        EXPECT_LE(shown->y + shown->height, screen.height) << "the buttons are below the screen";
        EXPECT_GE(shown->x, 0);
        EXPECT_LE(shown->x + shown->width, screen.width);
        X::run("xdotool windowfocus --sync " + std::to_string(dialog) + " sleep 0.3 key Escape");
        bool closed = false;
        for (int wait = 0; wait < 100 && !closed; ++wait)
            closed = X::findWindow(editor->pid(), "^名前を付けて保存$", 100) == 0;
        ASSERT_TRUE(closed);
    }

    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(30000), 0) << editor->errorOutput();
}

// The program's default layout in its default window on this screen gives the setting panel a
// fifth of the width, room for its block headers and value fields; a layout saved in the main
// settings file still wins (here one whose timeline spans the whole width, which squeezes both side
// columns). The panels store where they were laid out when the program ends.
TEST_F(SmallScreen, TheSettingPanelGetsAFifthOfTheDefaultWindowUnlessALayoutWasSaved) {
    struct Case {
        const char* name;
        const char* layout;
        float least; // the setting panel's width as a fraction of the window's
        float most;
    };
    const Case cases[] = {
        {"default", "", 0.195f, 0.205f},
        {"saved", "[Window.edit]\r\nleft=0\r\ntop=0.5\r\nright=1\r\nbottom=1\r\narea=3\r\n", 0.1f, 0.15f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir temp;
        const fs::path data = temp.path() / "data";
        fs::create_directories(data);
        TestSupport::writeFile(data / "lumora2.ini", std::string("[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\n"
                                                                 "AutoBackup=0\r\n") +
                                                         c.layout);
        TestSupport::ProgramProcess editor(data, true);
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        const auto shown = X::geometry(window);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, 1280);
        editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();

        System::IniFile ini;
        ini.loadFile((data / "lumora2.ini").string());
        const std::string left = ini.getOrCreateValue("Window.setting", "left").text;
        const std::string right = ini.getOrCreateValue("Window.setting", "right").text;
        ASSERT_FALSE(left.empty() || right.empty());
        const float width = std::stof(right) - std::stof(left);
        EXPECT_GE(width, c.least) << left << " " << right;
        EXPECT_LE(width, c.most) << left << " " << right;
        EXPECT_EQ(std::stof(right), 1.0f) << "in the right column";
    }
}

} // namespace small_screen_program
