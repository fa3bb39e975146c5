/*
 * Runs a host program as a child process joined to the test by two one-way pipes. The constructor
 * fills the Plugin folder, start spawns the child and keeps the parent's ends, and wait collects
 * the exit status. A positive pid_ means a child is still to be collected; wait resets it, so the
 * destructor kills only a host nobody waited for.
 */
#include "tests/hosts/host_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace TestSupport {

HostRunner::HostRunner(const std::vector<std::string>& plugins) {
    std::filesystem::create_directories(data_.path() / "Plugin");
    for (const std::string& plugin : plugins)
        std::filesystem::copy_file(plugin, data_.path() / "Plugin" / std::filesystem::path(plugin).filename());
}

HostRunner::~HostRunner() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void HostRunner::start(const std::string& program, const std::vector<std::string>& arguments) {
    int toHost[2], fromHost[2];
    if (pipe2(toHost, O_CLOEXEC) != 0 || pipe2(fromHost, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    setenv("LUMORA2_DATA", data_.str().c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies on 3 and 4 lose the close-on-exec flag, so they survive into the host while the
    // original descriptors close there.
    posix_spawn_file_actions_adddup2(&actions, toHost[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromHost[1], 4);
    auto spawn = [&](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        return posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    };
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    int result = spawn(words);
    if (result == ENOEXEC) {
        words.insert(words.begin(), "qemu-i386");
        result = spawn(words);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(toHost[0]);
    // If this write end stayed open here, a read would never meet the end of the stream after the
    // host has gone.
    close(fromHost[1]);
    if (result != 0) throw std::runtime_error("posix_spawn failed");
    pipe_ = std::make_unique<System::Pipe>(fromHost[0], toHost[1]);
}

int HostRunner::wait(bool keepPipe) {
    if (!keepPipe) pipe_.reset();
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string HostRunner::logFile(const std::string& hostName) const {
    return (data_.path() / "Log" / (hostName + ".log")).string();
}

} // namespace TestSupport
