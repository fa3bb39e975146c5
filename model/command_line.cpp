#include "model/command_line.h"

#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/file_name.h"

namespace Edit {

std::string findProjectArgument(const std::vector<std::string>& arguments) {
    std::string found;
    for (const auto& argument : arguments) {
        if (argument.empty() || argument.front() == '-') continue;
        if (System::FileName::getExtension(System::FileName::expandPath(argument)) == "lmp2") found = argument;
    }
    return found;
}

std::vector<std::string> readProcessArguments() {
    std::string bytes;
    // Linux keeps the process's arguments, each ending in a NUL.
    if (!System::File::readAll("/proc/self/cmdline", bytes))
        throw System::buildLastErrorException("open(/proc/self/cmdline)", "Edit::EditService::processCommandLine");
    std::vector<std::string> arguments;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\0', begin);
        if (end == std::string::npos) end = bytes.size();
        arguments.emplace_back(bytes, begin, end - begin);
        begin = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

} // namespace Edit
