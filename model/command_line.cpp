/*
 * Lists the arguments the process was started with and picks the last one that names a project by
 * its extension.
 */
#include "model/command_line.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"

#include <fstream>
#include <iterator>

namespace Edit {

std::string findProjectArgument(const std::vector<std::string>& arguments) {
    std::string found;
    for (const auto& argument : arguments) {
        if (argument.empty() || argument.front() == '-') continue;
        // A later match overwrites an earlier one, so "a.lmp2 b.lmp2" gives "b.lmp2". The expanded
        // path serves the test alone.
        if (System::FileName::getExtension(System::FileName::expandPath(argument)) == "lmp2") found = argument;
    }
    return found;
}

std::vector<std::string> readProcessArguments() {
    // Linux keeps the process's arguments, each ending in a NUL. The file reports no size, so it
    // is read to its end.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        throw System::buildLastErrorException("open(/proc/self/cmdline)", "Edit::EditService::processCommandLine");
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\0', begin);
        // A last argument without its NUL runs to the end of the bytes. Two NULs in a row give end
        // == begin and so an empty argument, which keeps its place in the list.
        if (end == std::string::npos) end = bytes.size();
        arguments.emplace_back(bytes, begin, end - begin);
        begin = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

} // namespace Edit
