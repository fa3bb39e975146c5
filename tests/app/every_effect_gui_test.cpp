// A project holding one object of every built-in effect goes through the real editor unchanged:
// reopened from the resume file, and opened from the command line.
#include "tests/app/every_effect_project.h"
#include "tests/app/in_process_program.h"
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

class EveryEffect : public X::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
    }
    fs::path data() const { return temp.path() / "data"; }

    // The project, written by the program's own services built in this process on a data folder
    // of their own.
    std::string writeProject(const fs::path& file, const std::string& storedPath) {
        TestSupport::InProcessProgram program;
        return TestSupport::writeEveryEffectProject(file, storedPath);
    }
    void writeIni(const std::string& editGroup) const {
        TestSupport::writeFile(
            data() / "lumora2.ini",
            "[Logger]\r\nDebuggerLogLevel=1\r\n[Window.preview]\r\nhide=1\r\n[Edit]\r\nAutoBackup=0\r\n" + editGroup);
    }
    // The log holds no error, no dropped object and no partial-load box.
    static void expectCleanLog(const std::string& log) {
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
        EXPECT_EQ(log.find("一部のオブジェクトの読み込みに失敗しました"), std::string::npos) << log;
    }

    TestSupport::TempDir temp;
};

TEST_F(EveryEffect, TheResumeFileComesBackByteForByte) {
    const fs::path resume = data() / "resume.lmp2";
    // Its own file does not exist, so the reopened project counts as unsaved and is kept again.
    const std::string written = writeProject(resume, (temp.path() / "x" / "every.lmp2").string());
    ASSERT_NE(written.find("\r\nYUV=BT.709,1\r\n"), std::string::npos);
    writeIni("EditResume=1\r\n");

    ProgramProcess editor(data());
    ASSERT_NE(X::findMainWindow(editor.pid(), 30000), 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + resume.string())) << editor.errorOutput();
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();

    expectCleanLog(editor.errorOutput());
    EXPECT_TRUE(TestSupport::readFile(resume) == written) << "the resume file changed";
}

TEST_F(EveryEffect, TheProjectOpensFromTheCommandLineWhole) {
    const fs::path project = temp.path() / "x" / "every.lmp2";
    fs::create_directories(project.parent_path());
    const std::string written = writeProject(project, project.string());
    writeIni("EditResume=1\r\n");

    ProgramProcess editor(data(), true, {project.string()});
    ASSERT_NE(X::findMainWindow(editor.pid(), 30000), 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project.string())) << editor.errorOutput();
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();

    expectCleanLog(editor.errorOutput());
    // The resume file kept at exit holds the project as the editor had it: every object.
    ASSERT_TRUE(fs::exists(data() / "resume.lmp2")) << editor.errorOutput();
    EXPECT_TRUE(TestSupport::readFile(data() / "resume.lmp2") == written) << "objects differ";
    EXPECT_TRUE(TestSupport::readFile(project) == written) << "the project file changed";

    // The next start reopens the resume file of that clean exit; it equals the saved project, so
    // nothing counts as unsaved, and closing the window needs no question.
    ProgramProcess again(data());
    const auto window = X::findMainWindow(again.pid(), 30000);
    ASSERT_NE(window, 0u) << again.errorOutput();
    ASSERT_TRUE(again.waitForOutput("load project file : " + (data() / "resume.lmp2").string())) << again.errorOutput();
    X::requestClose(window);
    ASSERT_EQ(again.wait(30000), 0) << again.errorOutput();
    expectCleanLog(again.errorOutput());
    EXPECT_TRUE(TestSupport::readFile(data() / "resume.lmp2") == written);
    EXPECT_TRUE(fs::is_empty(data() / "Backup")) << again.errorOutput();
}

} // namespace
