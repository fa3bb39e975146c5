// SIGTERM while a menu of the real editor is open: the menu closes without a choice and the editor
// ends the orderly way, writing its resume file, instead of waiting in the menu's own loop with its
// window gone.
#include "tests/app/editor_program_test.h"
#include "tests/app/program_process.h"
#include "tests/app/timeline_bars.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Named: the unity batches of the tests share one translation unit.
namespace open_menu_exit {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

class OpenMenuExit : public TestSupport::EditorProgramTest {
protected:
    OpenMenuExit() : EditorProgramTest("menus.lmp2") {}
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        TestSupport::writeFile(project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                          "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                          "[0]\r\nlayer=0\r\nframe=0,99\r\n[0.0]\r\neffect.name=図形\r\n");
    }
};

TEST_F(OpenMenuExit, SigtermClosesTheOpenMenuAndTheEditorEndsWithItsResumeFile) {
    struct Case {
        const char* name;
        // Opens the menu, given the window's place and the object's bar on the screenshot.
        std::function<void(const X::Geometry&, const TestSupport::Bar&)> open;
    };
    const auto at = [](const X::Geometry& place, int x, int y) {
        return std::to_string(place.x + x) + " " + std::to_string(place.y + y);
    };
    const std::vector<Case> cases = {
        {"the object's menu",
         [&](const X::Geometry& place, const TestSupport::Bar& bar) {
             xdotool("mousemove " + at(place, bar.left + 50, bar.top + 8) + " sleep 0.3 click 3");
         }},
        {"a submenu of the menu beside the object",
         [&](const X::Geometry& place, const TestSupport::Bar& bar) {
             // Two rows below the object, then onto the first item, which opens the objects to add.
             const int x = bar.left + 150, y = bar.top + 60;
             xdotool("mousemove " + at(place, x, y) + " sleep 0.3 click 3 sleep 0.7 mousemove " +
                     at(place, x + 40, y + 14) + " sleep 0.2 mousemove " + at(place, x + 60, y + 16));
         }},
        {"the menu bar's file menu",
         [&](const X::Geometry& place, const TestSupport::Bar&) {
             xdotool("mousemove " + at(place, 30, 12) + " sleep 0.3 click 1");
         }},
    };
    for (const Case& menu : cases) {
        SCOPED_TRACE(menu.name);
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n");
        fs::remove(data() / "resume.lmp2");
        ProgramProcess editor(data(), true, {project().string()});
        const auto shown = waitForProject(editor);
        ASSERT_TRUE(shown) << editor.errorOutput();
        std::optional<TestSupport::Bar> bar;
        for (int attempt = 0; attempt < 100 && !bar; ++attempt) {
            bar = TestSupport::findBar(X::screenshot(shown->window), 95, 105);
            if (!bar) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(bar) << editor.errorOutput();
        menu.open(shown->place, *bar);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        editor.signal(SIGTERM);
        const int code = editor.wait(30000);
        // A pointer left pressed on a menu would hold the next case's.
        xdotool("key Escape");
        ASSERT_EQ(code, 0) << "the editor did not end\n" << editor.errorOutput();
        EXPECT_NE(editor.errorOutput().find("termination signal: ending the program."), std::string::npos);
        const std::string resume = TestSupport::readFile(data() / "resume.lmp2");
        EXPECT_NE(resume.find("frame=0,99"), std::string::npos) << resume;
        EXPECT_NE(resume.find("effect.name=図形"), std::string::npos) << resume;
    }
}

} // namespace open_menu_exit
