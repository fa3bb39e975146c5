#pragma once
// The few values the settings take from the operating system. Each is absent when the system
// could not tell; the setting service then keeps its fallback.
#include <cstdint>
#include <functional>
#include <optional>

namespace Setting {

struct SystemInfo {
    std::optional<int> keyRepeatDelay; // ms before a held key repeats
    std::optional<int> keyRepeatInterval; // ms between repeats
    std::optional<int> caretBlinkTime; // ms the caret stays on (or off)
    std::optional<int> dragWidth; // pixels the pointer may move before a drag starts
    std::optional<int> dragHeight;
    std::optional<int> doubleClickTime; // ms
    std::optional<int> screenWidth; // the primary monitor, in device pixels
    std::optional<int> screenHeight;
    std::optional<std::int64_t> physicalMemory; // MiB
    std::optional<int> dpi; // the display's resolution, 96 at scale 1
};

using SystemQuery = std::function<SystemInfo()>;

// What the machine tells without a desktop: the installed memory (sysinfo). A failure is logged
// and leaves it absent.
SystemInfo queryHeadlessSystemInfo();

// Installs the query that the setting service asks when it is built without one (the desktop's,
// by the program entry); an empty function puts the headless query back.
void setSystemQuery(SystemQuery query);
// Asks the installed query.
SystemInfo querySystemInfo();

} // namespace Setting
