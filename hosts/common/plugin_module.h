#pragma once
// The one plug-in library a host loads: its table copied at load, its exit routine called and the
// library unloaded at release. Only built into the i386 hosts.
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

} // namespace Plugin
