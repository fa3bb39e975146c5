/*
 * Loads a plug-in library, resolves its export and turns the texts of its table into the program's
 * own strings. Plug-in memory is read only in copyPluginText, inside a guarded call;
 * convertPluginTexts then works on the copies alone, so an unusable text travels as an empty
 * optional until it is refused there.
 */
#include "io/native_plugin_library.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "io/input_plugin_records.h"

#include <dlfcn.h>

#include <cerrno>

namespace Plugin {
namespace {

std::string dlerrorText() {
    const char* text = dlerror();
    // dlerror gives null when no error is pending, and a std::string must not be built from null.
    return text ? text : "";
}

} // namespace

void LibraryCloser::operator()(void* module) const { dlclose(module); }

LibraryHandle loadPluginLibrary(const std::string& path, const char* exportName, std::string_view place, void*& proc) {
    System::Log::info(place, "LoadLibrary: %s", path);
    dlerror();
    LibraryHandle library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        const int error = errno;
        throw System::buildLibraryErrorException("LoadLibrary", place, error, dlerrorText());
    }
    dlerror();
    proc = dlsym(library.get(), exportName);
    // Throwing here destroys the handle, which closes the library again.
    if (!proc) throw System::buildLibraryErrorException("GetProcAddress", place, 0, dlerrorText());
    return library;
}

std::optional<std::u16string> copyPluginText(const char16_t* text, bool list, std::string_view place,
                                             std::string_view pluginText) {
    if (!text) return std::nullopt;
    // Allocated before the guarded call, so that the call only writes through a raw pointer into
    // memory owned here.
    std::u16string buffer(InputPluginRecords::textLimit, u'\0');
    char16_t* out = buffer.data();
    const std::int64_t length = callPluginFunction(
        [text, out, list] { return InputPluginRecords::copyUnits(text, out, list); }, "memcpy", place, pluginText);
    if (length < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

PluginTexts convertPluginTexts(const std::optional<std::u16string>& name, const std::optional<std::u16string>& filter,
                               const std::optional<std::u16string>& information, std::string_view place,
                               std::string_view refusal) {
    auto refuse = [place, refusal](const char* field) {
        return System::buildFormattedException(place, refusal, "%s: null or longer than %d characters", field,
                                               int(InputPluginRecords::textLimit));
    };
    // Checked in this order, so with several texts missing the exception names only the first.
    if (!name) throw refuse("name");
    if (!filter) throw refuse("filefilter");
    if (!information) throw refuse("information");
    // Follows the member order of PluginTexts, which differs from the parameter order.
    return {System::wideToUtf8(*name), System::wideToUtf8(*information), InputPluginRecords::parseFilterList(*filter)};
}

void PluginFaultState::disable() {
    // The exchange returns the old value, so when several threads fault together only the first
    // logs.
    if (!disabled_.exchange(true)) System::Log::error(source_, "%s", text_);
}

} // namespace Plugin
