#pragma once
// The text window: built after the time-control window with the edit service and released before
// it. It re-reads or drops its text item at the close of every edit section that asks for it.

namespace Component {
class EffectTextSettingComponent;
}

namespace Window {

// Nothing without a window.
void buildTextSettingPanel();
void releaseTextSettingPanel();
// The window while it is built, else null.
Component::EffectTextSettingComponent* textSettingPanel();

} // namespace Window
