/*
 * Runs the editor and bench_render as separate processes on a project file and judges them by
 * their exit status, log and saved files. The editor check writes its settings first, so that
 * ending the process leaves a resume file to compare. The render check adds expectations to the
 * plain runner, which asserts nothing itself and leaves its result to the caller.
 */
#include "tests/app/editor_round_trip.h"

#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/command_run.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>

namespace TestSupport {

// A failed ASSERT returns from this function only, so a caller that goes on must test
// HasFatalFailure.
void expectEditorKeepsProject(const std::filesystem::path& data, const std::filesystem::path& file,
                              const std::string& written) {
    writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n");
    ProgramProcess editor(data, true, {file.string()});
    ASSERT_NE(X::findMainWindow(editor.pid(), 30000), 0u) << editor.errorOutput();
    // The window can show before the project is loaded; a signal sent then could end the editor
    // without it.
    ASSERT_TRUE(editor.waitForOutput("load project file : " + file.string())) << editor.errorOutput();
    editor.signal(SIGTERM);
    // Exit code 0 shows an orderly end, not death by the signal, and the resume file is read only
    // after it.
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    const std::string log = editor.errorOutput();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
    ASSERT_TRUE(std::filesystem::exists(data / "resume.lmp2")) << log;
    // Comparing inside EXPECT_TRUE keeps two whole project texts out of the failure message.
    EXPECT_TRUE(readFile(data / "resume.lmp2") == written) << "the project changed in the editor";
}

BenchRun runBenchRender(const std::filesystem::path& data, const std::filesystem::path& file, int frames,
                        const std::filesystem::path& avi) {
    namespace fs = std::filesystem;
    const fs::path bench = fs::read_symlink("/proc/self/exe").parent_path() / "bench_render";
    fs::create_directories(data);
    if (!fs::exists(data / "lumora2.ini")) writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    const fs::path errors = data / "bench_stderr.txt";
    std::string command = "LUMORA2_DATA=" + data.string() + " " + bench.string() + " --project " + file.string() +
                          " --frames " + std::to_string(frames);
    if (!avi.empty()) command += " --out " + avi.string();
    command += " 2> " + errors.string();
    const CommandRun ran = runCommand(command);
    return {ran.status == 0, ran.out, readFile(errors)};
}

std::string expectBenchRenders(const std::filesystem::path& data, const std::filesystem::path& file, int frames) {
    namespace fs = std::filesystem;
    const fs::path bench = fs::read_symlink("/proc/self/exe").parent_path() / "bench_render";
    if (!fs::exists(bench)) {
        // GTEST_SKIP returns without a value, which a function answering a string cannot do, so a
        // lambda takes that return.
        [] { GTEST_SKIP() << "bench_render is not built"; }();
        return {};
    }
    const BenchRun run = runBenchRender(data, file, frames);
    const std::string& log = run.log;
    const std::string& out = run.out;
    EXPECT_TRUE(run.succeeded) << log;
    // The trailing space keeps a count of 4 from matching "frames=40".
    EXPECT_NE(out.find("frames=" + std::to_string(frames) + " "), std::string::npos) << out << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    return log;
}

} // namespace TestSupport
