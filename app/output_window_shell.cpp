/*
 * Fills the output service's Shell with functions that reach the window, the save dialog and the
 * desktop notices. The window is looked up on each call, and a call made without one returns
 * quietly. When a saver has settings, its panel joins the save dialog, and a press of the panel's
 * button locks that dialog, runs the saver's settings and then shows the new settings text. The
 * AVI and integer questions are built from generic dialog fields, whose results are copied back
 * only after the dialog was accepted.
 */
#include "app/output_window_shell.h"

#include "foundation/translate_service.h"
#include "platform/gtk/notification.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

namespace Window {
namespace {

bool showSaveDialog(std::string& path, const System::FileFilter& filter, Plugin::OutputPlugin* settingSaver) {
    // A null saver means there are no settings to show, so the dialog opens without a panel.
    if (!settingSaver) return Dialog::showSaveFileDialog(path, filter, {});
    SaverFileDialogPanel panel(*settingSaver);
    return Dialog::showSaveFileDialog(path, filter, {}, &panel);
}

void setInputEnabled(bool enabled, std::function<bool(bool closeRequest)> filter) {
    if (!WindowService::exists()) return;
    // An empty filter must not be wrapped, because calling an empty std::function throws.
    if (!filter) {
        WindowService::get().setInputEnabled(enabled);
        return;
    }
    // The filter's argument tells the two requests apart: true for closing the window, false for
    // Escape. Other events never reach it.
    WindowService::get().setInputEnabled(enabled, [filter = std::move(filter)](GdkEvent* event) {
        if (event->type == GDK_DELETE) return filter(true);
        if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape) return filter(false);
        return false;
    });
}

} // namespace

SaverFileDialogPanel::SaverFileDialogPanel(Plugin::OutputPlugin& saver) : saver_(saver) { templateName = "146"; }

void SaverFileDialogPanel::procInit() {
    text_ = gtk_label_new(saver_.getSettingText().c_str());
    gtk_widget_set_name(text_, "setting-text");
    gtk_label_set_xalign(GTK_LABEL(text_), 1.0f);
    gtk_label_set_ellipsize(GTK_LABEL(text_), PANGO_ELLIPSIZE_END);
    // Only the label expands, so the ellipsis absorbs a lack of width and the button stays whole.
    gtk_box_pack_start(GTK_BOX(panel), text_, TRUE, TRUE, 0);
    GtkWidget* button = gtk_button_new_with_label(Translate::translate(Translate::Table::Dialog, "設定").c_str());
    gtk_widget_set_name(button, "setting");
    command(button, settingButtonId);
    gtk_box_pack_end(GTK_BOX(panel), button, FALSE, FALSE, 0);
}

// Clearing the pointer lets procCommand see that there is no label left to update.
void SaverFileDialogPanel::procDestroy() { text_ = nullptr; }

void SaverFileDialogPanel::procCommand(int id) {
    if (id != settingButtonId) return;
    // The save dialog takes no input while the saver's own dialog is open: an older plug-in's
    // dialog runs in its host while the main loop goes on here.
    struct Owner {
        Plugin::OutputPlugin& saver;
        GtkWindow* dialog;
        // Undoes both changes made below, the owner and the insensitive state, even if showSetting
        // throws. It runs last, so the dialog accepts input again only after the label has its new
        // text.
        ~Owner() {
            saver.settingOwner = nullptr;
            gtk_widget_set_sensitive(GTK_WIDGET(dialog), TRUE);
        }
    } owner{saver_, fileDialog};
    gtk_widget_set_sensitive(GTK_WIDGET(fileDialog), FALSE);
    // The owner is set just for the time of showSetting and has to be in place before that call.
    saver_.settingOwner = fileDialog;
    saver_.showSetting();
    if (text_) gtk_label_set_text(GTK_LABEL(text_), saver_.getSettingText().c_str());
}

void fillSaverDialogs(Plugin::SaverDialogs& dialogs) {
    dialogs.aviSettings = [](const std::string& title, const std::vector<std::string>& videoChoices,
                             const std::vector<std::string>& audioChoices, std::string& videoType,
                             std::string& audioType) {
        Dialog::DialogTemplate dialog;
        dialog.title = title;
        auto* video = dialog.addItemListBox("Video", 0);
        for (const auto& choice : videoChoices) video->addItem(choice);
        // The current type is preselected by its text and not by an index.
        video->selectItem(videoType);
        auto* audio = dialog.addItemListBox("Audio", 0);
        for (const auto& choice : audioChoices) audio->addItem(choice);
        audio->selectItem(audioType);
        if (!dialog.create()) return false;
        // Turns a selected index back into its text. With two choices, index 1 yields the second
        // one, while -1 or 2 is out of range and leaves the type as it was.
        const auto chosen = [](const std::vector<std::string>& choices, int index, std::string& type) {
            if (index >= 0 && static_cast<std::size_t>(index) < choices.size())
                type = choices[static_cast<std::size_t>(index)];
        };
        // The index fits the vector because the items were added to the list box in the same
        // order.
        chosen(videoChoices, video->selected, videoType);
        chosen(audioChoices, audio->selected, audioType);
        return true;
    };
    dialogs.inputInteger = [](const std::string& title, const std::string& label, int& value, int minimum,
                              int maximum) {
        Dialog::DialogTemplate dialog;
        dialog.title = title;
        auto* field = dialog.addItemInteger(label, value, minimum, maximum);
        // A dialog that was not accepted returns here, before the value is assigned.
        if (!dialog.create()) return false;
        value = field->value;
        return true;
    };
}

Plugin::OutputService::Shell makeOutputWindowShell() {
    Plugin::OutputService::Shell shell;
    shell.saveFileDialog = showSaveDialog;
    shell.setInputEnabled = setInputEnabled;
    shell.footerProgress = [](std::string_view text, const std::string* detail, float fraction) {
        if (WindowService::exists()) WindowService::get().setFooterProgress(text, detail, fraction);
    };
    // The window's handle table receives the callback by move; the timer itself is passed by
    // reference and stays the caller's.
    shell.registerTimer = [](Sync::Timer& timer, std::function<void()> callback) {
        if (WindowService::exists()) WindowService::get().handles().registerHandle(timer, std::move(callback));
    };
    shell.unregisterTimer = [](Sync::Timer& timer) {
        if (WindowService::exists()) WindowService::get().handles().unregisterHandle(timer);
    };
    shell.showNotice = System::showNotice;
    shell.closeNotice = System::closeNotice;
    return shell;
}

} // namespace Window
