#pragma once
// The text window: built after the time-control window with the edit service and released before
// it. It re-reads or drops its text item at the close of every edit section that asks for it.

namespace App {

struct Panels;

// Nothing without a window.
void buildTextSettingPanel(Panels& panels);
void releaseTextSettingPanel(Panels& panels);

} // namespace App
