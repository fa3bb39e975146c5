#pragma once
// What the window tests of this folder do from outside the process: move the X pointer and press
// keys with xdotool, and run helper programs whose standard output they read, while the test's
// own main loop keeps handling its window's events.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace TestSupport::XInput {

// Handles the main loop's events for that long.
void pump(int ms);
// Handles the main loop's events until `done` answers true or the time runs out; answers done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// A program run for a test (found on the PATH unless the path has a "/"), its standard output
// collected as the test asks for it. Killed when the object goes, if it still runs.
class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& argv);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }
    bool running();
    // Everything it wrote so far.
    const std::string& output();
    bool said(const std::string& line) { return output().find(line + "\n") != std::string::npos; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string output_;
};

// Runs xdotool with these arguments and handles the main loop's events until it has ended.
void xdotool(const std::vector<std::string>& arguments);

} // namespace TestSupport::XInput
