#pragma once
// The base of every saver (built-in, native plug-in library, older plug-in through the host): its
// texts, its capability bits, its configuration group "Output." + name in the main ini, and its
// part in the save dialog, where a saver with a setting dialog shows a row with its setting text
// and the button "設定".
#include "foundation/config.h"
#include "foundation/file_name.h"

#include <cstdint>
#include <memory>
#include <string>

namespace System {
class IniFile;
}

namespace Plugin {

class OutputFile;
class OutputService;

class OutputPlugin {
public:
    // Bits of `flag`. Bits 1 and 2 come from a plug-in's own flag and are only kept.
    static constexpr unsigned hasSetting = 4; // showSetting is overridden
    static constexpr unsigned builtinFlag = 5;

    OutputPlugin(std::string name, System::FileFilter fileFilter, std::string information, unsigned flag);
    // Writes the group back into the main ini.
    virtual ~OutputPlugin();
    OutputPlugin(const OutputPlugin&) = delete;
    OutputPlugin& operator=(const OutputPlugin&) = delete;

    // Asks for the path (see showSaveDialog) and makes the job; empty when the user cancelled.
    // Main thread.
    virtual std::shared_ptr<OutputFile> createOutputFile(OutputService& service) = 0;
    // The saver's setting dialog; the base throws "not implement.".
    virtual void showSetting();
    // The text beside the setting button; the base answers the name.
    virtual std::string getSettingText();
    // Binds the saver's own settings to its section of the main ini; the base has none.
    virtual void bindConfig(const std::string& sectionName);

    // Called once at registration: "order" defaults to the registration index, the group is
    // loaded from the ini and written back into it when the saver goes, then bindConfig.
    void initializeConfig(int index, System::IniFile& ini);

    // The service's save dialog with this saver's filters, and its setting row when it has one.
    // `path` proposes the file and receives the choice; false when the user cancelled.
    bool showSaveDialog(OutputService& service, std::string& path);

    const std::string name;
    const System::FileFilter fileFilter;
    const std::string information;
    const unsigned flag;

    int order = 0;
    // The save dialog's window while its setting button runs (a GtkWindow*), else null: the owner
    // of the saver's setting dialog.
    void* settingOwner = nullptr;
    const std::string& sectionName() const { return sectionName_; }

private:
    std::string sectionName_;
    std::unique_ptr<System::Config> config_; // declared last: saves the variables above
};

// The sample count a plug-in's 32-bit int carries: none below 0, and a longer job cut to the
// largest int with a WARN from `place` rather than wrapped into a negative or short count.
std::int32_t pluginSampleCount(std::int64_t samples, const char* place);

} // namespace Plugin
