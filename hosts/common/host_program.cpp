#include "hosts/common/host_program.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "io/pipe32_protocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace Plugin {
namespace {

constexpr std::string_view exceptionSource = "Exception";

void appendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n <= 0) break;
        written += std::size_t(n);
    }
    ::close(fd);
}

// A descriptor named on the command line; -1 when the word is not a hexadecimal number.
int parseDescriptor(const char* word) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(word, &end, 16);
    if (end == word || *end != '\0' || value > 0x7fffffffUL) return -1;
    return int(value);
}

} // namespace

void checkCommandOrder(std::int32_t code, bool loaded, bool needsPlugin, std::string_view place) {
    const bool load = code == std::int32_t(Pipe32::Command::LoadPlugin);
    if ((load && loaded) || (needsPlugin && !loaded))
        throw System::buildMessageException(place, "invalid pipe command.", std::to_string(code));
}

std::string getHostLogFileName(std::string_view hostName) {
    return System::FileName::expandPath("%Log%/" + std::string(hostName) + ".log");
}

void installHostLogSink(std::string_view hostName) {
    System::Log::setSink([name = std::string(hostName)](const System::Log::Type& type, const std::string& source,
                                                        const std::string& text) {
        try {
            const std::string line = System::Log::formatLine(type, source, text);
            if (type.level < System::Log::ERROR.level) return;
            appendLine(getHostLogFileName(name), line);
        } catch (...) {
            // A host has nowhere else to report a failing log file.
        }
    });
}

int runHostProgram(int argc, char** argv, std::string_view hostName,
                   const std::function<std::unique_ptr<HostServer>(System::Pipe&)>& makeServer) {
    if (argc < 3) return HostExit::usage;
    installHostLogSink(hostName);
    // Writing to a program that has gone is an error to report, not the end of the host.
    System::Pipe::ignoreBrokenPipeSignal();
    int code = HostExit::quit;
    std::string failure;
    {
        System::Pipe pipe(parseDescriptor(argv[1]), parseDescriptor(argv[2]));
        std::unique_ptr<HostServer> server;
        try {
            server = makeServer(pipe);
            server->processPipe();
        } catch (...) {
            failure = System::exceptionText();
            code = HostExit::error;
        }
        // The plug-in goes before the pipe (write end, then read end) closes.
        if (server) server->release();
    }
    if (code != HostExit::quit) System::Log::write(System::Log::ERROR, exceptionSource, failure);
    return code;
}

} // namespace Plugin
