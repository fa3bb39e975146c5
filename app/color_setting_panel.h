#pragma once
// The colour window: built after the preview (and the object setting panel, whose slider options
// it reads) with the edit service, and released before them. It reloads its colour item at the
// close of every edit section that asks for it.

namespace App {

struct Panels;

// Nothing without a window.
void buildColorSettingPanel(Panels& panels);
void releaseColorSettingPanel(Panels& panels);

} // namespace App
