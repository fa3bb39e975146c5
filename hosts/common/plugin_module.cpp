/*
 * Loads one plug-in library, copies the table its exported getter returns, and converts the
 * table's UTF-8 texts for the pipe. Loading goes from library to getter to table copy to init
 * routine, and a failure at any step throws. Freeing runs the exit routine named in the copied
 * table before unloading, because that routine's code lives in the library.
 */
#include "hosts/common/plugin_module.h"

#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/pipe.h"
#include "foundation/string_util.h"
#include "io/pipe32_protocol.h"

#include <dlfcn.h>

namespace Plugin {

namespace PluginModuleDetail {

void* openLibrary(const std::string& path, std::string_view place) {
    // Clears any earlier error, so the message fetched after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of in the middle of
    // a later call; RTLD_LOCAL keeps the plug-in's symbols out of the lookup of libraries loaded
    // later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* message = dlerror();
        throw System::buildLibraryErrorException("dlopen", place, 0, message ? message : "");
    }
    return library;
}

void* findExport(void* library, const char* name, std::string_view place) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) {
        const char* message = dlerror();
        throw System::buildLibraryErrorException("dlsym", place, 0, message ? message : name);
    }
    return symbol;
}

void closeLibrary(void* library) noexcept { dlclose(library); }

} // namespace PluginModuleDetail

// A plug-in text longer than a pipe string can carry is cut there rather than breaking the channel.
std::u16string pluginText(Records32::Address text) {
    const char* bytes = Records32::pointer<const char>(text);
    if (!bytes) return {};
    // One UTF-16 unit needs at most three UTF-8 bytes, so four per unit always fill the limit, and
    // strnlen never scans further for the NUL.
    return System::utf8ToWide(std::string_view(bytes, strnlen(bytes, 4 * System::Pipe::stringLimit)))
        .substr(0, System::Pipe::stringLimit);
}

std::string pluginFileName(std::u16string_view wire) { return System::wideToUtf8(wire); }

std::u16string pluginFilterText(Records32::Address filter) {
    const char* bytes = Records32::pointer<const char>(filter);
    if (!bytes) return {};
    // Up to and including the two NULs that end the list; the last converted NUL is dropped.
    std::size_t length = 0;
    const std::size_t limit = 4 * System::Pipe::stringLimit;
    while (length + 1 < limit && !(bytes[length] == '\0' && bytes[length + 1] == '\0')) ++length;
    // For "A\0*.a\0\0" the loop stops at length 5; 7 bytes are converted and 6 units stay, ending
    // in one NUL.
    std::u16string text = System::utf8ToWide(std::string_view(bytes, length + 2));
    text.pop_back();
    return text.substr(0, System::Pipe::stringLimit);
}

template <typename Table>
void PluginModule<Table>::loadPlugin(const std::string& fileName) {
    const std::string path = System::FileName::expandPath("%Plugin%/" + fileName);
    System::Log::info(Names::loadPlace, "LoadLibrary: %s", path);
    // Stored before the steps that can throw, so freePlugin still unloads the library after a
    // failed load; until the copy below, table_ is zero and no exit routine is called.
    library_ = PluginModuleDetail::openLibrary(path, Names::loadPlace);
    using GetTable = Table* (*)(); // as the plug-ins declare it
    auto getTable =
        reinterpret_cast<GetTable>(PluginModuleDetail::findExport(library_, Names::tableExport, Names::loadPlace));
    const Table* table = callGuarded([getTable] { return getTable(); }, Names::tableExport, Names::loadPlace);
    if (!table) throw System::buildMessageException(Names::loadPlace, "load plugin failed.", fileName);
    // Guarded as well, since the address comes from the plug-in and reading it may fault.
    callGuarded([&] { std::memcpy(&table_, table, sizeof(Table)); }, Names::tableExport, Names::loadPlace);
    if (auto init = Records32::function<int (*)()>(table_.func_init))
        callGuarded([init] { return init(); }, "table.func_init", Names::loadPlace);
    System::Log::info(Names::loadPlace, "LoadPlugin: %s", System::wideToUtf8(pluginText(table_.name)));
}

template <typename Table>
void PluginModule<Table>::freePlugin() noexcept {
    if (!library_) return;
    if (auto exit = Records32::function<int (*)()>(table_.func_exit)) {
        try {
            callGuarded([exit] { return exit(); }, "table.func_exit", Names::freePlace);
        } catch (...) {
            // Logged as it was built; the library is unloaded all the same.
        }
    }
    PluginModuleDetail::closeLibrary(library_);
    library_ = nullptr;
    // The old addresses point into the unloaded library, so none may remain.
    table_ = Table{};
}

template class PluginModule<Records32::InputPluginTable>;
template class PluginModule<Records32::OutputPluginTable>;

} // namespace Plugin
