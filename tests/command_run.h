#pragma once
// Runs a command line through the shell and keeps what it printed, for tests that drive the
// program's tools and benches as a user would.
#include <string>

namespace TestSupport {

struct CommandRun {
    int status = -1; // the exit status; -1 when the command could not run or did not exit
    std::string out; // everything it wrote to its standard output
};
CommandRun runCommand(const std::string& command);

} // namespace TestSupport
