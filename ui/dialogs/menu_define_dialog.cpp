/*
 * Lets the user order, label and hide the entries of the effect, movement, preset colour and font
 * menus. The shared show() has the concrete dialog fill a list with checkable rows through
 * setItemList, adds the bulk actions to the list's menu, and passes the rows to storeRows once
 * confirmed. The bulk actions work on the rows in view order and look up each row's line again
 * before moving it. For fonts, loadSettings and saveSettings carry label, order and hide between
 * the font manager and a setting store.
 */
#include "ui/dialogs/menu_define_dialog.h"

#include "effect/effect_define.h"
#include "effect/effect_menu_define.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "effect/movement_params_manager.h"
#include "effect/palette_manager.h"
#include "media/direct2d_service.h"
#include "media/font_manager.h"
#include "ui/window/window_menu.h"

#include "effect/menu_define_base.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace Dialog {
namespace {

// Brings the view order up to date and returns a copy, because the callers move rows while they
// walk through it. The rows still belong to the list.
std::vector<DialogItemListViewBase::Item*> viewSnapshot(DialogItemListViewBase& list) {
    list.updateItemViewList();
    return list.viewOrder;
}

// Column 1 is the label column that show() adds second.
std::string labelOf(DialogItemListViewBase::Item* row) { return row->getText(1); }

// Accepts the text only if all of it is a number in the range of int: "12" is stored, while "12a",
// an empty text or a missing value leaves `value` as it was.
void readNumber(const std::optional<std::string>& text, int& value) {
    if (!text) return;
    int read = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), read);
    if (error == std::errc() && end == text->data() + text->size()) value = read;
}

// Loading and saving both build the section name here, so a font's settings are found again under
// the same name.
std::string fontSection(const Media::FontDefine& define) { return "Font." + define.name; }

} // namespace

// Rows with the label keep their order among themselves: A1 B1 A2 B2 with label B becomes B1 B2 A1
// A2. The line is looked up for each move because the earlier moves have shifted the rows.
void moveLabelRowsToTop(DialogItemListViewBase& list, const std::string& label) {
    int position = 0;
    for (auto* row : viewSnapshot(list)) {
        if (labelOf(row) != label) continue;
        list.moveItem(list.getItemLine(row), position);
        ++position;
    }
}

void moveLabelRowsToBottom(DialogItemListViewBase& list, const std::string& label) {
    const auto snapshot = viewSnapshot(list);
    int position = static_cast<int>(snapshot.size());
    // Walks backwards and fills the places from the last one up, which keeps the order: in x B1 y
    // B2 z, B2 goes to 4 and B1 to 3, giving x y z B1 B2.
    for (auto row = snapshot.rbegin(); row != snapshot.rend(); ++row) {
        if (labelOf(*row) != label) continue;
        --position;
        list.moveItem(list.getItemLine(*row), position);
    }
}

// Groups follow the first appearance of their label, and rows keep their order within a group.
// Labels b, a, b, empty, a become b, b, a, a, empty: rows without a label form a group of their
// own.
void groupRowsByLabel(DialogItemListViewBase& list) {
    const auto snapshot = viewSnapshot(list);
    std::vector<std::string> labels;
    std::unordered_set<std::string> seen;
    for (auto* row : snapshot)
        if (seen.insert(labelOf(row)).second) labels.push_back(labelOf(row));
    int position = 0;
    for (const auto& label : labels) {
        for (auto* row : snapshot) {
            if (labelOf(row) != label) continue;
            list.moveItem(list.getItemLine(row), position);
            ++position;
        }
    }
}

void setAllRowsVisible(DialogItemListViewBase& list, bool visible) {
    for (auto& row : list.rows) row->setCheck(visible);
    list.update();
}

void addLabelSuggestions(const DialogItemListViewBase& list, std::vector<std::string>& suggestions) {
    // Starts with the suggestions already present, so no label is offered twice.
    std::unordered_set<std::string> held(suggestions.begin(), suggestions.end());
    for (const auto& row : list.rows) {
        std::string label = row->getText(1);
        // insert copies the label, which leaves it intact for the move that follows.
        if (!label.empty() && held.insert(label).second) suggestions.push_back(std::move(label));
    }
}

