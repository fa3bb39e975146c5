#pragma once
// The rows that choose a value from a list, a menu, a file or the project's scenes: a plain list
// choice, a font, a built-in entry or a file, a mask (figure, file or scene), a choice shown as one
// button, a file and a scene. Every choice is one undo step. The four list rows open the shared
// drop-down list under their value button and take the wheel only while that list is theirs.
// Main thread only.
#include "effect/effect_item_figure.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "foundation/file_name.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/window/button_control.h"
#include "ui/window/text_control.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Scene;
}
namespace Window {
class BaseMenu;
}

namespace Component {

class EffectSetting;

// The text after the last "/" (the whole text without one).
std::string fileNamePart(const std::string& path);
// The translated label of the value in the list; "" when the list lacks it (a font uninstalled
// since, a changed script list), so an unknown value shows nothing instead of failing.
std::string choiceLabel(const std::map<int, const std::string*>& labels, int value);
// The scenes a scene or mask menu offers, in display order: all but the root and the shown scene.
std::vector<std::shared_ptr<Edit::Scene>> choosableScenes(const Edit::EditService& edit);

// The shared part of the four list rows: the value button and its drop-down list.
template <typename T>
class EffectItemListControl : public EffectItemControl<T>, public EffectItemSelectBase<T> {
public:
    EffectItemListControl(Window::WindowControl& parent, EffectItemBaseControl::EffectHandle* effect,
                          Effect::EffectItem& item);
    // A rebuild of the blocks may drop the row while its list is open.
    ~EffectItemListControl() override;

    // The list of (value, label) in map order with the current value highlighted, under the value button.
    void showList();
    // The choices and the value the list highlights.
    virtual const std::map<int, const std::string*>* choices() const = 0;
    virtual int currentChoice() const = 0;

    std::unique_ptr<Control::TextButtonWheelControl> valueWidget;
};

class EffectItemSelectControl : public EffectItemListControl<Effect::EffectItemSelect> {
public:
    EffectItemSelectControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemSelectControl() override;
    void select(int value) override;
    void refreshValue() override;
    const std::map<int, const std::string*>* choices() const override;
    int currentChoice() const override;

    std::unique_ptr<Control::TextControl> caption;
};

class EffectItemFontSelectControl : public EffectItemListControl<Effect::EffectItemFontSelect> {
public:
    EffectItemFontSelectControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemFontSelectControl() override;
    void select(int value) override;
    void refreshValue() override;
    const std::map<int, const std::string*>* choices() const override;
    int currentChoice() const override;
    // The font menu; a chosen font that the item's list lacks writes nothing.
    void showFontMenu();
    void chooseFont(const std::string& name);
    // The family the menu marks: "" when the value is not in the list.
    std::string currentFontName() const;

    std::unique_ptr<Control::TextButtonControl> caption;
};

class EffectItemComboFileControl : public EffectItemListControl<Effect::EffectItemComboFile> {
public:
    EffectItemComboFileControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemComboFileControl() override;
    void select(int value) override;
    void updateFile(const std::string& path) override;
    void refreshValue() override;
    const std::map<int, const std::string*>* choices() const override;
    int currentChoice() const override;
    std::string shownText() const;

    std::unique_ptr<Control::TextButtonControl> caption;
};

class EffectItemMaskSelectControl : public EffectItemListControl<Effect::EffectItemMaskSelect> {
public:
    EffectItemMaskSelectControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemMaskSelectControl() override;
    // A figure; the effect is not told.
    void select(int value) override;
    void selectScene(int number);
    void updateFile(const std::string& path) override;
    void refreshValue() override;
    const std::map<int, const std::string*>* choices() const override;
    int currentChoice() const override;
    std::string shownText() const;
    // "ファイルから選択", then the other scenes radio-marked.
    void fillMenu(Window::BaseMenu& menu);
    void showMenu();
    void chooseFile();

    std::unique_ptr<Control::TextButtonControl> caption;

private:
    // The item that shows only while a scene is chosen follows the choice; a change rebuilds the
    // blocks (this row included) when the section closes.
    void updateLinkedVisibility(Edit::UpdateSection* section);
};

class EffectItemSelectButtonControl : public EffectItemControl<Effect::EffectItemSelectButton> {
public:
    EffectItemSelectButtonControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemSelectButtonControl() override;
    // The value when listed, else the list's first; the effect is not told.
    void select(int value);
    void fillMenu(Window::BaseMenu& menu);
    void refreshValue() override;

    std::unique_ptr<Control::TextButtonControl> button;
};

class EffectItemFileControl : public EffectItemControl<Effect::EffectItemFile> {
public:
    EffectItemFileControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemFileControl() override;
    void updateFile(const std::string& path) override;
    void refreshValue() override;
    std::string shownText() const;
    void chooseFile();
    // A source's menu on the caption's icon part (the movie's YUV settings).
    void setFileMenu(Effect::SettingFileMenu menu);
    void fillFileMenu(Window::BaseMenu& menu);
    void showFileMenu();

    std::unique_ptr<Control::TextIconButtonControl> caption;
    std::unique_ptr<Control::TextControl> value;
    Effect::SettingFileMenu fileMenu;
};

class EffectItemSceneControl : public EffectItemControl<Effect::EffectItemScene> {
public:
    EffectItemSceneControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemSceneControl() override;
    void select(int number);
    void refreshValue() override;
    std::string shownText() const;
    // The scene menu, or the tip that scenes appear once added.
    void showMenu();

    std::unique_ptr<Control::TextButtonControl> caption;
    std::unique_ptr<Control::TextControl> value;
};

// Gives the item's file row in the block the source's menu when it is offered for the shown object.
void installFileMenu(EffectSetting& block, const Effect::EffectItem& item, Effect::SettingFileMenu menu);

// The factories of these rows, for the effect items, and the file rows' source menus.

} // namespace Component
