#pragma once
// The input host's server: one older input plug-in, served command by command over the pipe.
#include "hosts/common/host_program.h"
#include "hosts/common/plugin_module.h"
#include "hosts/common/transfer_buffer.h"

namespace Plugin {

class InputPipe32Client : public HostServer {
public:
    explicit InputPipe32Client(System::Pipe& pipe) : pipe_(pipe) {}

    void processPipe() override;
    void release() noexcept override;

private:
    void loadPlugin();
    void showConfig();
    void openFile();
    void closeFile();
    void readVideo();
    void readAudio();
    // Fills the transfer buffer through read(buffer) under the guard and sends exactly `size` bytes.
    template <typename Read>
    void sendRead(std::int32_t size, std::string_view label, std::string_view place, Read read);
    // Closes a handle the program never learns of (guarded, failure logged).
    void closeHandle(std::int32_t handle) noexcept;

    System::Pipe& pipe_;
    PluginModule<Records32::InputPluginTable> plugin_;
    TransferBuffer buffer_;
};

} // namespace Plugin
