#pragma once
// The output host's server: one older output plug-in. While its output routine runs, the host
// turns the plug-in's callbacks into requests to the program (frames, audio, abort, progress).
#include "hosts/common/host_program.h"
#include "hosts/common/plugin_module.h"
#include "hosts/common/transfer_buffer.h"

namespace Plugin {

class OutputPipe32Client : public HostServer {
public:
    explicit OutputPipe32Client(System::Pipe& pipe) : pipe_(pipe) {}

    void processPipe() override;
    void release() noexcept override;

    // The callbacks the plug-in calls during its output routine. They never throw into the
    // plug-in's frames: a failure breaks the channel and answers null, 0 or abort.
    void* getVideo(int frame, std::uint32_t fourCc) noexcept;
    void* getAudio(int start, int length, int* countRead) noexcept;
    int isAbort() noexcept;
    int restTime(int now, int total) noexcept;

private:
    void loadPlugin();
    void outputFile();
    // The 1024-ms slot of the monotonic clock.
    static std::int64_t timeSlot();

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int64_t abortSlot_ = -1;
    std::int64_t progressSlot_ = -1;
    System::Pipe& pipe_;
    PluginModule<Records32::OutputPluginTable> plugin_;
    TransferBuffer buffer_;
};

} // namespace Plugin
