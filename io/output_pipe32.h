#pragma once
// An older 32-bit output plug-in (".lmo"), served by its own host program pipe32lmo over two pipes.
// A job holds the channel mutex from the output command until the host's result, serving the
// host's requests for frames, audio, the abort flag and progress in between; the staging buffers
// are taken after it.
#include "io/output_file.h"
#include "io/output_plugin.h"
#include "io/pipe32_channel.h"

#include <memory>
#include <string>

namespace Plugin {

class OutputPipe32 : public OutputPlugin {
public:
    // Starts the host program (a path with variables; tests start stand-ins) and loads the plug-in
    // file (a bare name in %Plugin%) in it. Throws "load plugin failed." with the file name as
    // note; the host is ended first.
    explicit OutputPipe32(const std::string& fileName, const std::string& hostProgram = "%AppInstall%/pipe32lmo");
    // Sends quit while the host runs, then ends it (waiting, then killing it).
    ~OutputPipe32() override;

    // The save dialog with the plug-in's filter; a job with the chosen path and the notify flag.
    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    // The plug-in's configuration dialog, owned by the save dialog's window. The program's main
    // loop runs until the dialog closes, with the window's input (Escape and close requests too)
    // dropped through the seams of the service whose save dialog asked.
    void showSetting() override;

    const std::string& fileName() const { return fileName_; }
    PipeChannel& channel() { return *channel_; }

private:
    OutputPipe32(const std::string& fileName, Pipe32Loaded loaded);

    std::string fileName_;
    std::unique_ptr<PipeChannel> channel_;
    OutputService* dialogService_ = nullptr; // while createOutputFile shows the save dialog
};

class OutputPipe32File : public OutputFile {
public:
    OutputPipe32File(OutputService& service, std::string path, PipeChannel& channel);

    // Runs the plug-in's output routine in the host with both preloads at 4. False, with ERROR
    // "output file failed." logged, when the plug-in reports a failure or anything goes wrong
    // (a path that is not UTF-8, a broken channel, a request outside the protocol).
    bool save() override;

private:
    bool processOutputFile();
    void serveVideo();
    void serveAudio();

    PipeChannel& channel_;
};

} // namespace Plugin
