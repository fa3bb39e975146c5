#pragma once
// Helpers shared by the tests of files and ini documents.
#include "foundation/exception.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// The text of the System::Exception that the action raises, or "(no exception)".
inline std::string exceptionText(const std::function<void()>& action) {
    try {
        action();
    } catch (const System::Exception& error) {
        return error.what();
    }
    return "(no exception)";
}

// The names in a folder, sorted: shows that no temporary file was left behind.
inline std::vector<std::string> folderContent(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace TestSupport
