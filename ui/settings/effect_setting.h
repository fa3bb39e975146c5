#pragma once
// One effect block of the object setting panel: a caption row (fold button, the effect's name,
// enable, lock, switch, clipping and camera buttons) over one parameter row per visible item. A
// source and its output share one block. A filter block between filters can be dragged to reorder
// the chain; the block takes a dropped file into its first file row and opens the block menu with
// its effect clipboard commands. Main thread only.
#include "ui/window/button_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/text_control.h"
#include "ui/window/window_control.h"

#include <memory>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Component {

class EffectItemBaseControl;
class EffectSetting;
class SettingComponent;

// The one selected effect, held weakly so that a removed effect leaves nothing dangling.
class EffectSettingSelect {
public:
    static std::shared_ptr<Effect::EffectBase> selectedEffect();
    static void setSelectedEffect(const std::shared_ptr<Effect::EffectBase>& effect);
    // Clears the selected effect and the flag of its block in the window, repainting the block.
    static void clearSelection(SettingComponent& window);

    bool selected = false;
};

class EffectSettingHeader : public Window::WindowControlRenderTarget {
public:
    EffectSettingHeader(EffectSetting& block, Window::WindowControl& parent);
    ~EffectSettingHeader() override;

    // Places a button as the next one from the right and shows it.
    void placeButton(Window::WindowControl& button);
    void layoutCaption();
    // The colour behind the row and its buttons.
    std::size_t backgroundBrush() const;

    void procLeftDown(int x, int y) override;
    void procEnter() override { procPaint(); }
    void procLeave() override { procPaint(); }
    void procPaint() override;
    void procMove() override;

    EffectSetting& block;
    int rowHeight;
    int buttonCount = 0;
    std::unique_ptr<Control::LayoutControl> inner;
    std::unique_ptr<Control::IconButtonControl> foldButton;
    std::unique_ptr<Control::TextControl> caption;
    std::unique_ptr<Control::LayoutControl> strip;
    std::unique_ptr<Control::CheckBitmapButtonControl> lockCheck;
    std::unique_ptr<Control::CheckButtonControl> enableCheck;
    std::unique_ptr<Control::CheckBitmapButtonControl> cameraCheck;
    std::unique_ptr<Control::CheckBitmapButtonControl> clippingCheck;
    std::unique_ptr<Control::BitmapButtonControl> switchButton;
};

class EffectSetting : public EffectSettingSelect, public Window::WindowControlRenderTarget {
public:
    using EffectHandle = std::shared_ptr<Effect::EffectBase>;

    EffectSetting(SettingComponent& window, Window::LayoutFrame& frame, EffectHandle main, EffectHandle second = {});
    ~EffectSetting() override;

    EffectItemBaseControl* findItemControl(const Effect::EffectItem* item) const;
    // The first row of a file item (type 6 or 13), or none.
    EffectItemBaseControl* findFileControl() const;
    void buildControls();
    // The caption row's text from the effects' display names, which follow their items (a chosen
    // file, a typed text).
    void refreshCaption();
    // The header area's height, "SettingItemHeight" + 4.
    int headerAreaHeight() const;
    bool isFirstBlock() const;
    bool isSourceBlock() const { return static_cast<bool>(second); }
    // This block's index in the window's list.
    std::size_t blockIndex() const;
    // Folds or unfolds this block's effect (marks the project modified; no undo step).
    void toggleFold();

    // Reorder drag.
    void moveUp();
    void moveDown();

    // The block menu and its commands.
    void showMenu(int x, int y);
    void cutEffect();
    void cutAfterEffect();
    void copyEffect();
    void copyAfterEffect();
    void pasteEffect();
    void setDefaultSetting();
    void saveDefaultSetting();
    void resetDefaultSetting();
    void createAlias();
    void foldAll();
    // Makes this block the selected one (clearing another).
    void select();

    void procDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procCaptureEnd() override;
    void procContextMenu(int x, int y) override;
    bool procDropOver(int x, int y, Window::DropRecord& record) override;
    bool procDrop(int x, int y, Window::DropRecord& record) override;
    void procPaint() override;
    void procMove() override;

    SettingComponent& window;
    bool reordered = false;
    EffectHandle main;
    EffectHandle second;
    std::unique_ptr<Control::LayoutControl> topArea;
    std::unique_ptr<Control::RectControl> separator;
    std::unique_ptr<EffectSettingHeader> header;
    std::vector<std::shared_ptr<EffectItemBaseControl>> controls;

private:
    void buildHeader();
    bool canDrag() const;
    bool acceptsDrop(const Window::DropRecord& record) const;
    // The chain entry right above or below the main effect is a filter.
    bool neighbourIsFilter(int direction) const;
    void moveBy(int direction);
};

// What a source's customizeSetting asks of its block: the item's row takes presses as edit event 100.
void installPressEvent(EffectSetting& block, const Effect::EffectItem& item);

} // namespace Component
