#pragma once
// A native output plug-in: an ".lmo2" ELF library in the plug-in folder that exports
// GetOutputPluginTable (io/plugin/output_plugin_abi.h). Its job hands the plug-in an OUTPUT_INFO
// whose callbacks deliver the job's frames and audio through the process-wide staging buffers.
// Every call into the library runs under the plug-in guard; after a fault the saver is disabled
// for the rest of the run (its jobs fail at once, nothing else is called) and the library stays
// loaded until exit.
#include "io/native_plugin_library.h"
#include "io/output_file.h"
#include "io/output_plugin.h"
#include "io/plugin/output_plugin_abi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Plugin {

class ExternalOutputPlugin : public OutputPlugin {
public:
    // Loads the library by its full path and takes its table; throws when the library does not
    // load, lacks the export, faults, or hands over texts or entry points that cannot be used.
    explicit ExternalOutputPlugin(const std::string& libraryPath);

    // The save dialog with the plug-in's filter; a job with the chosen path and the notify flag.
    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    // func_config, from the save dialog's setting button. A fault is shown in an error box here,
    // so that it never crosses the dialog's frames; the plug-in is disabled then.
    void showSetting() override;
    // func_get_config_text, copied; empty without it, after a fault (shown as above) or when disabled.
    std::string getSettingText() override;

    const OUTPUT_PLUGIN_TABLE& table() const { return table_; }
    const std::string& libraryPath() const { return libraryPath_; }
    bool disabled() const { return faults_.disabled(); }

    // One guarded table call. False, with nothing called, when the plug-in is disabled. A fault
    // disables the plug-in and throws the guard's exception.
    template <typename Function>
    bool call(Function&& function, std::string_view callName, std::string_view place);

private:
    struct Loaded;
    explicit ExternalOutputPlugin(Loaded loaded);
    static Loaded load(const std::string& libraryPath);

    std::string libraryPath_;
    void* module_ = nullptr; // the dlopen handle; never closed
    OUTPUT_PLUGIN_TABLE table_{};
    PluginFaultState faults_;
};

class ExternalOutputFile : public OutputFile {
public:
    ExternalOutputFile(OutputService& service, std::string path, ExternalOutputPlugin& plugin);

    // Calls func_output with this job as the current one; its answer is the job's. Throws for a
    // path that UTF-16 cannot carry, a disabled plug-in, or a fault in the plug-in.
    bool save() override;

    // The callbacks of OUTPUT_INFO. They never throw and run with the guard disarmed; without a
    // current job they answer zeros, 0 samples and "aborted".
    static void* getVideo(std::int32_t frame, std::uint32_t format);
    static void* getAudio(std::int32_t start, std::int32_t length, std::int32_t* readCount, std::uint32_t format);
    static bool checkAbort();
    static void showProgress(std::int32_t done, std::int32_t total);
    static void setPreload(std::int32_t videoCount, std::int32_t audioCount);

private:
    ExternalOutputPlugin& plugin_;
};

template <typename Function>
bool ExternalOutputPlugin::call(Function&& function, std::string_view callName, std::string_view place) {
    return faults_.call(function, callName, place, information);
}

} // namespace Plugin
