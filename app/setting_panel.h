#pragma once
// The object setting panel, the third panel of the window, with the hooks through which edit
// sections, preview anchors and slider drags reach it. Built after the edit service and the
// timeline, released before them.

namespace Component {
struct SettingOptions;
}

namespace App {

struct Panels;

// Nothing without a window. What its rows ask of the colour and time windows reaches them through
// `panels` once they are built.
void buildSettingPanel(Panels& panels);
void releaseSettingPanel(Panels& panels);
// The panel's options as they are now; the defaults while it is not built.
Component::SettingOptions settingPanelOptions(const Panels& panels);

// The time-control window, after the setting panel: the number rows' curve icon, the edit seams'
// opener after a switch to a time-curve movement and the edit sections' refresh reach it.
void buildTimeSettingWindow(Panels& panels);
void releaseTimeSettingWindow(Panels& panels);

} // namespace App
