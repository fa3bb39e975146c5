#pragma once
// What the native input and output plug-ins share: loading a library by its full path and finding
// its one export, copying the texts of its table under the guard, and the guarded calls that
// disable the plug-in for the rest of the run after a fault.
#include "foundation/file_name.h"
#include "foundation/plugin_guard.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Plugin {

struct LibraryCloser {
    void operator()(void* module) const;
};
// A loaded library; released, never closed, once its code may still be in use after a fault.
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// Logs "LoadLibrary: <path>" at `place`, loads the library and finds `exportName` into `proc`;
// throws the "LoadLibrary" or "GetProcAddress" exception at `place`.
LibraryHandle loadPluginLibrary(const std::string& path, const char* exportName, std::string_view place, void*& proc);

// Copies a text of the plug-in's memory (a filter list up to its empty string with `list`) under
// the guard; none when the text is null or longer than the limit of the plug-in records.
std::optional<std::u16string> copyPluginText(const char16_t* text, bool list, std::string_view place,
                                             std::string_view pluginText);

// A plug-in's table as taken when it is loaded: the copy and its three texts (none where unusable).
template <typename Table>
struct TakenTable {
    Table table{};
    std::optional<std::u16string> name, filter, information;
};

// Calls the export (call name `tableCall` at `place`), then copies the table it answers and its
// texts under the guard at `copyPlace`; the library path is the plug-in text. A fault leaves the
// library loaded for good (its code may still be in use) and throws.
template <typename Table>
TakenTable<Table> takePluginTable(LibraryHandle& library, Table* (*getTable)(), std::string_view tableCall,
                                  std::string_view place, std::string_view copyPlace, const std::string& path) {
    TakenTable<Table> taken;
    try {
        Table* table = callPluginFunction([getTable] { return getTable(); }, tableCall, place, path);
        Table& copy = taken.table;
        callPluginFunction([&copy, table] { std::memcpy(&copy, table, sizeof copy); }, "memcpy", copyPlace, path);
        taken.name = copyPluginText(copy.name, false, copyPlace, path);
        taken.filter = copyPluginText(copy.filefilter, true, copyPlace, path);
        taken.information = copyPluginText(copy.information, false, copyPlace, path);
    } catch (...) {
        (void)library.release();
        throw;
    }
    return taken;
}

// The texts of a taken table in the program's form. A missing one throws `refusal` at `place`
// with the field named in the note.
struct PluginTexts {
    std::string name;
    std::string information;
    System::FileFilter filter;
};
PluginTexts convertPluginTexts(const std::optional<std::u16string>& name, const std::optional<std::u16string>& filter,
                               const std::optional<std::u16string>& information, std::string_view place,
                               std::string_view refusal);

// The fault state of one plug-in: once a guarded call faulted, nothing more is called.
class PluginFaultState {
public:
    bool disabled() const { return disabled_.load(); }
    // The ERROR line logged when the plug-in is disabled; set once the plug-in is known.
    void setDisabledText(std::string source, std::string text) {
        source_ = std::move(source);
        text_ = std::move(text);
    }
    // One guarded call. False, with nothing called, when disabled. A fault disables the plug-in
    // and throws the guard's exception.
    template <typename Function>
    bool call(Function&& function, std::string_view callName, std::string_view place, std::string_view pluginText) {
        if (disabled_.load()) return false;
        try {
            callPluginFunction(function, callName, place, pluginText);
        } catch (...) {
            disable();
            throw;
        }
        return true;
    }

private:
    void disable();

    std::atomic<bool> disabled_{false};
    std::string source_;
    std::string text_;
};

} // namespace Plugin
