/*
 * Edits the priority order and the extensions of the input plug-ins. Each row works on its own
 * copy of the extension text and refers to its plug-in; list edits and menu moves touch only the
 * rows. On OK the rows are written to the plug-ins in list order, and caches, open files and
 * panels are renewed inside one edit update section. A plug-in's own settings dialog is the
 * exception: it runs straight from the menu, whether or not this dialog is confirmed later.
 */
#include "ui/dialogs/input_plugin_dialog.h"

#include "foundation/service.h"
#include "foundation/translate_service.h"
#include "io/input_service.h"
#include "model/edit_section.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "ui/dialogs/message_dialog.h"

#include <gtk/gtk.h>

#include <cctype>
#include <regex>

namespace Dialog {
namespace {

const std::regex& extensionCharacters() {
    // Built once; bytes of other characters never match it, so it works on UTF-8 as it is.
    static const std::regex pattern("[0-9a-zA-Z,_-]");
    return pattern;
}

std::string joinExtensions(const std::vector<std::string>& list) {
    std::string text;
    for (const auto& extension : list) {
        if (!text.empty()) text += ',';
        text += extension;
    }
    return text;
}

// The waveform cache's loader works off its queue, the cache marked as being cleared meanwhile so
// that a computation in progress gives up after its block.
void drainWaveformLoads() {
    // Without a cache service or a waveform cache there is no queue to wait for.
    if (!Cache::CacheService::exists()) return;
    auto& caches = Cache::CacheService::get();
    if (!caches.waveformCache) return;
    caches.shutdown = true;
    caches.waveformCache->cache.waitLoads();
    // Lowered again once the queue is idle; left set, it would make later computations give up
    // too.
    caches.shutdown = false;
}

} // namespace

// Keeps the matching characters one by one and lowers them: ".MP4, .mov" becomes "mp4,mov". The
// comma is the only separator that survives.
std::string filterExtensionText(const std::string& text) {
    std::string kept;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), extensionCharacters());
         match != std::sregex_iterator(); ++match)
        kept += match->str();
    for (char& c : kept) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return kept;
}

// Refers to the plug-in without owning it, so the plug-in must exist as long as the row.
InputPluginDialog::InputPluginItem::InputPluginItem(Plugin::InputPlugin& plugin)
    : name(Translate::translateString(plugin.name)),
      extText(filterExtensionText(joinExtensions(plugin.getExtList()))),
      plugin(plugin) {}

std::string InputPluginDialog::InputPluginItem::getText(int column) {
    if (column == 0) return name;
    if (column == 1) return extText;
    return {};
}

// Column numbers follow the addColumn calls in show: 0 is the name, 1 the extensions. Only column
// 1 has an editor, a DialogItemText, which is what makes the cast valid.
void InputPluginDialog::InputPluginItem::loadEditor(int column, DialogItem& editor) {
    if (column == 1) static_cast<DialogItemText&>(editor).text = extText;
}

void InputPluginDialog::InputPluginItem::storeEditor(int column, DialogItem& editor) {
    if (column != 1) return;
    extText = filterExtensionText(static_cast<DialogItemText&>(editor).text);
    // Tested after filtering, so text made only of dropped characters, such as ".", brings back
    // the standard list just as an empty entry does.
    if (extText.empty()) resetExtList();
}

// Takes the extensions from the plug-in's file filter, not from getExtList, which holds the list
// set on OK. Only the row changes.
void InputPluginDialog::InputPluginItem::resetExtList() {
    extText = filterExtensionText(joinExtensions(System::FileName::getFilterExtensionList(plugin.fileFilter)));
}

bool InputPluginDialog::show() { return show(Plugin::InputService::get()); }

void InputPluginDialog::showPluginSetting(Plugin::InputPlugin& plugin) {
    GtkWidget* owner = window();
    // Choosing the entry again while the plug-in's dialog runs would call into the plug-in twice.
    if (owner) gtk_widget_set_sensitive(owner, FALSE);
    try {
        plugin.showSetting(owner);
    } catch (const std::exception& error) {
        // Caught here so that the window below becomes usable again after a failed settings call.
        showException(error);
    }
    if (owner) gtk_widget_set_sensitive(owner, TRUE);
}

