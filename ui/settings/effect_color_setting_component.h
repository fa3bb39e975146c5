#pragma once
// The colour window: a dockable panel that edits one colour item of the focus object, or, without
// one, serves as a free colour picker whose colour can be stored in a palette. It holds the colour
// state (the current and the reference colour, and the hue, saturation and value the inputs show,
// which survive greys and black); its children show and change that state, and every change is
// written through applyColor. Main thread only.
#include "foundation/color.h"
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "model/color_setting_undo.h"
#include "ui/settings/setting_window_header.h"
#include "ui/window/button_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/listener_guard.h"
#include "ui/window/text_control.h"
#include "ui/window/window_client.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Edit {
class EditService;
class Object;
} // namespace Edit
namespace Effect {
class EffectBase;
class EffectItem;
class EffectItemColor;
} // namespace Effect
namespace Window {
class BaseMenu;
}

namespace Component {

class EffectColorSettingComponent;
class EffectColorCircleControl;
class EffectColorInputBase;
class EffectColorPaletteControl;
struct SettingOptions;

// The style brush of that key (the "Text" one for an unknown key), and its index.
std::size_t styleBrushIndex(std::string_view key);
cairo_pattern_t* colorWindowBrush(std::string_view key);

// The contrast grey of a colour (0..1 components): light on dark colours, dark on light ones.
float contrastGrey(float red, float green, float blue);

// The header: panel icon, caption (the target's label) and the pick, palette and close buttons.
class EffectColorSettingHeader : public SettingWindowHeader {
public:
    EffectColorSettingHeader(EffectColorSettingComponent& window, Window::LayoutFrame& frame, int height);
    ~EffectColorSettingHeader() override;

    // The window's title in the disabled colour.
    void resetCaption();
    // Starts the screen pick: the caption asks for a click until the pick ends.
    void startPick();

    void procLeftDown(int x, int y) override;
    void procColorPick(const Window::PickedColour* colour) override;

    EffectColorSettingComponent& window;
    std::unique_ptr<Control::BitmapButtonControl> pickButton;
    std::unique_ptr<Control::BitmapButtonControl> paletteButton;
};

// The current colour with the reference colour as a small swatch in its corner; a press on the
// swatch swaps the two as one undo step.
class EffectColorPreviewControl : public Window::WindowControlRenderTarget {
public:
    EffectColorPreviewControl(EffectColorSettingComponent& window, Window::LayoutFrame& frame);

    void procHover(int x, int y) override;
    void procLeave() override;
    void procLeftDown(int x, int y) override;
    void procPaint() override;
    void procMove() override;

    EffectColorSettingComponent& window;
    int hotX = 0;
    int hotY = 0;
    bool hover = false;
};

class EffectColorSettingComponent : public Window::WindowClientRenderTarget {
public:
    using Color = ColorSetting::Color;
    static const DefaultLayout defaultLayout;

    // The item the window edits, with the effect and object that own it; all empty without one.
    struct TargetItem {
        std::shared_ptr<Edit::Object> object;
        std::shared_ptr<Effect::EffectBase> effect;
        Effect::EffectItemColor* item = nullptr;
        // The effect's display name (for an output, the object's first effect's), then " [", the
        // item's name, "]", translated through the "Effect" table.
        std::string getLabel() const;
        bool operator==(const TargetItem&) const = default;
    };

    // The state the colour undo items record; shared with the undo service, which may keep it
    // after the window is gone.
    class State : public ColorSetting {
    public:
        Colors getColors() const override;
        void setColors(const Colors& colors) override;
        EffectColorSettingComponent* owner = nullptr;
        Colors kept{};
    };

    // What the window asks of the object setting panel, handed over when it is built.
    struct Seams {
        // The panel's slider options, which the inputs' sliders follow; empty: the defaults.
        std::function<SettingOptions()> sliderOptions;
    };

    // In the window service, which must exist.
    explicit EffectColorSettingComponent(Edit::EditService& edit, Seams seams = {});
    // In another host (tests).
    EffectColorSettingComponent(Window::PanelHost& host, Edit::EditService& edit, Seams seams = {});
    ~EffectColorSettingComponent() override;

    // Binds the item of the object (searched in its chain); nothing when no effect holds it.
    void setTarget(const std::shared_ptr<Edit::Object>& object, const Effect::EffectItem* item);
    // Re-reads the target item after an edit section asked for it.
    void updateFromItem();
    // Nothing when the colour is the current one in 8 bits; else the current colour, with the
    // kept value, saturation (v > 0) and hue (v > 0 and s > 0).
    void setColor(const Color& color);
    // Writes the current colour into the target item (its own undo step unless one is open).
    void applyColor();
    // Follows the focus: the first colour item of the object's first effect, else no target.
    void updateTarget(const std::shared_ptr<Edit::Object>& focus);
    void updateCaption();
    void showTargetMenu();
    void refreshInputs();
    void repaintControls();
    // Clamps the base angle into 0..360 (logged when it was outside).
    void normalizeCircleAngle();
    // The options dialog's answer, 0..360: the circle renders again.
    void setCircleAngle(int angle);
    bool runCircleAngleDialog();
    void showOptionsMenu(Window::BaseMenu& menu);
    // Docks a hidden window and shows it.
    void showWindow();

    const Color& currentColor() const { return state->kept[0]; }
    const Color& referenceColor() const { return state->kept[1]; }
    void setReferenceColor(const Color& color) { state->kept[1] = color; }
    // The current colour without the 8-bit rule (the undo restore).
    void restoreColors(const ColorSetting::Colors& colors);

    void procPaint() override;
    void procMove() override;
    void procWindowMenu(Window::BaseMenu& menu) override;

    Edit::EditService& edit;
    Seams seams;
    int circleAngle = 60;
    std::string selectPalette;
    TargetItem target;
    std::shared_ptr<State> state = std::make_shared<State>();
    Color copyColor{0, 0, 0, 1};
    std::string lastToolTip; // the last tooltip the target menu showed
    float keptHue = 0;
    float keptSaturation = 0;
    float keptValue = 0;

    Window::LayoutFrame frame;
    std::unique_ptr<EffectColorSettingHeader> header;
    std::unique_ptr<Control::RectControl> spacer;
    std::unique_ptr<EffectColorPreviewControl> preview;
    std::unique_ptr<EffectColorInputBase> rgbInput;
    std::unique_ptr<EffectColorCircleControl> circle;
    std::unique_ptr<EffectColorInputBase> hsvInput;
    std::unique_ptr<EffectColorPaletteControl> palette;

private:
    void build();
    void applyKept(const Color& color);
    Setting::MainIniReference mainIni_;
    System::Config config_{"Window.setting.color"}; // after the values it saves
    Window::ListenerGuard listeners_;
};

} // namespace Component
