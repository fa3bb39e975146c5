// The temporary folders of tests and benchmarks: those of processes that ended without removing
// theirs go when the next folder of the same prefix is made; those of live processes stay.
#include "tests/temp_folders.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(TempFolders, OnlyTheFoldersOfEndedProcessesGo) {
    const TestSupport::TempDir temp;
    const std::string ended = std::to_string(endedProcess()), live = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {"run-" + ended, false},
        {"run-" + ended + "-7", false},
        {"run-" + live + "-7", true},
        {"run-" + ended + "x", true}, // not a process id
        {"run--" + ended, true},
        {"walk-" + ended, true}, // another prefix
    };
    for (const Case& c : cases) TestSupport::writeFile(temp.path() / c.name / "file", "x");
    TestSupport::removeFoldersOfEndedProcesses(temp.path(), "run-");
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temp.path() / c.name), c.stays) << c.name;
}

TEST(TempFolders, ATestFolderNamesItsProcess) {
    const TestSupport::TempDir temp;
    EXPECT_EQ(temp.path().filename().string().rfind("lumora2-test-" + std::to_string(::getpid()) + "-", 0), 0u);
}

} // namespace
