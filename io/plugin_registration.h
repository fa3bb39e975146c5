#pragma once
// What the input and the output service share when they register readers and savers: a plug-in
// built with its failure reported rather than thrown, and the listing of a plug-in folder.
#include "foundation/exception.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Plugin {

// A new T, or empty when its construction threw: `report` then gets the class and the reason.
template <typename T, typename... Args>
std::shared_ptr<T> buildPlugin(void (*report)(const std::type_info& type, const std::string& reason), Args&&... args) {
    try {
        return std::make_shared<T>(std::forward<Args>(args)...);
    } catch (...) {
        report(typeid(T), System::exceptionText());
        return {};
    }
}

// The files that a folder pattern ("%Plugin%/*.lmo2") lists, in the listing's sorted order, as
// full paths or as bare file names. Only extensions of the pattern's length are listed: "*.lmo"
// does not list ".lmo2".
std::vector<std::string> listPluginFolder(const std::string& pattern, bool fullPaths);

} // namespace Plugin
