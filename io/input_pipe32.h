#pragma once
// An older 32-bit input plug-in (".lmi"), served by its own host program pipe32lmi over two pipes.
// Every exchange (a command and its whole reply) holds the channel mutex, so readers on several
// threads never interleave on the pipe; the staging buffers are taken after it.
// Input calls never throw: a failure is logged and the open or read answers empty.
#include "foundation/pipe_process.h"
#include "io/input_plugin.h"

#include <memory>
#include <mutex>
#include <string>

namespace Plugin {

// The host process of one older plug-in and the mutex around every exchange with it.
struct PipeChannel {
    System::PipeProcess process;
    std::mutex mutex;
};

class InputPipe32 : public InputPlugin {
public:
    class InputPipe32File;

    // Starts "%AppInstall%/pipe32lmi" and loads the plug-in file (a bare name in %Plugin%) in it.
    // Throws "load plugin failed." with the file name as note; the host is ended first.
    explicit InputPipe32(const std::string& fileName);
    // Sends quit while the host runs, then ends it (waiting, then killing it).
    ~InputPipe32() override;

    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;
    void showSetting(void* owner) override;

    const std::string& fileName() const { return fileName_; }
    PipeChannel& channel() { return *channel_; }

private:
    struct Loaded;
    explicit InputPipe32(Loaded loaded);
    static Loaded load(const std::string& fileName);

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

// The wire form of a file filter ("label\0patterns\0...") as the program's filter entries.
System::FileFilter parseWireFilter(std::u16string_view wire);

} // namespace Plugin
