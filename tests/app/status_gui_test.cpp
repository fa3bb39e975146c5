// The footer texts and the window title in the real start-up: they follow the opened project, its
// scene and the cursor, in the program's own templates, on screen and in the title bar.
#include "foundation/event_service.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

// Named: the unity batches of the tests share one translation unit.
namespace status_texts {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// A 640x360 scene at 30 fps with figures over frames 0..29 and 10..89.
const char* const projectText = "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                "audio.rate=44100\r\n"
                                "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n"
                                "[1]\r\nlayer=1\r\nframe=10,89\r\n[1.0]\r\neffect.name=図形\r\n";

class StatusTexts : public X::DisplayTest {};

TEST_F(StatusTexts, TheFooterAndTitleFollowTheOpenedProjectTheCursorAndAnEmptiedProject) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    auto& window = Window::WindowService::get();
    const std::string path = program.data().file("Holiday.take2.lmp2");
    TestSupport::writeFile(path, projectText);
    ASSERT_TRUE(edit.loadProject(path, false, true));
    TestSupport::pump(100);
    EXPECT_EQ(window.footer().leftText(), "Holiday.take2 / Root  640x360  30fps  44.1khz");
    EXPECT_EQ(window.footer().rightText(), "00:00:00.00 / 00:00:02.96  [1 / 90]");
    EXPECT_STREQ(gtk_window_get_title(window.window()), "Holiday.take2.lmp2");

    // The cursor moves as the timeline moves it: the time values follow, the scene values stay.
    auto scene = edit.getCurrentScene();
    scene->cursorFrame = 45;
    edit.eventService->frameListeners.raise(45);
    EXPECT_EQ(window.footer().rightText(), "00:00:01.50 / 00:00:02.96  [46 / 90]");
    EXPECT_EQ(window.footer().leftText(), "Holiday.take2 / Root  640x360  30fps  44.1khz");

    // What a new project does once its dialog is confirmed.
    edit.resetProject();
    TestSupport::pump(100);
    EXPECT_STREQ(gtk_window_get_title(window.window()), "Lumora Pelvan2");
    EXPECT_EQ(window.footer().leftText().rfind(" / Root  ", 0), 0u) << window.footer().leftText();
}

class StatusProgram : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(data() / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n");
        TestSupport::writeFile(project(), projectText);
    }
    fs::path data() const { return temp.path() / "data"; }
    fs::path project() const { return temp.path() / "Holiday.take2.lmp2"; }

    TestSupport::TempDir temp;
};

// Pixels of the footer strip (its bottom 24 rows) between x0 and x1 far from its background.
int footerTextPixels(const std::shared_ptr<GdkPixbuf>& shot, int x0, int x1) {
    const int height = gdk_pixbuf_get_height(shot.get());
    int count = 0;
    for (int y = height - 22; y < height - 2; ++y)
        for (int x = x0; x < x1; ++x)
            if (!X::near(X::pixel(shot, x, y), 0x181818, 60)) ++count;
    return count;
}

TEST_F(StatusProgram, TheTitleBarNamesTheOpenedProjectAndTheFooterShowsBothTexts) {
    TestSupport::ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    EXPECT_EQ(X::findWindow(editor.pid(), "^Holiday\\.take2\\.lmp2$", 10000), window);
    // The class the desktop entry names as its window's.
    EXPECT_EQ(X::textProperty(window, "WM_CLASS"), std::string("lumora2\0Lumora2\0", 16));

    const auto size = X::geometry(window);
    ASSERT_TRUE(size);
    std::shared_ptr<GdkPixbuf> shot;
    // The footer is drawn once the window is laid out: text on the left and on the right, none
    // in the middle where the two texts do not reach.
    for (int attempt = 0; attempt < 50; ++attempt) {
        shot = X::screenshot(window);
        ASSERT_TRUE(shot);
        if (footerTextPixels(shot, 0, size->width / 4) > 50) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(footerTextPixels(shot, 0, size->width / 4), 50);
    EXPECT_GT(footerTextPixels(shot, size->width * 3 / 4, size->width), 50);
    EXPECT_EQ(footerTextPixels(shot, size->width * 7 / 16, size->width * 9 / 16), 0);

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace status_texts
