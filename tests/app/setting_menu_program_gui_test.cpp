// The settings menu in the real editor, driven from outside as a user would: a key given to a
// settings command in keyboard.ini opens its dialog, whose values land in lumora2.ini at exit.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Named: the unity batches of the tests share one translation unit.
namespace setting_menu_program {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

class SettingMenuProgram : public TestSupport::EditorProgramTest {
protected:
    SettingMenuProgram() : EditorProgramTest("settings.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
        // F9 for the backup settings.
        TestSupport::writeFile(data() / "keyboard.ini",
                               "[shortcut.0]\r\nname=設定:バックアップ履歴の設定\r\ncode=120\r\n");
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n");
    }
    // The dialog of that title that F9 opens, once it shows (0 when it does not): the window is given
    // the keyboard first, a few times over when the key was lost.
    static unsigned long openByF9(const ProgramProcess& editor, unsigned long window, const std::string& title) {
        unsigned long dialog = 0;
        for (int attempt = 0; attempt < 3 && dialog == 0; ++attempt) {
            xdotool("windowfocus --sync " + std::to_string(window) + " sleep 0.3 key F9");
            dialog = X::findWindow(editor.pid(), "^" + title + "$", 8000);
        }
        return dialog;
    }
};

TEST_F(SettingMenuProgram, ADialogOpenedByAKeyFromKeyboardIniWritesItsValuesIntoTheMainIni) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();

    const unsigned long dialog = openByF9(editor, window, "バックアップ履歴の設定");
    ASSERT_NE(dialog, 0u) << editor.errorOutput();
    xdotool("windowfocus --sync " + std::to_string(dialog) + " sleep 0.5");

    // The dialog shows its labels: dark text on its light face.
    const auto shot = X::screenshot(dialog);
    ASSERT_TRUE(shot);
    const auto size = X::geometry(dialog);
    ASSERT_TRUE(size);
    std::set<unsigned> colours;
    for (int y = 0; y < size->height; y += 2)
        for (int x = 0; x < size->width / 2; x += 2) colours.insert(X::pixel(shot, x, y));
    EXPECT_GT(colours.size(), 8u) << "the dialog is drawn";

    // Focus starts on "編集レジューム": on to the interval, the backup maximum and the history maximum.
    xdotool("key Tab Tab ctrl+a");
    xdotool("type 3");
    xdotool("key Tab ctrl+a");
    xdotool("type 4");
    xdotool("key Tab ctrl+a");
    xdotool("type 7");
    xdotool("key Tab space"); // on to OK
    for (int wait = 0; wait < 50 && X::findWindow(editor.pid(), "^バックアップ履歴の設定$", 100) != 0; ++wait) {}
    EXPECT_EQ(X::findWindow(editor.pid(), "^バックアップ履歴の設定$", 500), 0u) << "confirmed";

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    const std::string ini = TestSupport::readFile(data() / "lumora2.ini");
    for (const char* line : {"AutoBackupInterval=3\r\n", "AutoBackupFileMax=4\r\n", "HistoryFileMax=7\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
}

// Under the system's own locale the families have their English names as the user's: the font menu
// dialog ticks them as shown, like the other menu dialogs tick their entries.
TEST_F(SettingMenuProgram, TheFontMenuDialogTicksTheFamiliesTheMenusShow) {
    constexpr unsigned tickColour = 0x3584e4; // the ground of a ticked box
    TestSupport::writeFile(data() / "keyboard.ini", "[shortcut.0]\r\nname=設定:フォントメニューの設定\r\ncode=120\r\n");
    // The editor inherits the system's own locale.
    struct Locale {
        std::vector<std::pair<const char*, std::optional<std::string>>> kept;
        Locale() {
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
                const char* value = std::getenv(name);
                kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
                unsetenv(name);
            }
            setenv("LANG", "C.UTF-8", 1);
        }
        ~Locale() {
            for (const auto& [name, value] : kept)
                if (value)
                    setenv(name, value->c_str(), 1);
                else
                    unsetenv(name);
        }
    } locale;
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const unsigned long dialog = openByF9(editor, window, "フォントメニューの設定");
    ASSERT_NE(dialog, 0u) << editor.errorOutput();
    xdotool("sleep 0.5");
    const auto shot = X::screenshot(dialog);
    ASSERT_TRUE(shot);
    const auto size = X::geometry(dialog);
    ASSERT_TRUE(size);
    int ticked = 0;
    for (int y = 0; y < size->height; ++y)
        for (int x = 0; x < size->width / 4; ++x) ticked += X::near(X::pixel(shot, x, y), tickColour, 12) ? 1 : 0;
    X::savePng(shot, temp.path() / "fonts.png");
    EXPECT_GT(ticked, 200) << "ticked boxes; screenshot in " << temp.path();
    xdotool("windowfocus --sync " + std::to_string(dialog) + " sleep 0.3 key Escape");

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace setting_menu_program
