#pragma once
// The temporary folders of tests and benchmarks carry the id of the process that made them
// ("<prefix><pid>" or "<prefix><pid>-<more>"). A process removes its own when it ends; one that
// was killed or crashed cannot, so the next one to make a folder of the same prefix removes those
// of every process that has ended.
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace TestSupport {

inline void removeFoldersOfEndedProcesses(const std::filesystem::path& base, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(base, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        char* rest = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &rest, 10);
        if (pid <= 0 || rest == name.c_str() + prefix.size() || (*rest != '\0' && *rest != '-')) continue;
        // Only a process that no longer exists: a live one (of another run, too) keeps its folder.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry->path(), ignored);
    }
}

} // namespace TestSupport
