// The log panel in the real editor, driven from outside as a user would: the display menu's item
// (through a key that keyboard.ini gives it) shows the panel with the log's lines, and its menu's
// "ログをコピー" puts them on the clipboard, newest first, each ended by CR LF.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

// Named: the unity batches of the tests share one translation unit.
namespace log_panel_program {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned infoColour = 0xffffff; // the INFO lines' colour

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The text lines, each of which must end in CR LF; empty when one does not.
std::vector<std::string> crLfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) return {};
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class LogPanelProgram : public TestSupport::EditorProgramTest {
protected:
    LogPanelProgram() : EditorProgramTest("log.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        // Every other panel hidden, so that the log panel is the one shown where it opens.
        std::string ini = "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n";
        for (const char* panel : {"Window.edit", "Window.preview", "Window.setting", "Window.scene.list",
                                  "Window.object.list", "Window.explorer:1"})
            ini += std::string("[") + panel + "]\r\nhide=1\r\n";
        TestSupport::writeFile(data() / "lumora2.ini", ini);
        // F8 for the display menu's log item.
        TestSupport::writeFile(data() / "keyboard.ini", "[shortcut.0]\r\nname=表示:ログ表示\r\ncode=119\r\n");
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n");
    }
    // The pixels of the window's lower half in the INFO lines' colour.
    static int infoPixels(unsigned long window) {
        const auto shot = X::screenshot(window);
        const auto place = X::geometry(window);
        if (!shot || !place) return -1;
        int count = 0;
        for (int y = place->height / 2; y < place->height; ++y)
            for (int x = 0; x < place->width; ++x)
                if (X::near(X::pixel(shot, x, y), infoColour, 10)) ++count;
        return count;
    }
    // The clipboard's UTF-8 text as the editor put it there (GTK's own text reading turns CR LF
    // into LF); empty when it holds none.
    static std::string clipboardText() {
        GtkSelectionData* data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                                 gdk_atom_intern_static_string("UTF8_STRING"));
        if (!data) return {};
        const int length = gtk_selection_data_get_length(data);
        std::string text;
        if (length > 0) text.assign(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), length);
        gtk_selection_data_free(data);
        return text;
    }
};

TEST_F(LogPanelProgram, TheDisplayMenuShowsTheLogAndItsCopyReachesTheClipboardNewestFirst) {
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);
    EXPECT_EQ(infoPixels(window), 0) << "no log lines while the panel is hidden";

    // The panel shows with the lines the log already holds; its timer paints them.
    int shown = 0;
    for (int attempt = 0; attempt < 3 && shown == 0; ++attempt) {
        xdotool("windowfocus --sync " + std::to_string(window) + " sleep 0.3 key F8 sleep 1");
        shown = infoPixels(window);
    }
    EXPECT_GT(shown, 50) << "INFO lines are drawn in the lower half";

    // The panel's menu at the bottom of the window, first item.
    const int x = place->x + place->width / 2;
    const int y = place->y + place->height - 40;
    std::string copied;
    for (int attempt = 0; attempt < 3 && copied.find("load project file") == std::string::npos; ++attempt) {
        xdotool("mousemove " + at(x, y) + " sleep 0.3 click 3 sleep 1 key Down sleep 0.3 key Return sleep 0.5");
        copied = clipboardText();
    }
    const auto lines = crLfLines(copied);
    ASSERT_GE(lines.size(), 2u) << "every line ends in CR LF:\n" << copied;
    const std::string errors = editor.errorOutput();
    // Each copied line is a line the log wrote (standard error has them all), each written before
    // the one copied above it.
    std::size_t before = errors.size();
    for (const auto& line : lines) {
        ASSERT_GT(before, 0u) << line;
        const auto where = errors.rfind(line, before - 1);
        ASSERT_NE(where, std::string::npos) << "newest first: " << line;
        before = where;
    }
    EXPECT_NE(copied.find("load project file : " + project().string() + "\r\n"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("[VERBOSE]"), std::string::npos) << "the view holds INFO and above only";

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    // The panel stays shown at the next start.
    const std::string ini = TestSupport::readFile(data() / "lumora2.ini");
    const auto start = ini.find("[Window.log]\r\n");
    ASSERT_NE(start, std::string::npos) << ini;
    const std::string section = ini.substr(start, ini.find("\r\n[", start) - start);
    EXPECT_NE(section.find("\r\nhide=0"), std::string::npos) << section;
}

} // namespace log_panel_program
