#pragma once
// A host program spoken to over two pipes. The host gets its two pipe ends as descriptors 3 (it
// reads what we write) and 4 (it writes what we read), named on its command line:
// "<program> 3 4". It inherits no other descriptor besides 0, 1 and 2, and no shell is involved.
#include "foundation/pipe.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace System {

class PipeProcess : public Pipe {
public:
    static constexpr int defaultTerminateTimeoutMs = 5000;
    static constexpr int hostReadFd = 3;
    static constexpr int hostWriteFd = 4;

    PipeProcess() = default;
    ~PipeProcess() override;

    // Starts the host. A program the kernel cannot run directly (a 32-bit host on a kernel without
    // 32-bit support: ENOEXEC) is started again through the launch prefix. A failure cleans up
    // what was made and raises the error.
    void start(const std::string& programPath);
    // Closes both pipes (the host's signal to quit), waits for the host to end, and kills and reaps
    // it when it has not ended within the time-out. Harmless when nothing is started.
    void terminate();
    // True while the host process exists and has not exited.
    bool isRunning() const;
    // Waits in a nested main loop until the host writes something (its answer when a plug-in's
    // dialog closes), closes its end or exits. Timers and posted event commands go on running;
    // setInputEnabled(false) is called before the wait and setInputEnabled(true) after it, so
    // the window can ignore the user meanwhile.
    void waitAnswerProcessMessage(const std::function<void(bool)>& setInputEnabled = {});

    void setTerminateTimeout(int ms) { terminateTimeoutMs_ = ms; }
    pid_t processId() const { return pid_; }

    // The command put before a program that cannot run directly; "qemu-i386" until changed.
    // Set at start-up, before any host is started.
    static void setLaunchPrefix(std::vector<std::string> prefix);

protected:
    // A broken channel leaves the protocol out of step: the host is ended.
    void onBroken() override;

private:
    pid_t pid_ = -1;
    int pidFd_ = -1;
    int terminateTimeoutMs_ = defaultTerminateTimeoutMs;
};

} // namespace System
