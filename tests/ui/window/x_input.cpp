/*
 * Keeps the test's own main loop turning while other programs act on its window. The two pump
 * functions are the base: one runs for a fixed time, the other repeats it until a condition holds.
 * ChildProgram starts a program and polls it without blocking, so xdotool can wait for its end
 * while events are still handled.
 */
#include "tests/ui/window/x_input.h"

#include <gtk/gtk.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace TestSupport::XInput {

void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // Sends buffered requests to the display server, so that other programs see the window's
        // current state.
        if (gdk_display_get_default()) gdk_display_flush(gdk_display_get_default());
        if (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Asked before the clock is looked at, so a condition that already holds succeeds even with no
    // time left.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(5);
    }
    return true;
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv) {
    std::vector<gchar*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<gchar*>(argument.c_str()));
    arguments.push_back(nullptr);
    GPid pid = 0;
    // Leaves the ended child for our own waitpid calls.
    const auto flags = GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH);
    if (!g_spawn_async_with_pipes(nullptr, arguments.data(), nullptr, flags, nullptr, nullptr, &pid, nullptr, &out_,
                                  nullptr, nullptr))
        return;
    pid_ = pid;
    // Lets output() take what is there and return instead of waiting for more.
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
}

ChildProgram::~ChildProgram() {
    // A child already waited for is left alone, since its pid may belong to another process by
    // now.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

bool ChildProgram::running() {
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

const std::string& ChildProgram::output() {
    char buffer[512];
    ssize_t n = 0;
    while (out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) > 0)
        output_.append(buffer, static_cast<std::size_t>(n));
    return output_;
}

void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProgram program(argv);
    pumpUntil([&] { return !program.running(); }, 20000);
    pump(50);
}

} // namespace TestSupport::XInput
