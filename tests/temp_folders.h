#pragma once
// The temporary folders of tests and benchmarks are named "<prefix><pid>-<n>": the id of the process
// that made them, then a number of its own. A process removes its own when it ends; one that was
// killed or crashed cannot, so the next one to make a folder of the same prefix removes those of
// every process that has ended. A name of any other form (an older "<prefix><random>" of a live
// process, say) is not ours to judge and stays.
#include <sys/types.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace TestSupport {

// The process id of a folder name "<prefix><pid>-<n>" (digits only in both), none for any other name.
inline std::optional<pid_t> folderProcess(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    name.remove_prefix(prefix.size());
    const auto digits = [](std::string_view text) {
        std::size_t count = 0;
        while (count < text.size() && std::isdigit(static_cast<unsigned char>(text[count]))) ++count;
        return count;
    };
    const std::size_t pidDigits = digits(name);
    if (pidDigits == 0 || pidDigits > 9 || name[0] == '0' || pidDigits >= name.size() || name[pidDigits] != '-')
        return std::nullopt;
    const std::string_view number = name.substr(pidDigits + 1);
    if (number.empty() || digits(number) != number.size()) return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, pidDigits))));
}

inline void removeFoldersOfEndedProcesses(const std::filesystem::path& base, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(base, error), end; !error && entry != end; entry.increment(error)) {
        const auto pid = folderProcess(entry->path().filename().string(), prefix);
        if (!pid) continue;
        // Only a process that no longer exists: a live one (of another run, too) keeps its folder.
        if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry->path(), ignored);
    }
}

} // namespace TestSupport
