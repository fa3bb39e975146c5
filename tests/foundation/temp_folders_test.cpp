// The temporary folders of tests and benchmarks: those of processes that ended without removing
// theirs go when the next folder of the same prefix is made; those of live processes stay.
#include "bench/bench_folder.h"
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
        {"run-" + ended + "-7", false},
        {"run-" + ended + "-0", false},
        {"run-" + live + "-7", true},
        // Not of the form "<pid>-<n>": another program's, or an older run's whose number is random.
        {"run-" + ended, true},
        {"run-" + ended + "-", true},
        {"run-" + ended + "-7x", true},
        {"run-" + ended + "-7-8", true},
        {"run-" + ended + "x", true},
        {"run-" + ended + "x-7", true},
        {"run-" + ended + "_7", true},
        {"run--" + ended, true},
        {"run--" + ended + "-7", true},
        {"run-0" + ended + "-7", true},
        {"run-" + ended + "12345678901-7", true},
        {"run-", true},
        {"run-a7", true},
        {"walk-" + ended + "-7", true}, // another prefix
    };
    for (const Case& c : cases) TestSupport::writeFile(temp.path() / c.name / "file", "x");
    TestSupport::removeFoldersOfEndedProcesses(temp.path(), "run-");
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temp.path() / c.name), c.stays) << c.name;
}

TEST(TempFolders, TestAndBenchmarkFoldersNameTheirProcessInTheFormThatIsCleared) {
    const TestSupport::TempDir temp;
    EXPECT_EQ(TestSupport::folderProcess(temp.path().filename().string(), "lumora2-test-"), ::getpid());
    const BenchSupport::TempFolder first("folders_test"), second("folders_test");
    EXPECT_NE(first.path(), second.path());
    for (const auto* folder : {&first, &second}) {
        EXPECT_TRUE(fs::is_directory(folder->path()));
        EXPECT_EQ(TestSupport::folderProcess(folder->path().filename().string(), "lumora2_folders_test_"), ::getpid());
    }
}

} // namespace
