#pragma once
// Runs a real 32-bit host program for a test: its pipes on descriptors 3 and 4 as the program
// gives them, started through qemu-i386 where the kernel cannot run i386 programs, with a data
// folder of its own (LUMORA2_DATA) whose Plugin folder holds the test plug-ins.
#include "foundation/pipe.h"
#include "tests/test_support.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

class HostRunner {
public:
    // Copies the plug-ins into <data>/Plugin.
    explicit HostRunner(const std::vector<std::string>& plugins);
    ~HostRunner();

    // Starts the host with these arguments after the program name (default "3 4").
    void start(const std::string& program, const std::vector<std::string>& arguments = {"3", "4"});
    System::Pipe& pipe() { return *pipe_; }
    // Closes our pipe ends unless keepPipe, and waits for the host: its exit code, or 128 + signal.
    int wait(bool keepPipe = false);

    std::string logFile(const std::string& hostName) const;
    std::string dataFolder() const { return data_.str(); }

private:
    TempDir data_;
    std::unique_ptr<System::Pipe> pipe_;
    pid_t pid_ = -1;
};

} // namespace TestSupport
