// The whole editor with an older input and output plug-in in %Plugin%: it registers both, each
// runs in its own host program beside the editor, and both hosts end when the editor exits.
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

struct Child {
    pid_t pid;
    std::string commandLine;
};

// The editor's child processes with their command lines (words joined by spaces).
std::vector<Child> childrenOf(pid_t parent) {
    std::vector<Child> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        for (char& c : words)
            if (c == '\0') c = ' ';
        children.push_back({pid_t(std::stoi(name)), words});
    }
    return children;
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(PluginHosts, TheEditorServesOlderPluginsThroughTwoHostsThatEndWithIt) {
    if (!X::open()) GTEST_SKIP() << "no display";
    TestSupport::TempDir temp;
    const fs::path data = temp.path() / "data";
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    fs::create_directories(data / "Plugin");
    fs::copy_file(LUMORA2_TEST_LMI, data / "Plugin" / "test_input.lmi");
    fs::copy_file(LUMORA2_TEST_LMO, data / "Plugin" / "test_output.lmo");
    TestSupport::ProgramProcess editor(data);
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("register input plugin [Test input]")) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("register output plugin [Test output]")) << editor.errorOutput();

    std::vector<pid_t> hosts;
    int inputHosts = 0, outputHosts = 0;
    for (const auto& child : childrenOf(editor.pid())) {
        const bool input = child.commandLine.find("/pipe32lmi 3 4") != std::string::npos;
        const bool output = child.commandLine.find("/pipe32lmo 3 4") != std::string::npos;
        inputHosts += input;
        outputHosts += output;
        if (input || output) hosts.push_back(child.pid);
    }
    EXPECT_EQ(inputHosts, 1);
    EXPECT_EQ(outputHosts, 1);

    X::requestClose(window);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    for (pid_t host : hosts) EXPECT_TRUE(gone(host)) << host;
    const std::string log = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(log, "register input plugin [Test input]"), 1) << log;
    EXPECT_EQ(TestSupport::countOccurrences(log, "register output plugin [Test output]"), 1) << log;
    // Both hosts went on quit, not on the kill after the time-out.
    EXPECT_EQ(log.find("kill pipe process"), std::string::npos) << log;
}

} // namespace
