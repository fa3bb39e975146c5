// The whole editor's scene list and object list, used with the mouse and keyboard from outside as
// a user would: a scene made and renamed through the scene list lands in the saved project, and a
// click on an object row focuses that row's object. The panels are found by their colours.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned selectColour = 0x3a5a88; // "ButtonBodySelect": the current scene, the focus object
constexpr unsigned bodyColour = 0x363636; // "ButtonBody"
constexpr int rowHeight = 24; // "ListItemHeight" + 2

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The first y from `from` to `to` in column x whose pixel is near the colour.
std::optional<int> findInColumn(const std::shared_ptr<GdkPixbuf>& image, int x, int from, int to, unsigned colour) {
    for (int y = from; y < to; ++y)
        if (X::near(X::pixel(image, x, y), colour, 6)) return y;
    return std::nullopt;
}

class ListPanelsProgram : public TestSupport::EditorProgramTest {
protected:
    ListPanelsProgram() : EditorProgramTest("lists.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n"
                               // The timeline's rows share the object list's colours and the
                               // preview lies over the column: both hidden, so that the
                               // screenshot's column crosses only the lists.
                               "[Window.edit]\r\nhide=1\r\n[Window.preview]\r\nhide=1\r\n");
        // Two figures on layers 0 and 1 under the cursor.
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n"
                                          "[1]\r\nlayer=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=図形\r\n");
    }
    // Right-clicks the point and chooses the menu's item `downs` steps down; true once the dialog of
    // that title shows. A busy machine may show the menu after the keys went: then it is closed and
    // the choice made again.
    static bool chooseFromRowMenu(ProgramProcess& editor, int x, int y, int downs, const std::string& dialog) {
        std::string keys;
        for (int i = 0; i < downs; ++i) keys += " Down";
        for (int attempt = 0; attempt < 3; ++attempt) {
            xdotool("mousemove " + at(x, y) + " sleep 0.3 click 3 sleep 1 key" + keys + " sleep 0.3 key Return");
            if (X::findWindow(editor.pid(), "^" + dialog + "$", 8000) != 0) return true;
            xdotool("key Escape");
        }
        return false;
    }
};

TEST_F(ListPanelsProgram, ASceneMadeAndRenamedThroughTheSceneListIsSavedWithTheDialogsValues) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);

    // The scene list sits on the left; its only row, the current root scene, shows selected.
    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    const int column = place->width / 10;
    const auto rootTop = findInColumn(shot, column, 0, place->height, selectColour);
    ASSERT_TRUE(rootTop) << "no scene row in the screenshot";
    const int rootY = *rootTop + rowHeight / 2 - 2;

    // Row menu, first item: a new scene, set up in the scene dialog.
    ASSERT_TRUE(chooseFromRowMenu(editor, place->x + column, place->y + rootY, 1, "シーンを作成"))
        << editor.errorOutput();
    xdotool("sleep 0.5 search --sync --onlyvisible --name '^シーンを作成$' windowfocus --sync sleep 0.3");
    // One field after the other: select its text and type over it.
    const char* const typed[] = {"Opening", "800", "600", "29.97", "48000"};
    for (const char* text : typed) {
        if (text != typed[0]) xdotool("key Tab");
        xdotool("key ctrl+a");
        xdotool(std::string("type ") + text);
    }
    xdotool("key Tab space");
    ASSERT_TRUE(editor.waitForOutput("set current scnene (create)", 10000)) << editor.errorOutput();

    // The new scene's row, now current, is below the root row: rename it through its menu.
    const int newY = rootY + rowHeight;
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(X::near(X::pixel(shot, column, newY), selectColour, 6)) << "the new scene's row shows current";
    EXPECT_FALSE(X::near(X::pixel(shot, column, rootY), selectColour, 6));
    ASSERT_TRUE(chooseFromRowMenu(editor, place->x + column, place->y + newY, 3, "シーン名を変更"))
        << editor.errorOutput();
    xdotool("sleep 0.5 search --sync --onlyvisible --name '^シーン名を変更$' windowfocus --sync sleep 0.3");
    xdotool("key ctrl+a");
    xdotool("type Finale");
    xdotool("key Return");
    ASSERT_TRUE(editor.waitForOutput("update scnene name [Finale](1)", 10000)) << editor.errorOutput();

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    const std::string saved = TestSupport::readFile(data() / "resume.lmp2");
    const auto section = saved.find("[scene.1]");
    ASSERT_NE(section, std::string::npos) << saved;
    const std::string scene = saved.substr(section, saved.find("[", section + 1) - section);
    for (const char* line : {"name=Finale\r\n", "video.width=800\r\n", "video.height=600\r\n", "video.rate=30000\r\n",
                             "video.scale=1001\r\n", "audio.rate=48000\r\n"})
        EXPECT_NE(scene.find(line), std::string::npos) << line << " in\n" << scene;
}

TEST_F(ListPanelsProgram, ARowClickInTheObjectListFocusesThatRowsObject) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);

    // The object list sits on the right with one row per figure, neither focused yet.
    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    const int column = place->width * 3 / 4;
    const auto firstTop = findInColumn(shot, column, 0, place->height, bodyColour);
    ASSERT_TRUE(firstTop) << "no object row in the screenshot";
    const int firstY = *firstTop + rowHeight / 2 - 2;
    const int secondY = firstY + rowHeight;
    EXPECT_TRUE(X::near(X::pixel(shot, column, secondY), bodyColour, 6)) << "a second row";

    xdotool("mousemove " + at(place->x + column, place->y + secondY) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
            at(place->x + place->width / 2, place->y + place->height / 2) + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(X::near(X::pixel(shot, column, secondY), selectColour, 6)) << "the clicked row's object has the focus";
    EXPECT_FALSE(X::near(X::pixel(shot, column, firstY), selectColour, 6));

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace
