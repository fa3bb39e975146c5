/*
 * Starts a host program on two pipes, watches it through a process descriptor and ends it again.
 * Starting builds the pipes, places the host's ends on fixed numbers in the child and hands our
 * ends to the base class only when everything has succeeded. Ending is one routine shared by the
 * destructor, a broken channel, a restart and a failed start, so it copes with a half-built state.
 * The wait for an answer only watches the descriptors; reading what arrived is left to the caller.
 */
#include "foundation/pipe_process.h"

#include "foundation/exception.h"
#include "foundation/log.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace System {
namespace {

constexpr std::string_view startPlace = "System::PipeProcess::start";

std::vector<std::string>& launchPrefix() {
    static std::vector<std::string> prefix{"qemu-i386"};
    return prefix;
}

// Owns a descriptor until released; keeps the error paths of start() short.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int result = fd;
        fd = -1;
        return result;
    }
};

// Moves a descriptor above the host's fixed numbers, so that placing the two ends onto 3 and 4
// never overwrites the other end.
int moveHigh(Descriptor& descriptor) {
    // Takes the lowest free number from 10 up. On failure the old descriptor stays in its owner,
    // which still closes it.
    int moved = ::fcntl(descriptor.fd, F_DUPFD_CLOEXEC, 10);
    if (moved < 0) return -1;
    ::close(descriptor.fd);
    descriptor.fd = moved;
    return moved;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Returns 0 or an error number directly, not through errno. The argv pointers point into the
// strings of `arguments`, which must stay unchanged during the call.
int spawn(pid_t& pid, const std::vector<std::string>& arguments, bool searchPath, SpawnSetup& setup) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return searchPath ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ)
                      : posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
}

} // namespace

PipeProcess::~PipeProcess() { terminate(); }

void PipeProcess::setLaunchPrefix(std::vector<std::string> prefix) { launchPrefix() = std::move(prefix); }

// Runs inside the failing transfer, so that transfer may block for up to the terminate time-out
// before its error is raised.
void PipeProcess::onBroken() { terminate(); }

void PipeProcess::start(const std::string& programPath) {
    terminate();
    ignoreBrokenPipeSignal();
    broken_ = false;
    try {
        int hostToUs[2], usToHost[2];
        if (::pipe2(hostToUs, O_CLOEXEC) != 0) throw buildLastErrorException("pipe2", startPlace);
        Descriptor ourRead{hostToUs[0]}, hostWrite{hostToUs[1]};
        if (::pipe2(usToHost, O_CLOEXEC) != 0) throw buildLastErrorException("pipe2", startPlace);
        Descriptor hostRead{usToHost[0]}, ourWrite{usToHost[1]};
        if (moveHigh(hostRead) < 0 || moveHigh(hostWrite) < 0) throw buildLastErrorException("fcntl", startPlace);

        SpawnSetup setup;
        // The order matters: with the host's ends at 10 and 11, they are copied to 3 and 4 first,
        // and then everything from 5 up is closed, the originals included.
        posix_spawn_file_actions_adddup2(&setup.actions, hostRead.fd, hostReadFd);
        posix_spawn_file_actions_adddup2(&setup.actions, hostWrite.fd, hostWriteFd);
        posix_spawn_file_actions_addclosefrom_np(&setup.actions, hostWriteFd + 1);
        // The host starts with default signal handling and nothing blocked, whatever this
        // process has changed for itself (SIGPIPE above all).
        sigset_t defaults, mask;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigemptyset(&mask);
        posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
        posix_spawnattr_setsigmask(&setup.attributes, &mask);
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<std::string> arguments{programPath, std::to_string(hostReadFd), std::to_string(hostWriteFd)};
        pid_t pid = -1;
        int result = spawn(pid, arguments, false, setup);
        // An empty prefix turns this second attempt off. With the default one the arguments become
        // "qemu-i386", the program, "3", "4", and the first is looked up in PATH.
        if (result == ENOEXEC && !launchPrefix().empty()) {
            arguments.insert(arguments.begin(), launchPrefix().begin(), launchPrefix().end());
            result = spawn(pid, arguments, true, setup);
        }
        if (result != 0) throw buildSystemErrorException("posix_spawn", startPlace, result);
        // Stored before the next step can fail, so that terminate() in the handler still finds the
        // child and reaps it.
        pid_ = pid;
        pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidFd_ < 0) throw buildLastErrorException("pidfd_open", startPlace);
        // Leaving the block closes our copies of the host's ends; while we held its write end, the
        // host's exit would never show as end-of-file here.
        readFd_ = ourRead.release();
        writeFd_ = ourWrite.release();
    } catch (...) {
        terminate();
        throw;
    }
}

bool PipeProcess::isRunning() const {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    // WNOWAIT leaves the exit status for terminate() to reap.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    // With WNOHANG a child that has not exited gives success and leaves si_pid at the zero set
    // above.
    return info.si_pid == 0;
}

void PipeProcess::terminate() {
    closeDescriptors();
    if (pid_ > 0) {
        bool ended = true;
        if (pidFd_ >= 0) {
            pollfd entry{pidFd_, POLLIN, 0};
            int result;
            // An interrupted poll starts again with the full time-out. A result of 0 (time-out) or
            // another error counts as not ended.
            while ((result = ::poll(&entry, 1, terminateTimeoutMs_)) < 0 && errno == EINTR) {}
            ended = result > 0;
        } else {
            // Without a process descriptor there is no grace period: a host still running is
            // killed at once.
            ended = !isRunning();
        }
        if (!ended) {
            Log::warn("System::PipeProcess::terminate", "kill pipe process [%d]", static_cast<int>(pid_));
            // The child is not reaped yet, so its number cannot have been reused.
            ::kill(pid_, SIGKILL);
        }
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }
    if (pidFd_ >= 0) ::close(pidFd_);
    pidFd_ = -1;
}

void PipeProcess::waitAnswerProcessMessage(const std::function<void(bool)>& setInputEnabled) {
    // With neither descriptor no source could end the loop, and it would run forever.
    if (readFd_ < 0 && pidFd_ < 0) return;
    GMainContext* context = g_main_context_default();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    auto quit = [](gint, GIOCondition, gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    };
    std::vector<GSource*> sources;
    auto watch = [&](int fd, GIOCondition condition) {
        if (fd < 0) return;
        GSource* source = g_unix_fd_source_new(fd, condition);
        g_source_set_callback(source, G_SOURCE_FUNC(static_cast<GUnixFDSourceFunc>(quit)), loop, nullptr);
        g_source_attach(source, context);
        sources.push_back(source);
    };
    watch(readFd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    watch(pidFd_, G_IO_IN);
    if (setInputEnabled) setInputEnabled(false);
    g_main_loop_run(loop);
    if (setInputEnabled) setInputEnabled(true);
    for (GSource* source : sources) {
        // Destroying detaches a source that did not fire, so it cannot later call quit with a
        // freed loop; the unref drops our own reference.
        g_source_destroy(source);
        g_source_unref(source);
    }
    g_main_loop_unref(loop);
}

} // namespace System
