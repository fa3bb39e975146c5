#pragma once
// The one plug-in library a host loads: its table copied at load, its exit routine called and the
// library unloaded at release. Only built into the i386 hosts.
#include "foundation/pipe.h"
#include "hosts/common/guarded_call.h"
#include "hosts/common/plugin_records32.h"

#include <cstring>
#include <string>
#include <string_view>

namespace Plugin {

template <typename Table>
struct PluginModuleNames;
template <>
struct PluginModuleNames<Records32::InputPluginTable> {
    static constexpr std::string_view loadPlace = "Plugin::PluginModule<struct INPUT_PLUGIN_TABLE>::loadPlugin";
    static constexpr std::string_view freePlace = "Plugin::PluginModule<struct INPUT_PLUGIN_TABLE>::freePlugin";
    static constexpr const char* tableExport = Records32::inputTableExport;
};
template <>
struct PluginModuleNames<Records32::OutputPluginTable> {
    static constexpr std::string_view loadPlace = "Plugin::PluginModule<struct OUTPUT_PLUGIN_TABLE>::loadPlugin";
    static constexpr std::string_view freePlace = "Plugin::PluginModule<struct OUTPUT_PLUGIN_TABLE>::freePlugin";
    static constexpr const char* tableExport = Records32::outputTableExport;
};

namespace PluginModuleDetail {
// dlopen of the path; throws the library's message for "dlopen" at place.
void* openLibrary(const std::string& path, std::string_view place);
// The table getter's address; throws the library's message for "dlsym" at place.
void* findExport(void* library, const char* name, std::string_view place);
void closeLibrary(void* library) noexcept;
} // namespace PluginModuleDetail

// The texts a plug-in's table points at, as the program receives them (plug-in texts are UTF-8).
std::u16string pluginText(Records32::Address text);
// The file name as the program sent it (UTF-8 on this side).
std::string pluginFileName(std::u16string_view wire);
// The filter list with its inner NULs and one NUL at the end.
std::u16string pluginFilterText(Records32::Address filter);

template <typename Table>
class PluginModule {
public:
    using Names = PluginModuleNames<Table>;

    PluginModule() = default;
    ~PluginModule() { freePlugin(); }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads "%Plugin%/<fileName>", copies its table and runs its init routine.
    void loadPlugin(const std::string& fileName);
    // Runs the exit routine (guarded, its failure logged) and unloads the library.
    void freePlugin() noexcept;

    bool isLoaded() const { return library_ != nullptr; }
    const Table& table() const { return table_; }
    void* module() const { return library_; }

private:
    Table table_{};
    void* library_ = nullptr;
};

// The load command of both hosts: reads the plug-in's file name, loads it, and answers the
// capability word (capability(table)), the name, the file filter and the information.
template <typename Table, typename Capability>
void serveLoadPlugin(System::Pipe& pipe, PluginModule<Table>& plugin, Capability capability) {
    std::u16string fileName;
    pipe.readString(fileName);
    plugin.loadPlugin(pluginFileName(fileName));
    const Table& table = plugin.table();
    pipe.write(std::int32_t(capability(table)));
    pipe.writeString(pluginText(table.name));
    pipe.writeString(pluginFilterText(table.filefilter));
    pipe.writeString(pluginText(table.information));
}

} // namespace Plugin
