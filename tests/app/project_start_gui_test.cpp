#include "model/project.h"
#include "model/scene.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

class ProjectStart : public X::DisplayTest {
protected:
    fs::path data() const { return temp.path() / "data"; }
    // A main ini whose log lines reach standard error, with the group "Edit" given.
    void writeIni(const std::string& editGroup) const {
        TestSupport::writeFile(data() / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\n" + editGroup);
    }
    // A project file with a named root scene of 640×360, written by the project writer.
    static void writeProject(const fs::path& path, const std::string& storedPath) {
        fs::create_directories(path.parent_path());
        Edit::Project project;
        project.path = storedPath;
        auto scene = project.getScene(0);
        scene->name = "DemoRoot";
        scene->width = 640;
        scene->height = 360;
        project.saveProjectFile(path.string());
    }
    TestSupport::TempDir temp;
};

TEST_F(ProjectStart, TheProjectNamedOnTheCommandLineBecomesCurrent) {
    const fs::path project = temp.path() / "x" / "demo.lmp2";
    writeProject(project, project.string());
    writeIni("AutoBackup=0\r\n");
    ProgramProcess editor(data(), true, {"-x", project.string()});
    ASSERT_NE(X::findMainWindow(editor.pid(), 20000), 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project.string())) << editor.errorOutput();
    EXPECT_TRUE(editor.waitForOutput("set current scnene [DemoRoot](0)")) << editor.errorOutput();

    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    // The opened project leads the recent projects; it was not changed, so no backup was kept.
    const std::string history = TestSupport::readFile(data() / "history.ini");
    EXPECT_NE(history.find("1=" + project.string() + "\r\n"), std::string::npos) << history;
    EXPECT_TRUE(fs::is_empty(data() / "Backup")) << editor.errorOutput();
    EXPECT_FALSE(fs::exists(data() / "resume.lmp2"));
}

TEST_F(ProjectStart, WithResumeOnTheResumeFileIsReopened) {
    const fs::path project = temp.path() / "x" / "saved.lmp2";
    writeProject(data() / "resume.lmp2", project.string());
    writeIni("EditResume=1\r\n");
    ProgramProcess editor(data());
    ASSERT_NE(X::findMainWindow(editor.pid(), 20000), 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + (data() / "resume.lmp2").string()))
        << editor.errorOutput();
    EXPECT_TRUE(editor.waitForOutput("set current scnene [DemoRoot](0)")) << editor.errorOutput();
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    // The project file is gone, so the restored work is unsaved: it is kept for the next start.
    EXPECT_TRUE(fs::exists(data() / "resume.lmp2")) << editor.errorOutput();
}

TEST_F(ProjectStart, AResumeFileWithAnUnreadableObjectIsKeptAsItWasBeforeTheExitWritesIt) {
    // One object the editor reads and one whose effect it does not know.
    const std::string original =
        "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=DemoRoot\r\nvideo.width=640\r\n"
        "video.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\n"
        "effect.name=図形\r\n[1]\r\nlayer=1\r\nframe=0,9\r\n[1.0]\r\neffect.name=どこにも無い効果\r\n";
    fs::create_directories(data());
    TestSupport::writeFile(data() / "resume.lmp2", original);
    writeIni("EditResume=1\r\nAutoBackup=0\r\n");
    ProgramProcess editor(data());
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + (data() / "resume.lmp2").string()))
        << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("object dropped. [1]")) << editor.errorOutput();
    // The box that tells of the dropped object.
    const unsigned long box = X::findBoxBeside(editor.pid(), window, 20000);
    ASSERT_NE(box, 0u) << editor.errorOutput();
    X::requestClose(box);
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    const std::string log = editor.errorOutput();
    const fs::path kept = data() / "resume.lmp2.unreadable-1";
    ASSERT_TRUE(fs::exists(kept)) << log;
    EXPECT_TRUE(TestSupport::readFile(kept) == original);
    EXPECT_EQ(TestSupport::countOccurrences(log, "file that did not load whole kept as : " + kept.string()), 1) << log;
    // The new resume file holds what did load.
    const std::string resumed = TestSupport::readFile(data() / "resume.lmp2");
    EXPECT_NE(resumed, original);
    EXPECT_NE(resumed.find("図形"), std::string::npos) << resumed;
}

// The box that tells of a dropped object is posted as a source text and shown translated when the
// language file holds the whole text; the log keeps the source text.
TEST_F(ProjectStart, TheDroppedObjectBoxIsShownOnceInTheUsersLanguage) {
    const fs::path project = temp.path() / "x" / "dropped.lmp2";
    fs::create_directories(project.parent_path());
    TestSupport::writeFile(
        project, "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=DemoRoot\r\nvideo.width=640\r\n"
                 "video.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\n"
                 "effect.name=図形\r\n[1]\r\nlayer=1\r\nframe=0,9\r\n[1.0]\r\neffect.name=どこにも無い効果\r\n");
    fs::create_directories(data() / "Language");
    TestSupport::writeFile(
        data() / "Language" / "English.lml2",
        "[Message]\r\n一部のオブジェクトの読み込みに失敗しました=Some objects could not be read\r\n");
    TestSupport::writeFile(data() / "lumora2.ini",
                           "[Logger]\r\nDebuggerLogLevel=1\r\n[Translate]\r\nLanguage=English\r\n"
                           "[Edit]\r\nAutoBackup=0\r\n");
    ProgramProcess editor(data(), true, {"-x", project.string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("Some objects could not be read")) << editor.errorOutput();
    const unsigned long box = X::findBoxBeside(editor.pid(), window, 20000);
    ASSERT_NE(box, 0u) << editor.errorOutput();
    X::requestClose(box);
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    const std::string log = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(log, "shown translated.\nSome objects could not be read"), 1) << log;
    EXPECT_EQ(TestSupport::countOccurrences(log, "show error dialog.\n一部のオブジェクトの読み込みに失敗しました"), 1)
        << log;
}

} // namespace
