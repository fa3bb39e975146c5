#pragma once
// An older 32-bit input plug-in (".lmi"), served by its own host program pipe32lmi over two pipes.
// Every exchange (a command and its whole reply) holds the channel mutex, so readers on several
// threads never interleave on the pipe; the staging buffers are taken after it.
// Input calls never throw: a failure is logged and the open or read answers empty.
#include "io/input_plugin.h"
#include "io/pipe32_channel.h"

#include <memory>
#include <string>

namespace Plugin {

class InputPipe32 : public InputPlugin {
public:
    class InputPipe32File;

    // Starts the host program (a path with variables; tests start stand-ins) and loads the plug-in
    // file (a bare name in %Plugin%) in it. Throws "load plugin failed." with the file name as
    // note; the host is ended first.
    explicit InputPipe32(const std::string& fileName, const std::string& hostProgram = "%AppInstall%/pipe32lmi");
    // Sends quit while the host runs, then ends it (waiting, then killing it).
    ~InputPipe32() override;

    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;
    void showSetting(void* owner) override;

    const std::string& fileName() const { return fileName_; }
    PipeChannel& channel() { return *channel_; }

private:
    InputPipe32(const std::string& fileName, Pipe32Loaded loaded);

    std::string fileName_;
    std::unique_ptr<PipeChannel> channel_;
};

class InputPipe32::InputPipe32File : public InputFile {
public:
    InputPipe32File(PipeChannel& channel, std::int32_t handle) : channel_(channel), handle_(handle) {}
    // Tells the host to close its handle; a failure is logged.
    ~InputPipe32File() override;

    std::shared_ptr<Media::ImageBuffer> readVideo(int frame) override;
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int block) override;

private:
    PipeChannel& channel_;
    std::int32_t handle_;
};

} // namespace Plugin
