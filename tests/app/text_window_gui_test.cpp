// The whole editor's text window, used with the mouse and keyboard from outside as a user would:
// with its option to show for a focused text object, a click on the object's row in the object list
// shows the hidden window with the object's text; a tag chosen from its tag menu (Ctrl+Space) reaches
// the object, Ctrl+S saves it and Ctrl+Z takes it back in one step. The window's editor is found by
// its pixels: the border of a wide editor in the left part of the window, where nothing else has one
// (the media explorer, whose fields have borders too, stays hidden).
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// Named: the file shares a unity batch with other whole-program tests that have helpers alike.
namespace TextWindowGui {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned borderColour = 0x5a5a5a; // "Border": an editor's frame

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

class TextWindowProgram : public TestSupport::EditorProgramTest {
protected:
    TextWindowProgram() : EditorProgramTest("text.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n[Window.edit]\r\nhide=1\r\n"
                               "[Window.explorer:1]\r\nhide=1\r\n"
                               "[Window.setting]\r\nleft=0.5\r\n[Window.object.list]\r\nleft=0.5\r\n"
                               "[Window.setting.text]\r\nShowWindowFocusTextObject=1\r\nleft=0\r\ntop=0\r\n"
                               "right=0.35\r\nbottom=0.7\r\narea=0\r\nhide=1\r\n");
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=テキスト\r\n"
                                          "テキスト=abc\r\n[0.1]\r\neffect.name=標準描画\r\n");
    }
};

// The saved text of the text object, or empty.
std::string savedText(const std::string& file) {
    const std::string key = "\r\nテキスト=";
    const auto start = file.find(key);
    if (start == std::string::npos) return {};
    const auto end = file.find("\r\n", start + key.size());
    return file.substr(start + key.size(), end - start - key.size());
}

// The top-left end of the first run of border pixels at least `length` long in the columns below
// `right`, scanning rows from the top.
std::optional<std::pair<int, int>> borderRun(const std::shared_ptr<GdkPixbuf>& shot, int right, int height,
                                             int length) {
    for (int y = 0; y < height; ++y) {
        int run = 0;
        for (int x = 0; x < right; ++x) {
            run = X::near(X::pixel(shot, x, y), borderColour, 4) ? run + 1 : 0;
            if (run >= length) return std::pair{x - run + 1, y};
        }
    }
    return std::nullopt;
}

TEST_F(TextWindowProgram, AFocusedTextObjectShowsTheWindowAndATagFromItsMenuIsSavedAndUndoneInOneStep) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);
    const int left = place->width * 7 / 20; // the text window's columns once shown
    const int wide = place->width / 8;

    auto shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "start.png");
    EXPECT_FALSE(borderRun(shot, left, place->height, wide)) << "hidden at first; screenshot in " << temp.path();

    // The object list's row, top right, focuses the text object.
    const int listColumn = objectListColumn(*place);
    const std::optional<int> row = firstObjectRow(shot, *place);
    ASSERT_TRUE(row) << "no object row";
    xdotool("mousemove " + at(place->x + listColumn, place->y + *row) + " sleep 0.3 click 1 sleep 0.5 mousemove " +
            at(place->x + place->width / 2, place->y + place->height - 40) + " sleep 0.5");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "focused.png");
    const auto frame = borderRun(shot, left, place->height, wide);
    ASSERT_TRUE(frame) << "the window shows its editor; screenshot in " << temp.path();

    // Into the editor, to the end of the text; Ctrl+Space opens the tag menu, whose "W" entry
    // inserts a wait.
    xdotool("mousemove " + at(place->x + frame->first + 40, place->y + frame->second + 40) +
            " sleep 0.3 click 1 sleep 0.3 key ctrl+End sleep 0.3 key ctrl+space sleep 0.8 key w sleep 0.8");
    // A press on the window's header takes the keyboard from the editor: the shortcuts work again.
    xdotool("mousemove " + at(place->x + frame->first + 60, place->y + frame->second - 18) +
            " sleep 0.3 click 1 sleep 0.3 mousemove " + at(place->x + place->width / 2, place->y + place->height - 40) +
            " sleep 0.3");
    shot = X::screenshot(window);
    ASSERT_TRUE(shot);
    keep(shot, "tag.png");

    const auto saveAndRead = [&](const std::string& unlike) {
        xdotool("key ctrl+s");
        std::string saved;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            saved = savedText(TestSupport::readFile(project()));
            if (saved != unlike) break;
        }
        return saved;
    };
    EXPECT_EQ(saveAndRead("abc"), "abc<w2>") << "screenshot in " << temp.path();
    xdotool("key ctrl+z sleep 0.5");
    EXPECT_EQ(saveAndRead("abc<w2>"), "abc") << "one undo step";

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    EXPECT_NE(editor.errorOutput().find("hook Edit::SectionSeams::updateTextWindow: installed"), std::string::npos);
}

// The tag menu is the field's own: with the text selected, its colour tag wraps the selection and
// the typed colour replaces the tag's selected one; with no selection a wait tag goes in with its
// parameter selected, which the typed digit replaces. The field keeps the keyboard throughout, and
// Ctrl+S with the field focused saves.
TEST_F(TextWindowProgram, TheTagMenuWrapsTheSelectionAndTheFieldKeepsTheKeyboardAndSavesWithCtrlS) {
    TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                      "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                      "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=テキスト\r\n"
                                      "テキスト=word\r\n[0.1]\r\neffect.name=標準描画\r\n");
    ProgramProcess editor(data(), true, {project().string()});
    const auto shown = waitForProject(editor);
    ASSERT_TRUE(shown) << editor.errorOutput();
    const auto& place = shown->place;
    ASSERT_TRUE(focusFirstObject(*shown, place.width / 2, place.height - 40)) << "no object row";
    auto shot = X::screenshot(shown->window);
    ASSERT_TRUE(shot);
    const auto frame = borderRun(shot, place.width * 7 / 20, place.height, place.width / 8);
    ASSERT_TRUE(frame) << "the window shows its editor; screenshot in " << temp.path();

    // Ctrl+S with the field focused; the saved text once it is the wanted one.
    const auto saveAndRead = [&](const std::string& wanted) {
        xdotool("key ctrl+s");
        return savedText(
            TestSupport::waitForFile(project(), [&](const std::string& file) { return savedText(file) == wanted; }));
    };
    // All of the text selected, then the menu's colour tag.
    xdotool("mousemove " + at(place.x + frame->first + 40, place.y + frame->second + 40) +
            " sleep 0.3 click 1 sleep 0.3 key ctrl+a sleep 0.3 key ctrl+space sleep 0.8 key c sleep 0.8 type ff0000");
    xdotool("sleep 0.5");
    shot = X::screenshot(shown->window);
    if (shot) keep(shot, "colour.png");
    EXPECT_EQ(saveAndRead("<#ff0000>word<#>"), "<#ff0000>word<#>") << "screenshots in " << temp.path();
    // Still the field's: Ctrl+End goes to the end of the text, where a wait tag goes in.
    xdotool("key ctrl+End sleep 0.3 key ctrl+space sleep 0.8 key w sleep 0.8 type 5");
    xdotool("sleep 0.5");
    EXPECT_EQ(saveAndRead("<#ff0000>word<#><w5>"), "<#ff0000>word<#><w5>");

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace TextWindowGui
