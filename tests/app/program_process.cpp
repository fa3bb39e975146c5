/*
 * Runs the editor as a child process for tests and observes it from outside, through its exit
 * status and the file that takes its standard error. The constructor builds the environment and
 * spawns; after that running() is the one place that reaps the child, and the waits, signal() and
 * the destructor go by the flag and status it leaves. The waiting functions poll with short sleeps
 * and reread the whole file each time, so text written before the call counts too.
 */
#include "tests/app/program_process.h"

#include "tests/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace TestSupport {

std::filesystem::path editorPath() { return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumora2"; }

ProgramProcess::ProgramProcess(const std::filesystem::path& dataFolder, bool withDisplay,
                               const std::vector<std::string>& arguments, const std::vector<std::string>& replaced) {
    std::filesystem::create_directories(dataFolder);
    // The file lies beside the data folder, not in it: ".../data" gives ".../data-stderr.txt", so
    // the folder holds nothing the test's own capture put there.
    errorFile_ = dataFolder.parent_path() / (dataFolder.filename().string() + "-stderr.txt");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("LUMORA2_DATA=", 0) == 0) continue;
        if (!withDisplay && (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0)) continue;
        environment.push_back(text);
    }
    environment.push_back("LUMORA2_DATA=" + dataFolder.string());
    for (const auto& entry : replaced) {
        // The name keeps its "=", so that replacing "A=1" drops "A=0" but leaves "AB=2". This runs
        // after LUMORA2_DATA was added, so an entry can replace that one as well.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& kept) { return kept.rfind(name, 0) == 0; });
        if (entry.back() != '=') environment.push_back(entry);
    }
    // These pointers lead into the strings of `environment`, which must not change from here until
    // the spawn.
    std::vector<char*> envp;
    for (auto& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);

    const std::string program = editorPath().string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int result = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the message is made from the result and not
    // from errno.
    if (result != 0) throw std::runtime_error("posix_spawn " + program + ": " + std::strerror(result));
}

ProgramProcess::~ProgramProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        // The kill alone would leave a zombie; waiting reaps it.
        wait(5000);
    }
}

bool ProgramProcess::running() {
    // Once reaped, the pid may belong to another process, so it is not asked about again and the
    // first status stays.
    if (ended_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

void ProgramProcess::signal(int number) const {
    // A child that ended but was not reaped yet still holds its pid, so the signal cannot reach a
    // stranger.
    if (!ended_) ::kill(pid_, number);
}

int ProgramProcess::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        // On time-out the child is left running, and a later call can go on waiting for it.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
}

std::string ProgramProcess::errorOutput() const { return readFile(errorFile_); }

int countOccurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

bool ProgramProcess::waitForOutput(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (errorOutput().find(text) != std::string::npos) return true;
        if (!running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more look, for text written between the last read and the editor's end.
    return errorOutput().find(text) != std::string::npos;
}

bool ProgramProcess::waitForCount(const std::string& text, int count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (countOccurrences(errorOutput(), text) < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return countOccurrences(errorOutput(), text) >= count;
}

std::string waitForFileText(const std::filesystem::path& path, const std::string& text, bool present) {
    return waitForFile(
        path, [&](const std::string& content) { return (content.find(text) != std::string::npos) == present; });
}

std::string waitForFile(const std::filesystem::path& path, const std::function<bool(const std::string&)>& done) {
    std::string content;
    for (int i = 0; i < 100; ++i) {
        content = readFile(path);
        if (done(content)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return content;
}

} // namespace TestSupport
