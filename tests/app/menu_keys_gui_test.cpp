// The edit menu's default keys in the real editor, driven by xdotool: the cursor and focus moves
// as the saved project keeps them, and the frame image on the clipboard as a PNG of the scene's size
// with the editor still ending at once afterwards.
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/model/saved_timeline.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;
using TestSupport::ProgramProcess;

class MenuKeysProgram : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n");
        // F8 for the image copy, which has no default key.
        TestSupport::writeFile(data() / "keyboard.ini",
                               "[shortcut.0]\r\nname=編集:クリップボードにイメージをコピー\r\ncode=119\r\n");
        // Layer 0 covers 0..29, layer 1 holds 10..29 and 40..50, layer 2 60..89.
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=320\r\nvideo.height=180\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n"
                                          "[1]\r\nlayer=1\r\nframe=10,29\r\n[1.0]\r\neffect.name=図形\r\n"
                                          "[2]\r\nlayer=1\r\nframe=40,50\r\n[2.0]\r\neffect.name=図形\r\n"
                                          "[3]\r\nlayer=2\r\nframe=60,89\r\n[3.0]\r\neffect.name=図形\r\n");
    }
    fs::path data() const { return temp.path() / "data"; }
    fs::path project() const { return temp.path() / "keys.lmp2"; }
    // Starts the editor on the project and gives its window the keyboard.
    unsigned long open(ProgramProcess& editor) {
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        if (window == 0) return 0;
        if (!editor.waitForOutput("load project file : " + project().string())) return 0;
        X::run("xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.5");
        return window;
    }
    static void keys(const std::string& names) { X::run("xdotool key --delay 150 " + names + " sleep 0.5"); }

    TestSupport::TempDir temp;
};

TEST_F(MenuKeysProgram, TheDefaultKeysMoveTheCursorAndTheFocusAsTheSavedProjectShows) {
    ProgramProcess editor(data(), true, {project().string()});
    ASSERT_NE(open(editor), 0u) << editor.errorOutput();
    // End: the last frame 89; Home: 0; three custom steps "5f": 15; Right, Left: 15.
    keys("End Home Page_Down Page_Down Page_Down Right Left");
    // Tab twice at 15: the stack's top (layer 0), then the one below (layer 1, 10..29).
    keys("Tab Tab");
    // ".": the next object on layer 1, with the cursor at its start (40); Left: 39.
    keys("period Left");
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    const std::string saved = TestSupport::readFile(data() / "resume.lmp2");
    EXPECT_EQ(EditTest::savedTimeline(saved), "0:0,29 1:10,29 1:40,50* 2:60,89") << saved;
    EXPECT_NE(saved.find("cursor.frame=39\r\n"), std::string::npos) << saved;
    EXPECT_EQ(editor.errorOutput().find("[ERROR]"), std::string::npos) << editor.errorOutput();
}

TEST_F(MenuKeysProgram, TheImageCopyPutsAPngOfTheScenesSizeOnTheClipboardAndTheEditorStillEndsAtOnce) {
    ProgramProcess editor(data(), true, {project().string()});
    ASSERT_NE(open(editor), 0u) << editor.errorOutput();
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_clear(clipboard);
    keys("F8");
    GtkSelectionData* png = nullptr;
    for (int attempt = 0; attempt < 100 && !png; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        png = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("image/png"));
    }
    ASSERT_TRUE(png) << editor.errorOutput();
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(png, &length);
    ASSERT_GT(length, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 8), "\x89PNG\r\n\x1a\n");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, bytes, static_cast<gsize>(length), nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image), 320);
    EXPECT_EQ(gdk_pixbuf_get_height(image), 180);
    g_object_unref(loader);
    gtk_selection_data_free(png);

    // Copied again and ended right away: the copy must not hold the exit.
    keys("F8");
    const auto asked = std::chrono::steady_clock::now();
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
}

} // namespace
