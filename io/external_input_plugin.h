#pragma once
// A native input plug-in: an ".lmi2" ELF library in the plug-in folder that exports
// GetInputPluginTable (io/plugin/input_plugin_abi.h). Every call into it runs under the plug-in
// guard; after a fault the plug-in is disabled for the rest of the run (its opens and reads answer
// empty, nothing else is called) and its library stays loaded until exit.
//
// Calls into one plug-in are serialised by its own mutex unless its table says they may run at
// once (0x10). Lock order: the input service's cache mutex, a staging buffer's mutex, this mutex.
#include "io/input_plugin.h"
#include "io/native_plugin_library.h"
#include "io/plugin/input_plugin_abi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Plugin {

class ExternalInputPlugin : public InputPlugin {
public:
    class ExternalInputFile;

    // Loads the library by its full path and takes its table; throws when the library does not
    // load, lacks the export, faults, or hands over texts or entry points that cannot be used.
    explicit ExternalInputPlugin(const std::string& libraryPath);
    // Frees the library, unless a fault disabled the plug-in.
    ~ExternalInputPlugin() override;

    // A new file, or empty when the plug-in cannot open it or is disabled; a fault throws.
    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;
    // Calls func_config with the owner window (a GtkWindow*, or null) when the plug-in has one.
    void showSetting(void* owner) override;

    const INPUT_PLUGIN_TABLE& table() const { return table_; }
    const std::string& libraryPath() const { return libraryPath_; }
    bool disabled() const { return faults_.disabled(); }

    // Holds the plug-in mutex unless the plug-in takes concurrent calls.
    std::unique_lock<std::mutex> lockCalls();
    // One guarded table call; the caller holds lockCalls(). False, with nothing called, when the
    // plug-in is disabled. A fault disables the plug-in and throws the guard's exception.
    template <typename Function>
    bool call(Function&& function, std::string_view callName, std::string_view place);

private:
    struct Library;
    struct Loaded;
    explicit ExternalInputPlugin(Loaded loaded);
    static Loaded load(const std::string& libraryPath);

    std::string libraryPath_;
    void* module_ = nullptr; // the dlopen handle
    INPUT_PLUGIN_TABLE table_{};
    std::mutex mutex_;
    PluginFaultState faults_;
};

class ExternalInputPlugin::ExternalInputFile : public InputFile {
public:
    explicit ExternalInputFile(ExternalInputPlugin& plugin);
    // Closes the plug-in's handle; a fault there is logged and disables the plug-in.
    ~ExternalInputFile() override;

    // Asks the plug-in for the file and its media description; false when it cannot be used.
    bool open(const std::string& path, unsigned track);
    std::shared_ptr<Media::ImageBuffer> readVideo(int frame) override;
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int block) override;
    int timeToFrame(double time) override;

private:
    bool selectTrack(std::int32_t type, int count, unsigned track);

    ExternalInputPlugin& owner_;
    const INPUT_PLUGIN_TABLE& table_;
    INPUT_HANDLE handle_ = nullptr;
};

template <typename Function>
bool ExternalInputPlugin::call(Function&& function, std::string_view callName, std::string_view place) {
    return faults_.call(function, callName, place, information);
}

} // namespace Plugin
