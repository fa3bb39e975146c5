#pragma once
// The time-control window: the easing curve of one time-controlled number as a chain of cubic
// Bézier segments on a unit square (position inside the object → progress from the start value to
// the end value). Anchors and their handles are dragged, added and deleted, a curve is copied and
// pasted, and every change is written back into the item (and its linked group) inside an edit
// section with one undo step. The window follows the focus object and is bound by the number
// rows' curve icon. Main thread only.
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "ui/settings/setting_window_header.h"
#include "ui/window/button_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/listener_guard.h"
#include "ui/window/text_control.h"
#include "ui/window/window_client.h"
#include "ui/window/window_control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class EditService;
class Object;
} // namespace Edit
namespace Effect {
class EffectBase;
class EffectItemNumber;
} // namespace Effect

namespace Component {

class EffectTimeSettingComponent;

class EffectTimeSettingControl : public Window::WindowControlRenderTarget {
public:
    struct ControlAnchor {
        double x = 0;
        double y = 0;
        double dx = 0;
        double dy = 0;
        bool operator==(const ControlAnchor&) const = default;
    };
    enum class HitPart { None = 0, EndPoint = 1, MidPoint = 2, InHandle = 3, OutHandle = 4 };

    struct TargetItem {
        std::shared_ptr<Edit::Object> object;
        std::shared_ptr<Effect::EffectBase> effect;
        Effect::EffectItemNumber* item = nullptr;
        // Every member of the item's linked group takes a copy of the values.
        void setValues(const std::vector<double>& values) const;
        // "<effect> [<item>,<linked>,…]", translated.
        std::string getLabel() const;
    };

    // One row of the editor's menu; an empty text is a separator.
    struct MenuRow {
        std::string text;
        bool enabled = true;
        std::function<void()> run;
    };

    EffectTimeSettingControl(EffectTimeSettingComponent& owner, Window::LayoutFrame& frame, int x, int y, int width,
                             int height);

    bool attachTarget(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<Effect::EffectBase>& effect,
                      Effect::EffectItemNumber* item);
    bool clearTarget();
    // The editor's own copy: sorted by x (stable) and with x inside [0, 1]; the item is untouched.
    void loadControlAnchors(const std::vector<double>& values);
    std::vector<double> getParameters() const;
    // Stores the values unchanged in the item (one undo step) and shows them.
    void setParameters(const std::vector<double>& values);
    void updateFramePosition(int frame);
    void seekFrame(int px);
    void hitTest(int px, int py);
    void beginDrag(int px, int py);
    void dragControlAnchor(double ox, double oy, bool shift);
    void endDrag();
    void addControlAnchor(double px, double py);
    void deleteControlAnchor(int index);
    std::vector<MenuRow> menuRows(int px, int py);

    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procCaptureEnd() override { endDrag(); }
    void procKeyRelease() override { endDrag(); }
    void procContextMenu(int x, int y) override;
    void procPaint() override;
    void procMove() override;

    EffectTimeSettingComponent& owner;
    Edit::EditService& edit;
    HitPart hoveredPart = HitPart::None;
    int hoveredIndex = -1;
    TargetItem target;
    int plotWidth = 0;
    int plotHeight = 0;
    HitPart dragPart = HitPart::None;
    ControlAnchor dragStart;
    int dragIndex = -1;
    float marker = -1;
    std::vector<ControlAnchor> anchors;
    std::vector<double> copyBuffer;

private:
    void writeValues(bool undoStep);
    void drawControlAnchor(const ControlAnchor& anchor, bool before, bool after, HitPart highlight);
};

// The window's header: the panel icon, the caption (the target's label) and the preset and close
// buttons. It lights up under the pointer; a press outside the buttons opens the target menu.
class EffectTimeSettingHeader : public SettingWindowHeader {
public:
    EffectTimeSettingHeader(EffectTimeSettingComponent& window, Window::LayoutFrame& frame, int height);
    ~EffectTimeSettingHeader() override;

    // "時間制御" in the disabled colour.
    void resetCaption();

    void procLeftDown(int x, int y) override;

    EffectTimeSettingComponent& window;
    std::unique_ptr<Control::IconButtonControl> presetButton;
};

class EffectTimeSettingComponent : public Window::WindowClientRenderTarget {
public:
    static const DefaultLayout defaultLayout;

    explicit EffectTimeSettingComponent(Edit::EditService& edit);
    EffectTimeSettingComponent(Window::PanelHost& host, Edit::EditService& edit);
    ~EffectTimeSettingComponent() override;

    void setTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item);
    // After an item was switched to a time-curve movement: binds it while "ShowWindowTargetMovement" is set.
    void showForMovement(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item);
    void updateTarget(const std::shared_ptr<Edit::Object>& focus);
    void refreshTarget();
    void updateCaption();
    // Every time-controlled number of the object; a linked group once, at its first member.
    static std::vector<EffectTimeSettingControl::TargetItem> getTargetList(const std::shared_ptr<Edit::Object>& object);
    void showTargetMenu();
    void showPresetMenu();
    // The preset's file under %Default%, or empty for a name that is no plain file name.
    static std::string presetPath(const std::string& name);
    void createPreset();

    void procPaint() override;
    void procMove() override;
    void procWindowMenu(Window::BaseMenu& menu) override;

    Edit::EditService& edit;
    int displaySectionPosition = 0;
    int showWindowTargetMovement = 1;
    std::string caption;
    bool captionEnabled = false;
    // The preset dialog: shows the name and label, answers false on cancel.
    std::function<bool(std::string& name, std::string& label, const std::vector<std::string>& labels)> askPreset;
    // The overwrite question; true to overwrite.
    std::function<bool(const std::string& text)> confirm;
    std::function<void(const std::string& text)> showError;

    // The last tooltip the target or preset menu showed instead of a menu.
    std::string lastToolTip;

    Window::LayoutFrame frame;
    std::unique_ptr<EffectTimeSettingHeader> header;
    std::unique_ptr<EffectTimeSettingControl> editor;

private:
    void build();
    // Below the pointer for three seconds; remembered in lastToolTip.
    void showTip(const char* text);
    Setting::MainIniReference mainIni_;
    System::Config config_{"Window.setting.time"};
    Window::ListenerGuard listeners_;
};

} // namespace Component
