// Script files that never end, in the real editor on both Lua engines: the render thread stays in
// the script, yet SIGTERM (as closing the window) ends the editor the orderly way, since the exit
// asks every running script to stop; and a drag in the timeline lands, since an edit that waits for
// the render asks its script to stop. A loop that hears no such request still lets it end, with its
// settings written.
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/timeline_bars.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// LuaJIT runs a loop of plain Lua as machine code that nothing reaches; its loop calls the
// program, as a script's loops over obj.draw or rand do. The compiled loop calls nothing.
constexpr const char* luaScript = "--script:lua\r\nwhile true do end\r\n";
constexpr const char* jitScript = "while true do rand(0, 1) end\r\n";
constexpr const char* compiledScript = "local n = 0\r\nwhile true do n = n + 1 end\r\n";

constexpr const char* initialSettings =
    "[Logger]\r\nDebuggerLogLevel=1\r\nFileLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n";

void writeEndlessScripts(const TestSupport::DataFolder& data) {
    data.write("Script/endless_lua.anm2", luaScript);
    data.write("Script/endless_jit.anm2", jitScript);
    data.write("Script/endless_compiled.anm2", compiledScript);
}

class EndlessScripts : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data() / "Script");
        TestSupport::writeFile(data() / "Script/endless_lua.anm2", luaScript);
        TestSupport::writeFile(data() / "Script/endless_jit.anm2", jitScript);
        TestSupport::writeFile(data() / "Script/endless_compiled.anm2", compiledScript);
        TestSupport::writeFile(data() / "lumora2.ini", initialSettings);
        fs::create_directories(project().parent_path());
        TestSupport::InProcessProgram program(writeEndlessScripts);
        writeProject(project(), {"endless_lua", "endless_jit"});
        writeProject(compiledProject(), {"endless_compiled"});
        writeProject(luaDragProject(), {"endless_lua"}, 99);
        writeProject(jitDragProject(), {"endless_jit"}, 99);
    }
    // Shapes on the first layers over frames 0 to `lastFrame`, each with one of the script files as
    // its filter.
    static void writeProject(const fs::path& path, std::initializer_list<const char*> scripts, int lastFrame = 9) {
        auto* registry = Edit::EffectRegistry::current();
        Edit::Project file;
        file.path = path.string();
        Edit::Scene& scene = *file.getScene(0);
        scene.width = 160;
        scene.height = 90;
        int layer = 0;
        for (const char* script : scripts) {
            auto object = scene.addObject(layer++, 0, lastFrame);
            object->setEffectByDefine(registry->findEffect("図形"));
            object->addEffectByName(script);
        }
        scene.flushLayers();
        file.saveProjectFile(path.string());
    }
    fs::path data() const { return temp.path() / "data"; }
    fs::path project() const { return temp.path() / "x" / "endless.lmp2"; }
    fs::path compiledProject() const { return temp.path() / "x" / "compiled.lmp2"; }
    fs::path luaDragProject() const { return temp.path() / "x" / "drag_lua.lmp2"; }
    fs::path jitDragProject() const { return temp.path() / "x" / "drag_jit.lmp2"; }

    TestSupport::TempDir temp;
};

TEST_F(EndlessScripts, TheEditorEndsOnSigtermWhileAScriptFileLoops) {
    TestSupport::ProgramProcess editor(data(), true, {project().string()});
    ASSERT_NE(X::findMainWindow(editor.pid(), 30000), 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load script module")) << editor.errorOutput();
    // The render thread is inside the loop by now.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(60000), 0) << "the editor did not end\n" << editor.errorOutput();
    EXPECT_NE(editor.errorOutput().find("the program is closing"), std::string::npos) << editor.errorOutput();
    // Both loops heard the request: the exit released everything as usual.
    EXPECT_EQ(editor.errorOutput().find("a render thread has not stopped"), std::string::npos) << editor.errorOutput();
}

// The render thread stays in the compiled loop even when asked to stop: the exit, from the
// window's close or from SIGTERM, waits for it a few seconds, then ends the editor with its normal
// exit code, the settings, the recent projects and the log written.
TEST_F(EndlessScripts, TheEditorEndsWhileACompiledLoopHearsNoStop) {
    for (const bool byWindow : {true, false}) {
        SCOPED_TRACE(byWindow ? "window closed" : "SIGTERM");
        TestSupport::writeFile(data() / "lumora2.ini", initialSettings);
        fs::remove_all(data() / "Log");
        fs::remove(data() / "history.ini");
        TestSupport::ProgramProcess editor(data(), true, {compiledProject().string()});
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        ASSERT_TRUE(editor.waitForOutput("load project file : " + compiledProject().string())) << editor.errorOutput();
        ASSERT_TRUE(editor.waitForOutput("load script module")) << editor.errorOutput();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (byWindow)
            X::requestClose(window);
        else
            editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(60000), 0) << "the editor did not end\n" << editor.errorOutput();
        const std::string errors = editor.errorOutput();
        EXPECT_NE(errors.find("a render thread has not stopped within 5 seconds"), std::string::npos) << errors;
        const std::string settings = TestSupport::readFile(data() / "lumora2.ini");
        EXPECT_NE(settings.find("[Window]"), std::string::npos) << settings;
        EXPECT_NE(settings.find("DebuggerLogLevel=1"), std::string::npos) << settings;
        EXPECT_NE(TestSupport::readFile(data() / "history.ini").find(compiledProject().string()), std::string::npos);
        std::string logs;
        for (const auto& entry : fs::directory_iterator(data() / "Log")) logs += TestSupport::readFile(entry.path());
        EXPECT_NE(logs.find("ending without the releases (exit code 0)."), std::string::npos) << logs;
    }
}

