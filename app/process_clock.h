#pragma once
// How long the process has run since exec, from the kernel's record of its start: the start-up log
// then also counts what happens before main (loading and relocating the shared libraries), which
// no step of the program can time itself.
#include <optional>
#include <string_view>

namespace App {

// The process's start time in clock ticks after boot, field 22 of a /proc/<pid>/stat line; empty
// when the line does not have it. The name in field 2 may hold spaces and parentheses, so the
// fields are counted from the last ')'.
std::optional<unsigned long long> startTicksFromStat(std::string_view statLine);

// Milliseconds since this process was started, in steps of a clock tick (10 ms); empty when
// /proc cannot tell.
std::optional<double> millisecondsSinceExec();

} // namespace App
