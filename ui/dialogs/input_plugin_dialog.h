#pragma once
// The input plug-ins in order of priority with the extensions each one is offered. Confirming
// renumbers the priorities from 0 in view order, stores the extension lists, and in one edit
// section with a full refresh empties the media caches and the open files, so that every medium
// is read again by the readers now chosen, and rebuilds the extension map.
#include "ui/dialogs/dialog_item_list_view.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/window/window_menu.h"

#include <string>

namespace Plugin {
class InputPlugin;
class InputService;
} // namespace Plugin

namespace Dialog {

// Keeps only the characters of "[0-9a-zA-Z,_-]", lower-cased.
std::string filterExtensionText(const std::string& text);

class InputPluginDialog : public DialogTemplate {
public:
    class InputPluginItem : public DialogItemListViewBase::Item {
    public:
        explicit InputPluginItem(Plugin::InputPlugin& plugin);
        std::string getText(int column) override;
        void loadEditor(int column, DialogItem& editor) override;
        // Takes the filtered text; nothing left gives the plug-in's default list.
        void storeEditor(int column, DialogItem& editor) override;
        void resetExtList();

        std::string name; // translated
        std::string extText; // comma-separated
        Plugin::InputPlugin& plugin; // not owned
    };
    using List = DialogItemListView<InputPluginItem>;

    bool show();
    bool show(Plugin::InputService& service);

    // Opens the plug-in's own dialog, owned by this dialog's window, which takes no input until
    // the call returns: an older plug-in's dialog runs in its host while our loop keeps going.
    void showPluginSetting(Plugin::InputPlugin& plugin);

    // The "プラグインの設定" entry, enabled or greyed before the menu shows.
    Window::MenuItemRef settingItem;
    List* list = nullptr; // while the dialog is built or runs
};

} // namespace Dialog