template <typename Define>
bool MenuDefineDialog<Define>::show() {
    auto* list = addItem(std::make_unique<List>(640, true));
    list_ = list;
    list->checkBoxes = true;
    list->addColumn("項目(表示順)", 400);
    auto editor = std::make_unique<DialogItemNameComboBox>("", "");
    // Reads the rows at the time of the call, so labels stored in the list since the dialog opened
    // are offered as well.
    editor->listProvider = [list](std::vector<std::string>& suggestions) { addLabelSuggestions(*list, suggestions); };
    list->addColumn("ラベル", 200, std::move(editor));
    setItemList(*list);

    auto& menu = list->popupMenu();
    // Wraps an action so that it gets the row the menu belongs to. The row is looked up when the
    // entry is chosen, not when the menu is built, and without a row nothing happens.
    const auto onMenuRow = [list](auto action) {
        return [list, action] {
            if (auto* row = list->menuRow) action(row);
        };
    };
    menu.insertItem("先頭に移動", onMenuRow([list](DialogItemListViewBase::Item* row) {
                        list->moveItem(list->getItemLine(row), 0);
                    }));
    menu.insertItem("最後に移動", onMenuRow([list](DialogItemListViewBase::Item* row) {
                        list->moveItem(list->getItemLine(row), static_cast<int>(list->rows.size()) - 1);
                    }));
    menu.insertSeparator();
    menu.insertItem("同じラベルの項目を全て先頭に移動", onMenuRow([list](DialogItemListViewBase::Item* row) {
                        moveLabelRowsToTop(*list, row->getText(1));
                    }));
    menu.insertItem("同じラベルの項目を全て最後に移動", onMenuRow([list](DialogItemListViewBase::Item* row) {
                        moveLabelRowsToBottom(*list, row->getText(1));
                    }));
    menu.insertSeparator();
    menu.insertItem("全ての項目をラベルのグループで纏める", [list] { groupRowsByLabel(*list); });
    menu.insertSeparator();
    menu.insertItem("全ての項目の表示を有効にする", [list] { setAllRowsVisible(*list, true); });
    menu.insertItem("全ての項目の表示を無効にする", [list] { setAllRowsVisible(*list, false); });

    const bool confirmed = create(600);
    if (confirmed) storeRows(*list);
    list_ = nullptr;
    return confirmed;
}

// The body of show() is in this source file, so each definition type used with the dialog needs
// its instantiation here; a new one without it would fail to link.
template class MenuDefineDialog<Effect::EffectMenuDefine>;
template class MenuDefineDialog<Effect::MovementDefine>;
template class MenuDefineDialog<Effect::MovementParamsDefine>;
template class MenuDefineDialog<Effect::PresetColorDefine>;
template class MenuDefineDialog<Media::FontDefine>;

void EffectMenuDialog::setItemList(List& list) {
    auto& registry = Effect::EffectService::get();
    // Effects by name, then aliases in registration order, then sorted stably by order: equal
    // order values always open alike (the effect map itself has no order).
    std::vector<Effect::EffectMenuDefine*> defines;
    std::vector<Effect::EffectDefine*> effects;
    for (auto& entry : registry.effectMap) effects.push_back(&entry.second);
    std::sort(effects.begin(), effects.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
    // Effect definitions convert to their EffectMenuDefine base, so effects and aliases can be
    // sorted in one list. The pointers lead into the registry, whose entries must stay in place
    // while the rows use them.
    defines.assign(effects.begin(), effects.end());
    for (const auto& alias : registry.aliasList) defines.push_back(alias.get());
    std::stable_sort(defines.begin(), defines.end(), [](const auto* a, const auto* b) { return a->order < b->order; });
    for (auto* define : defines) addRow(list, define->getDisplayName(), define->label, define->hide != 0, define);
}

// The rows take the order in which the service returns the movements; nothing is sorted here.
void MovementMenuDialog::setItemList(List& list) {
    for (auto* define : Effect::EffectService::get().getMovementList())
        addRow(list, define->getDisplayName(), define->label, define->hide != 0, define);
}

void MovementParamsMenuDialog::setItemList(List& list) {
    for (auto* define : Effect::EffectService::get().movementParamsManager.getList())
        addRow(list, define->getDisplayName(), define->label, define->hide != 0, define);
}

void PresetColorMenuDialog::setItemList(List& list) {
    for (auto* define : Effect::EffectService::get().paletteManager.getPresetColorList())
        addRow(list, define->getDisplayName(), define->label, define->hide != 0, define);
}

void FontMenuDialog::setItemList(List& list) {
    // The manager lists its definitions read-only; this dialog is where the user changes them.
    for (const auto* define : Media::Direct2DService::get().getFontListByOrder())
        addRow(list, define->getName(), define->label, define->hide, const_cast<Media::FontDefine*>(define));
}

// Goes by the manager's fonts, so sections for other fonts are ignored. A font without a section,
// or a key that is missing or unreadable, keeps its present value.
void FontMenuDialog::loadSettings(const Menu::MenuSettingStore& store, Media::FontManager& fonts) {
    for (const auto* listed : fonts.getFontListByOrder()) {
        auto* define = const_cast<Media::FontDefine*>(listed);
        const std::string section = fontSection(*define);
        if (!store.hasSection(section)) continue;
        if (auto label = store.getValue(section, "label")) define->label = *label;
        readNumber(store.getValue(section, "order"), define->order);
        // Passes through an int so that unreadable text keeps the current state; any number other
        // than 0 hides the font.
        int hide = define->hide ? 1 : 0;
        readNumber(store.getValue(section, "hide"), hide);
        define->hide = hide != 0;
    }
}

// Writes every listed font, also unchanged ones, and does not touch the sections of fonts the
// manager does not list.
void FontMenuDialog::saveSettings(Menu::MenuSettingStore& store, const Media::FontManager& fonts) {
    for (const auto* define : fonts.getFontListByOrder()) {
        const std::string section = fontSection(*define);
        store.setValue(section, "label", define->label);
        store.setValue(section, "order", std::to_string(define->order));
        store.setValue(section, "hide", define->hide ? "1" : "0");
    }
}

} // namespace Dialog
