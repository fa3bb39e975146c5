#pragma once
// The frame both 32-bit host programs share: the command line, the log sink and its file, the
// serve loop's start and end, and the exit codes.
#include "foundation/pipe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Plugin {

// One host's server: it serves commands until quit and releases what the plug-in holds.
class HostServer {
public:
    virtual ~HostServer() = default;
    // Serves commands until the quit command; any error that ends the host is thrown.
    virtual void processPipe() = 0;
    // Frees the transfer buffer, calls the plug-in's exit routine and unloads it; never throws.
    virtual void release() noexcept = 0;
};

namespace HostExit {
constexpr int quit = 0; // the quit command arrived
constexpr int usage = 1; // fewer than two arguments: nothing was started, nothing logged
constexpr int error = 2; // the host ended on an error (logged to its file)
} // namespace HostExit

// Refuses, as "invalid pipe command." with the code as note at `place`, a command out of order: a
// second load (the first library would stay loaded behind the new one), or one that calls into
// the plug-in (`needsPlugin`) before a plug-in is loaded (its table has no routines yet).
void checkCommandOrder(std::int32_t code, bool loaded, bool needsPlugin, std::string_view place);

// "%Log%/<hostName>.log", expanded.
std::string getHostLogFileName(std::string_view hostName);
// Every log line is formatted; ERROR lines are appended to the host's log file. Errors are swallowed.
void installHostLogSink(std::string_view hostName);

// The program entry of a host: argv[1] is the descriptor it reads, argv[2] the one it writes
// (hexadecimal, as printed with "%p"). Answers the exit code.
int runHostProgram(int argc, char** argv, std::string_view hostName,
                   const std::function<std::unique_ptr<HostServer>(System::Pipe&)>& makeServer);

} // namespace Plugin
