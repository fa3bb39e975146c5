#pragma once
// Small helpers the panel, its blocks and its rows share.
#include "effect/effect_base.h"
#include "foundation/setting_service.h"
#include "ui/window/window_control.h"
#include "ui/window/window_service.h"

namespace Component {

// A "Layout" value of the style; a missing or malformed one throws the conversion error.
inline int settingLayoutValue(const char* key) {
    return Setting::SettingService::get().layout.getOrCreateValue(key).toInt();
}

// Whether the control is shown with an area and a window to draw into.
inline bool canPaintControl(Window::WindowControlRenderTarget& control) {
    const auto& r = control.controlRect;
    return control.visible && r.width > 0 && r.height > 0 && control.drawState() && Window::WindowService::exists();
}

inline bool isFilterEffect(const Effect::EffectBase& effect) { return effect.role == Effect::EffectRole::Filter; }

} // namespace Component
