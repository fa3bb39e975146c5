/*
 * Turns a folder pattern into a list of paths by expanding it, running the file search and moving
 * each entry's path out; the optional directory decides between full paths and bare names.
 */
#include "io/plugin_registration.h"

#include "foundation/file.h"
#include "foundation/file_name.h"

#include <optional>

namespace Plugin {

std::vector<std::string> listPluginFolder(const std::string& pattern, bool fullPaths) {
    const std::string expanded = System::FileName::expandPath(pattern);
    std::vector<System::File::Entry> entries;
    System::File::findFiles(entries, expanded,
                            fullPaths ? std::optional(System::FileName::getDirectory(expanded)) : std::nullopt);
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (auto& entry : entries) paths.push_back(std::move(entry.path));
    return paths;
}

} // namespace Plugin
