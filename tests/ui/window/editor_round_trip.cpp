/*
 * Opens a project in a separate editor process, ends it with SIGTERM once the log reports the
 * load, and compares the resume.lmp2 it leaves with the expected text.
 */
#include "tests/ui/window/editor_round_trip.h"

#include "tests/test_support.h"
#include "tests/ui/window/program_process.h"
#include "tests/ui/window/x_display.h"

#include <gtest/gtest.h>

#include <csignal>

namespace TestSupport {

void expectEditorKeepsProject(const std::filesystem::path& data, const std::filesystem::path& file,
                              const std::string& written) {
    // Written before the start, so that the program finds these settings when it comes up.
    writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n");
    ProgramProcess editor(data, true, {file.string()});
    ASSERT_NE(X::findMainWindow(editor.pid(), 30000), 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + file.string())) << editor.errorOutput();
    editor.signal(SIGTERM);
    // The file is read after the process has ended, when it can no longer change.
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    const std::string log = editor.errorOutput();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
    ASSERT_TRUE(std::filesystem::exists(data / "resume.lmp2")) << log;
    EXPECT_TRUE(readFile(data / "resume.lmp2") == written) << "the project changed in the editor";
}

} // namespace TestSupport
