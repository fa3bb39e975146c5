#pragma once
// The few values the settings take from the operating system. Each is absent when the system
// could not tell; the setting service then keeps its fallback.
#include <cstdint>
#include <optional>

namespace Setting {

struct SystemInfo {
    std::optional<int> keyRepeatDelay;    // ms before a held key repeats
    std::optional<int> keyRepeatInterval; // ms between repeats
    std::optional<int> caretBlinkTime;    // ms the caret stays on (or off)
    std::optional<int> dragWidth;         // pixels the pointer may move before a drag starts
    std::optional<int> dragHeight;
    std::optional<int> doubleClickTime;   // ms
    std::optional<int> screenWidth;       // the primary monitor, in device pixels
    std::optional<int> screenHeight;
    std::optional<std::int64_t> physicalMemory; // MiB
    std::optional<int> dpi;               // the display's resolution, 96 at scale 1
};

// Asks the desktop: GTK's settings and the primary monitor when a display can be opened (GTK is
// initialised here when a display is named and nobody did it yet), the GNOME keyboard settings
// when installed, sysinfo() for the memory. Without a display only the memory is known; nothing
// here fails, a failed query is logged and left absent.
SystemInfo querySystemInfo();

} // namespace Setting
