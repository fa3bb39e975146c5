#pragma once
// The desktop's answers to the setting service's questions: GTK's settings (caret blink, drag
// threshold, double-click time), the primary monitor (size, resolution) and the GNOME keyboard
// settings (key repeat), plus the installed memory.
#include "foundation/system_info.h"

namespace Setting {

// Opens the display when one is named and GTK is not initialised yet (gtk_init_check); without a
// display only the memory is known. Nothing here fails: what cannot be asked stays absent.
SystemInfo queryDesktopSystemInfo();

// Makes queryDesktopSystemInfo the query of the setting service; the program entry calls it before
// it builds the service.
void installDesktopSystemQuery();

} // namespace Setting