bool InputPluginDialog::show(Plugin::InputService& service) {
    drainWaveformLoads();
    list = addItem(std::make_unique<List>(400, true));
    list->checkBoxes = false;
    list->addColumn("プラグイン(優先順位)", 300);
    auto editor = std::make_unique<DialogItemText>("", "", false);
    // The raw pointer is taken before the editor moves into the list, because the handler is
    // attached through it.
    DialogItemText* text = editor.get();
    // Enter's release ends the edit; every key still reaches the editor as usual.
    text->handler = [this](GtkWidget*, GdkEvent* event) {
        if (event->type == GDK_KEY_RELEASE &&
            (event->key.keyval == GDK_KEY_Return || event->key.keyval == GDK_KEY_KP_Enter))
            list->endEdit();
        return false;
    };
    list->addColumn("拡張子", 400, std::move(editor));
    for (const auto& plugin : service.plugins()) list->addRow(std::make_unique<InputPluginItem>(*plugin));

    auto& menu = list->popupMenu();
    // Wraps a row action for the menu. The row is looked up when the entry is chosen, not when the
    // menu is built, and nothing happens without one.
    const auto onMenuRow = [this](auto action) {
        return [this, action] {
            if (auto* row = static_cast<InputPluginItem*>(list->menuRow)) action(*row);
        };
    };
    menu.insertItem("先頭に移動",
                    onMenuRow([this](InputPluginItem& row) { list->moveItem(list->getItemLine(&row), 0); }));
    menu.insertItem("最後に移動", onMenuRow([this](InputPluginItem& row) {
                        list->moveItem(list->getItemLine(&row), static_cast<int>(list->rows.size()) - 1);
                    }));
    menu.insertSeparator();
    menu.insertItem("拡張子を標準に戻す", onMenuRow([this](InputPluginItem& row) {
                        row.resetExtList();
                        // The text changed outside the cell editor, so the list has to be told to
                        // show it.
                        list->update();
                    }));
    menu.insertSeparator();
    settingItem = menu.insertItem("プラグインの設定", onMenuRow([this](InputPluginItem& row) {
                                      if (row.plugin.flag & Plugin::InputPlugin::hasSetting)
                                          showPluginSetting(row.plugin);
                                  }));
    // Sets the settings entry for the row under the menu; without a row it keeps its previous
    // state. The action tests the flag again before calling the plug-in.
    list->beforeMenu = [this] {
        if (auto* row = static_cast<InputPluginItem*>(list->menuRow))
            Window::enableMenuItem(settingItem, (row->plugin.flag & Plugin::InputPlugin::hasSetting) != 0);
    };

    const bool confirmed = create(700);
    // After a cancel the rows are simply dropped, and the plug-ins keep their order and
    // extensions.
    if (confirmed) {
        // Priorities are renumbered from 0 down the list as it now stands. With rows A, B, C and C
        // moved to the top, C gets 0, A 1 and B 2.
        int priority = 0;
        for (InputPluginItem* row : list->getItemViewList()) {
            row->plugin.priority = priority++;
            row->plugin.setExtList(row->extText);
        }
        auto& edit = System::Service<Edit::EditService>::get();
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        // Every panel refreshes, as after discarding the caches.
        section.flushLayers = section.rebuildSetting = section.resetSections = true;
        section.updateTimeWindow = section.updateColorWindow = section.updateTextWindow = true;
        section.notifyObject = section.notifyLayer = section.notifyScene = section.notifyFocus = true;
        section.notifyFrame = true;
        // The scene pointer may be null, in which case the section's scene number stays as it was.
        if (section.scene) section.sceneNumber = section.scene->number;
        // The caches empty once their loaders are idle, then the open files close and the media
        // facts go stale.
        if (Cache::CacheService::exists()) {
            Cache::CacheService::get().discard();
        } else {
            // With no cache service there is nothing to discard, but files opened under the old
            // order must still close and the counter must advance.
            service.clearFileCache();
            service.advanceChangeCounter();
        }
        // Comes after all priorities and extension lists are stored, and before the section ends,
        // so the end of the update sees the new assignment.
        service.updateExtTypeList();
        edit.endUpdateSection(section);
    }
    // The handlers reach the list through this member, so it is cleared on both outcomes once the
    // dialog is over.
    list = nullptr;
    return confirmed;
}

} // namespace Dialog
