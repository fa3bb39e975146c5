#pragma once
// The colour window: built after the preview (and the object setting panel, whose slider options
// it reads) with the edit service, and released before them. It reloads its colour item at the
// close of every edit section that asks for it.

namespace Component {
class EffectColorSettingComponent;
}

namespace Window {

// Nothing without a window.
void buildColorSettingPanel();
void releaseColorSettingPanel();
// The window while it is built, else null.
Component::EffectColorSettingComponent* colorSettingPanel();

} // namespace Window
