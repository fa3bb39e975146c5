#pragma once
// The 8 x 8 palette grid of the colour window over the palette registry: a click takes a cell's
// colour, the context menu stores, copies, pastes and names cells (each change saved at once),
// and the header switches or creates palettes. Main thread only.
#include "ui/window/window_control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class Palette;
class PaletteManager;
} // namespace Effect

namespace Component {

class EffectColorSettingComponent;

class EffectColorPaletteControl : public Window::WindowControlRenderTarget {
public:
    EffectColorPaletteControl(EffectColorSettingComponent& window, Window::LayoutFrame& frame);

    // The named palette, else the registry's first; "SelectPalette" takes its name.
    void setPalette(const std::string& name);
    void selectPalette();
    void createPalette();
    void setPresetName(int cell);
    // The cell of a point, each of row and column clamped to 0..7.
    int cellAt(int x, int y) const;

    // The context menu's items on a cell.
    void storeCurrentColor(int cell);
    void copyColor(int cell);
    void pasteColor(int cell);
    void clearPresetName(int cell);

    void procHover(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procLeave() override;
    void procContextMenu(int x, int y) override;
    void procToolTip() override;
    void procPaint() override;

    // The tooltip text of a cell.
    std::string cellToolTip(int cell) const;
    // Whether the names fit as a strip in a cell of this height, for a text of this line height.
    static bool nameStripFits(int height, double lineHeight);

    EffectColorSettingComponent& window;
    std::shared_ptr<Effect::Palette> palette;
    int hoverCell = -1;
    bool menuOpen = false;
    // The questions the control asks, through the real dialogs unless replaced: the preset name
    // and its label (with the labels in use), a new palette's name, and an OK/Cancel warning.
    std::function<bool(std::string& name, std::string& label, const std::vector<std::string>& labels)> askPresetName;
    std::function<bool(std::string& name)> askPaletteName;
    std::function<bool(const std::string& text)> confirm;

private:
    // The palette was changed: saved, then the preset colours rebuilt.
    void cellChanged();
};

// The registry the palettes come from; null without the effect service.
Effect::PaletteManager* paletteRegistry();

} // namespace Component
