#pragma once
// The menu-definition dialogs: the entries of one kind of pick menu (effects and aliases,
// movements, movement presets, preset colours, fonts) in one list, reordered by dragging, grouped
// by label, with their labels edited and their display switched on and off. The definitions change
// only on confirmation: the row at view position p gets order p, its label and its hide flag.
#include "foundation/translate_service.h"
#include "ui/dialogs/dialog_item_list_view.h"
#include "ui/dialogs/dialog_template.h"

#include <map>
#include <string>
#include <vector>

namespace Effect {
class EffectMenuDefine;
class MovementDefine;
class MovementParamsDefine;
class PresetColorDefine;
} // namespace Effect
namespace Media {
class FontDefine;
class FontManager;
} // namespace Media
namespace Menu {
class MenuSettingStore;
}

namespace Dialog {

// The row algorithms of the list's menu, over the rows as shown; the label is the text of column 1.
// Every row whose label equals `label` exactly (an empty label matches empty labels) to the top,
// or to the bottom, keeping their order.
void moveLabelRowsToTop(DialogItemListViewBase& list, const std::string& label);
void moveLabelRowsToBottom(DialogItemListViewBase& list, const std::string& label);
// Groups in the order of each label's first appearance (the empty label counts), rows keeping
// their order within a group.
void groupRowsByLabel(DialogItemListViewBase& list);
// Every row visible or hidden, the list redrawn.
void setAllRowsVisible(DialogItemListViewBase& list, bool visible);
// Appends to the suggestions every non-empty label of the rows, in insertion order, that they do
// not hold yet.
void addLabelSuggestions(const DialogItemListViewBase& list, std::vector<std::string>& suggestions);

template <typename Define>
class MenuDefineDialog : public DialogTemplate {
public:
    class MenuDefineItem : public DialogItemListViewBase::Item {
    public:
        // The label is shown as the menus show it, translated; storedLabel keeps the stored text.
        MenuDefineItem(std::string name, std::string label, bool visible, Define* define)
            : name(std::move(name)),
              label(Translate::translate(Translate::Table::Effect, label)),
              shownLabel(this->label),
              storedLabel(std::move(label)),
              visible(visible),
              define(define) {}
        std::string getText(int column) override {
            if (column == 0) return name;
            if (column == 1) return label;
            return {};
        }
        void loadEditor(int column, DialogItem& editor) override {
            if (column == 1) static_cast<DialogItemComboBox&>(editor).text = label;
        }
        void storeEditor(int column, DialogItem& editor) override {
            if (column == 1) label = static_cast<DialogItemComboBox&>(editor).text;
        }
        void setCheck(bool check) override { visible = check; }
        bool isCheck() override { return visible; }

        std::string name;
        std::string label;
        std::string shownLabel; // the label as the dialog opened
        std::string storedLabel;
        bool visible;
        Define* define; // not owned
    };
    using List = DialogItemListView<MenuDefineItem>;

    // True when confirmed; the definitions then hold the new order, labels and hide flags.
    bool show();
    // Adds one row per definition, in the kind's menu order.
    virtual void setItemList(List& list) = 0;
    // The list while the dialog is built or runs.
    List* list() const { return list_; }
    // The definitions take the rows as shown: position from 0 as order, label, and hide.
    // A label left as it was shown goes back in its stored wording, and so does one typed or picked
    // as another row's label was shown: it joins that row's group in every language.
    static void storeRows(List& list) {
        std::map<std::string, std::string> storedOf;
        for (MenuDefineItem* row : list.getItemViewList()) storedOf.try_emplace(row->shownLabel, row->storedLabel);
        int position = 0;
        for (MenuDefineItem* row : list.getItemViewList()) {
            row->define->order = position++;
            const auto found = storedOf.find(row->label);
            row->define->label = row->label == row->shownLabel ? row->storedLabel
                                 : found != storedOf.end()     ? found->second
                                                               : row->label;
            row->define->hide = !row->visible;
        }
    }

protected:
    void addRow(List& list, std::string name, const std::string& label, bool hidden, Define* define) {
        list.addRow(std::make_unique<MenuDefineItem>(std::move(name), label, !hidden, define));
    }

private:
    List* list_ = nullptr;
};

class EffectMenuDialog : public MenuDefineDialog<Effect::EffectMenuDefine> {
public:
    void setItemList(List& list) override;
};
class MovementMenuDialog : public MenuDefineDialog<Effect::MovementDefine> {
public:
    void setItemList(List& list) override;
};
class MovementParamsMenuDialog : public MenuDefineDialog<Effect::MovementParamsDefine> {
public:
    void setItemList(List& list) override;
};
class PresetColorMenuDialog : public MenuDefineDialog<Effect::PresetColorDefine> {
public:
    void setItemList(List& list) override;
};
class FontMenuDialog : public MenuDefineDialog<Media::FontDefine> {
public:
    void setItemList(List& list) override;
    // The fonts keep their menu settings like every menu definition, in the sections
    // "Font.<name>": read once the fonts are registered (a stored value wins over the default, an
    // unreadable number keeps it), written back at exit.
    static void loadSettings(const Menu::MenuSettingStore& store, Media::FontManager& fonts);
    static void saveSettings(Menu::MenuSettingStore& store, const Media::FontManager& fonts);
};

extern template class MenuDefineDialog<Effect::EffectMenuDefine>;
extern template class MenuDefineDialog<Effect::MovementDefine>;
extern template class MenuDefineDialog<Effect::MovementParamsDefine>;
extern template class MenuDefineDialog<Effect::PresetColorDefine>;
extern template class MenuDefineDialog<Media::FontDefine>;

} // namespace Dialog
