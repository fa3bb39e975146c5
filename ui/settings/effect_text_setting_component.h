#pragma once
// The text window: a dockable panel that edits the text of the focused text object in a large
// editor (EffectTextSettingControl), with a header holding its caption and a close button. It
// follows the focus while shown, binds nothing while hidden, and, when its option says so, shows
// itself for a focused text object. Main thread only.
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "ui/settings/effect_text_setting_control.h"
#include "ui/settings/setting_window_header.h"
#include "ui/window/button_control.h"
#include "ui/window/button_input_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/listener_guard.h"
#include "ui/window/text_control.h"
#include "ui/window/window_client.h"

#include <memory>

namespace Component {

class EffectTextSettingComponent;

// The panel icon, the caption and the close button.
class EffectTextSettingHeader : public SettingWindowHeader {
public:
    EffectTextSettingHeader(EffectTextSettingComponent& window, Window::LayoutFrame& frame, int height);
    ~EffectTextSettingHeader() override;

    EffectTextSettingComponent& window;
};

class EffectTextSettingComponent : public Window::WindowClientRenderTarget {
public:
    static const DefaultLayout defaultLayout;

    // In the window service, which must exist. `facts` goes with every text the window writes to
    // the effect (a text source fits its object's length through them).
    EffectTextSettingComponent(Edit::EditService& edit, const Effect::EffectFacts& facts);
    // In another host (tests).
    EffectTextSettingComponent(Window::PanelHost& host, Edit::EditService& edit, const Effect::EffectFacts& facts);
    ~EffectTextSettingComponent() override;

    // While shown: the object's text item, or no target.
    void loadTarget(const std::shared_ptr<Edit::Object>& object);
    // A hidden window docks, shows and binds the object when it has a text item.
    void showForObject(const std::shared_ptr<Edit::Object>& object);
    // The end of an edit section that asked for it.
    void refreshTarget();

    // Showing binds the current scene's focus object, hiding drops the target.
    void setVisible(bool show) override;
    void procPaint() override;
    void procMove() override;
    void procWheel(int x, int y, int delta) override;
    void procWindowMenu(Window::BaseMenu& menu) override;

    Edit::EditService& edit;
    int showWindowFocusTextObject = 0;

    Window::LayoutFrame frame;
    std::unique_ptr<EffectTextSettingHeader> header;
    std::unique_ptr<Control::LayoutControl> layout;
    std::unique_ptr<EffectTextSettingControl> editor;
    std::unique_ptr<Control::EditScrollBarControl> scrollBar;

private:
    void build(const Effect::EffectFacts& facts);
    std::shared_ptr<Edit::Object> currentFocus() const;
    Setting::MainIniReference mainIni_;
    System::Config config_{"Window.setting.text"}; // after the values it saves
    Window::ListenerGuard listeners_;
};

} // namespace Component
