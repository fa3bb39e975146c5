// The whole editor's save choosers, used from outside as a user would: each carries a title, and a
// name typed without an extension is written with the chosen filter's first extension, for a new
// project saved with Ctrl+S and for an AVI file written through a saver.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

// Named, so that its file-local names never meet a neighbour's in a unity batch.
namespace FileChoosersGui {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

class FileChoosersProgram : public TestSupport::EditorProgramTest {
protected:
    FileChoosersProgram() : EditorProgramTest("clip.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(
            data() / "lumora2.ini",
            "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n[Window.edit]\r\nhide=1\r\n");
        // F9 runs the AVI saver, as a user may bind it.
        TestSupport::writeFile(data() / "keyboard.ini",
                               "[shortcut.0]\r\nname=ファイル:AVIファイル出力\r\ncode=120\r\n");
    }
};

// A new project has no path: Ctrl+S asks for one, and "proj" is saved as proj.lmp2.
TEST_F(FileChoosersProgram, ANewProjectSavedAsANameWithoutExtensionGetsTheProjectExtension) {
    ProgramProcess editor(data(), true);
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("] start-up ")) << editor.errorOutput();
    xdotool("windowfocus --sync " + std::to_string(window) + " sleep 0.3 key ctrl+s");
    ASSERT_TRUE(answerFileChooser(editor, "名前を付けて保存", "ctrl+a", temp.path() / "proj")) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("save project file : ", 15000)) << editor.errorOutput();
    EXPECT_FALSE(TestSupport::waitForFileText(temp.path() / "proj.lmp2", "[project]").empty()) << editor.errorOutput();
    EXPECT_FALSE(fs::exists(temp.path() / "proj"));
    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

// The AVI saver's chooser starts without a name: "out" is written as out.avi.
TEST_F(FileChoosersProgram, AnAviSavedAsANameWithoutExtensionGetsTheSaversExtension) {
    TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                      "video.width=160\r\nvideo.height=90\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                      "[0]\r\nlayer=0\r\nframe=0,4\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
                                      "effect.name=標準描画\r\n");
    ProgramProcess editor(data(), true, {project().string()});
    ASSERT_NE(X::findMainWindow(editor.pid(), 30000), 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    xdotool("key F9");
    ASSERT_TRUE(answerFileChooser(editor, "名前を付けて保存", "ctrl+a", temp.path() / "out")) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("export file start : ", 15000)) << editor.errorOutput();
    EXPECT_TRUE(editor.waitForOutput("export file start : " + (temp.path() / "out.avi").string(), 1000))
        << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("export file complete", 30000)) << editor.errorOutput();
    EXPECT_GT(fs::file_size(temp.path() / "out.avi"), 0u);
    EXPECT_FALSE(fs::exists(temp.path() / "out"));
    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

// The position of a window in the stacking order, 0 the top; -1 when it is not listed.
int stackingPlace(unsigned long window) {
    std::istringstream children(X::run("xwininfo -root -children 2>/dev/null"));
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx ", window);
    int place = 0;
    for (std::string line; std::getline(children, line);) {
        if (line.rfind("     0x", 0) != 0) continue; // the children, topmost first
        if (line.find(id) != std::string::npos) return place;
        ++place;
    }
    return -1;
}

// The saver's settings, opened from its panel under the chooser and closed with OK, leave the
// chooser in front of the main window and taking the input: the name typed next is written.
TEST_F(FileChoosersProgram, TheSaversSettingsLeaveTheChooserInFrontAndItsNameIsStillTyped) {
    TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                      "video.width=160\r\nvideo.height=90\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                      "[0]\r\nlayer=0\r\nframe=0,4\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
                                      "effect.name=標準描画\r\n");
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    xdotool("key F9");
    const unsigned long chooser = X::findWindow(editor.pid(), "^名前を付けて保存$", 15000);
    ASSERT_NE(chooser, 0u) << editor.errorOutput();
    xdotool("sleep 1");
    const auto place = X::geometry(chooser);
    ASSERT_TRUE(place);
    // "設定" right of the settings text, at the chooser's bottom left.
    xdotool("mousemove " + std::to_string(place->x + 282) + " " + std::to_string(place->y + place->height - 70) +
            " sleep 0.3 click 1");
    const unsigned long settings = X::findWindow(editor.pid(), "^AVIファイル出力$", 8000);
    ASSERT_NE(settings, 0u) << "the settings dialog did not open";
    // OK, at the dialog's bottom right.
    const auto settingsPlace = X::geometry(settings);
    ASSERT_TRUE(settingsPlace);
    xdotool("mousemove " + std::to_string(settingsPlace->x + settingsPlace->width - 30) + " " +
            std::to_string(settingsPlace->y + settingsPlace->height - 22) + " sleep 0.3 click 1");
    bool closed = false;
    for (int wait = 0; wait < 100 && !closed; ++wait)
        closed = X::findWindow(editor.pid(), "^AVIファイル出力$", 100) == 0;
    ASSERT_TRUE(closed);
    xdotool("sleep 0.5");
    const int chooserPlace = stackingPlace(chooser);
    ASSERT_GE(chooserPlace, 0);
    EXPECT_LT(chooserPlace, stackingPlace(window)) << "the main window came over the open chooser";
    // The name field at the top, clicked, takes the name.
    xdotool("mousemove " + std::to_string(place->x + place->width / 2) + " " + std::to_string(place->y + 26) +
            " sleep 0.3 click 1 sleep 0.3 key ctrl+a");
    xdotool("type --delay 20 '" + (temp.path() / "out").string() + "'");
    xdotool("sleep 0.3 key Return");
    ASSERT_TRUE(editor.waitForOutput("export file complete", 30000)) << editor.errorOutput();
    EXPECT_GT(fs::file_size(temp.path() / "out.avi"), 0u);
    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace FileChoosersGui
