/*
 * Takes the start tick count out of the process's own stat line, turns it into milliseconds and
 * subtracts it from the time since boot.
 */
#include "app/process_clock.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace App {

std::optional<unsigned long long> startTicksFromStat(std::string_view statLine) {
    const std::size_t nameEnd = statLine.rfind(')');
    if (nameEnd == std::string_view::npos) return std::nullopt;
    // Field 3 (the state) follows the name; the start time is field 22.
    std::string_view rest = statLine.substr(nameEnd + 1);
    int field = 2;
    while (!rest.empty()) {
        const std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) break;
        rest.remove_prefix(begin);
        // The last field has no space after it; find then gives npos, which min cuts to the
        // remaining length.
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (++field == 22) {
            unsigned long long ticks = 0;
            const std::string_view text = rest.substr(0, end);
            const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), ticks);
            // from_chars stops at a non-digit without an error, so "12x" would pass as 12 without
            // the check on last.
            if (error != std::errc() || last != text.data() + text.size() || text.empty()) return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

std::optional<double> millisecondsSinceExec() {
    std::ifstream file("/proc/self/stat");
    // A file that does not open leaves the line empty, which ends in the empty answer below.
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto startTicks = startTicksFromStat(line);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    // This clock counts suspended time, as the start ticks do; CLOCK_MONOTONIC would fall behind
    // after a suspend.
    timespec now{};
    if (!startTicks || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    // At 100 ticks per second, 12345 ticks are 123450 ms.
    const double startMs = static_cast<double>(*startTicks) * 1000.0 / static_cast<double>(ticksPerSecond);
    return nowMs >= startMs ? nowMs - startMs : 0.0;
}

} // namespace App
