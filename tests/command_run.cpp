/*
 * Runs a shell command through popen, gathers its output in blocks until end of file, then takes
 * the status from pclose.
 */
#include "tests/command_run.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace TestSupport {

CommandRun runCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // Exit code 3 gives 3; a shell ended by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace TestSupport
