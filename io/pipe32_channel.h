#pragma once
// What the clients of the two 32-bit host programs share: the channel to one host (its process and
// the mutex around every exchange), loading the plug-in in a freshly started host, the plug-in's
// configuration dialog, and ending the host.
#include "foundation/file_name.h"
#include "foundation/pipe_process.h"
#include "io/pipe32_protocol.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Plugin {

// The host process of one older plug-in and the mutex around every exchange with it.
struct PipeChannel {
    System::PipeProcess process;
    std::mutex mutex;
};

// A host with its plug-in loaded, and the load command's reply.
struct Pipe32Loaded {
    std::unique_ptr<PipeChannel> channel;
    unsigned flag = 0;
    std::string name;
    System::FileFilter filter;
    std::string information;
};

namespace Pipe32 {

inline void send(System::Pipe& pipe, Command command) { pipe.write(std::int32_t(command)); }

// Starts the host program (its path variables expanded) on a new channel and loads the plug-in
// file (a bare name in %Plugin%) in it. Throws "load plugin failed." at `place` with the file name
// as note; the host is ended first.
Pipe32Loaded loadPlugin(const std::string& hostProgram, const std::string& fileName, std::string_view place);

// Runs the plug-in's configuration dialog in the host: the first answer comes before the dialog
// opens, the second when it closes; meanwhile the program's main loop runs with input disabled
// through `setInputEnabled`. Failures are logged as "show config failed.".
void showConfig(PipeChannel& channel, void* owner, const std::function<void(bool)>& setInputEnabled);

// Sends quit while the host runs (errors ignored), then ends it: waits, then kills it.
void dismantle(PipeChannel& channel) noexcept;

// Throws "the file name is not valid UTF-8." at `place`: the host hands paths on to the plug-in as
// UTF-8, so other bytes would reach it garbled and name another file.
void requireUtf8Path(const std::string& path, std::string_view place);

// Builds (and so logs) the failure of a call from the error being handled.
void logFailure(std::string_view place, std::string_view message);

} // namespace Pipe32

// The wire form of a file filter ("label\0patterns\0...") as the program's filter entries.
System::FileFilter parseWireFilter(std::u16string_view wire);

} // namespace Plugin