// A drag of the object whose filter loops, while the render thread is inside the loop: each move's
// edit waits for the render's read of the project, asks the script to stop after a moment, and
// lands; the window answers, the log says why the script stopped, and the editor ends promptly,
// with the moved object and its filter in the resume file, after the drag or in its middle.
TEST_F(EndlessScripts, ADragLandsWhileTheObjectsScriptFileLoops) {
    struct Case {
        fs::path file;
        bool held; // SIGTERM comes while the button is still down
    };
    for (const Case& drag : {Case{luaDragProject(), false}, Case{jitDragProject(), false}, Case{luaDragProject(), true},
                             Case{jitDragProject(), true}}) {
        const fs::path& file = drag.file;
        SCOPED_TRACE(file.filename().string() + (drag.held ? " held" : ""));
        TestSupport::writeFile(data() / "lumora2.ini",
                               std::string(initialSettings) + "SingleClickFocusLayerObject=0\r\nEditResume=1\r\n");
        fs::remove(data() / "resume.lmp2");
        TestSupport::ProgramProcess editor(data(), true, {file.string()});
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        ASSERT_NE(window, 0u) << editor.errorOutput();
        ASSERT_TRUE(editor.waitForOutput("load script module")) << editor.errorOutput();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto geometry = X::geometry(window);
        ASSERT_TRUE(geometry);
        // At one pixel per frame the object of frames 0 to 99 is 100 pixels wide.
        const auto barAt = [&](int right) {
            std::optional<TestSupport::Bar> bar;
            for (int attempt = 0; attempt < 150; ++attempt) {
                bar = TestSupport::findBar(X::screenshot(window), 95, 105);
                if (bar && (right == -1 || bar->right == right)) return bar;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return right == -1 ? std::nullopt : bar;
        };
        const auto before = barAt(-1);
        ASSERT_TRUE(before) << editor.errorOutput();
        const std::string x = std::to_string(geometry->x + before->left + 50);
        const std::string y = std::to_string(geometry->y + before->top + 8);
        X::run("xdotool mousemove " + x + " " + y + " sleep 0.2 mousedown 1");
        for (int step = 1; step <= 10; ++step)
            X::run("xdotool mousemove " + std::to_string(geometry->x + before->left + 50 + step * 20) + " " + y +
                   " sleep 0.05");
        if (!drag.held) X::run("xdotool sleep 0.2 mouseup 1");
        const auto after = barAt(before->right + 200);
        ASSERT_TRUE(after) << editor.errorOutput();
        EXPECT_EQ(after->right - before->right, 200) << editor.errorOutput();
        // The window's close would ask first whether to save the moved object.
        const auto closing = std::chrono::steady_clock::now();
        editor.signal(SIGTERM);
        const int exitCode = editor.wait(60000);
        if (drag.held) X::run("xdotool mouseup 1");
        ASSERT_EQ(exitCode, 0) << "the editor did not end\n" << editor.errorOutput();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5)) << editor.errorOutput();
        const std::string errors = editor.errorOutput();
        EXPECT_NE(errors.find("script stopped: an edit is waiting for it."), std::string::npos) << errors;
        EXPECT_EQ(errors.find("a render thread has not stopped"), std::string::npos) << errors;
        // The exit kept the moved object in the resume file, with its script filter.
        TestSupport::InProcessProgram program(writeEndlessScripts);
        Edit::Project resumed;
        resumed.loadProjectFile((data() / "resume.lmp2").string());
        const auto& entry = resumed.getScene(0)->getLayerEntry(0);
        ASSERT_EQ(entry.objects.size(), 1u) << errors;
        EXPECT_EQ(entry.objects[0]->start, 200);
        EXPECT_EQ(entry.objects[0]->end, 299);
        std::string names;
        for (const auto& effect : entry.objects[0]->effects) names += std::string(effect->name) + ";";
        EXPECT_NE(names.find(file == luaDragProject() ? "endless_lua;" : "endless_jit;"), std::string::npos) << names;
    }
}

} // namespace
