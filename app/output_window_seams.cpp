/*
 * Connects the output service to the main window and the dialogs by filling a table of functions.
 * Those that need the window look it up on each call, so the table can be made before the window
 * exists and used after it has gone. For a saver with settings, the save dialog carries a panel:
 * procInit builds its label and button, procCommand runs the saver's dialog and refreshes the
 * label, and procDestroy forgets the label. The dialogs that savers open themselves are filled in
 * separately.
 */
#include "app/output_window_seams.h"

#include "foundation/translate_service.h"
#include "platform/gtk/notification.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

namespace App {
namespace {

bool showSaveDialog(std::string& path, const System::FileFilter& filter, Plugin::OutputPlugin* settingSaver) {
    if (!settingSaver) return Dialog::showSaveFileDialog(path, filter, {});
    // The panel is a local passed by address, so it lives just as long as this one dialog call.
    SaverFileDialogPanel panel(*settingSaver);
    return Dialog::showSaveFileDialog(path, filter, {}, &panel);
}

void setInputEnabled(bool enabled, std::function<bool(bool closeRequest)> filter) {
    if (!Window::WindowService::exists()) return;
    if (!filter) {
        Window::WindowService::get().setInputEnabled(enabled);
        return;
    }
    // Translates window events for the caller's filter: a close request calls it with true, an
    // Escape press with false, and other events give false without asking it. The filter is moved
    // into the lambda because the window may use it after this function returns.
    Window::WindowService::get().setInputEnabled(enabled, [filter = std::move(filter)](GdkEvent* event) {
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
    // The label takes the spare width and the button keeps its own size at the end, so a long text
    // is shortened instead of squeezing the button.
    gtk_box_pack_start(GTK_BOX(panel), text_, TRUE, TRUE, 0);
    GtkWidget* button = gtk_button_new_with_label(Translate::translate(Translate::Table::Dialog, "設定").c_str());
    gtk_widget_set_name(button, "setting");
    // Ties the button to the id that procCommand checks.
    command(button, settingButtonId);
    gtk_box_pack_end(GTK_BOX(panel), button, FALSE, FALSE, 0);
}

// procCommand tests this pointer before it writes to the label.
void SaverFileDialogPanel::procDestroy() { text_ = nullptr; }

void SaverFileDialogPanel::procCommand(int id) {
    if (id != settingButtonId) return;
    // The save dialog takes no input while the saver's own dialog is open: an older plug-in's
    // dialog runs in its host while the main loop goes on here.
    struct Owner {
        Plugin::OutputPlugin& saver;
        GtkWindow* dialog;
        // As a destructor this runs on every way out of procCommand, after the label update or if
        // showSetting throws.
        ~Owner() {
            saver.settingOwner = nullptr;
            // Made insensitive, the chooser lost its modal grab, and the closed settings dialog
            // gave the activation to the main window: the chooser takes both back, so that the
            // main window does not come over it and take input while it is still open.
            gtk_widget_set_sensitive(GTK_WIDGET(dialog), TRUE);
            // Sensitivity has to be back first, as GTK gives no grab to an insensitive widget. The
            // check avoids stacking a second grab on a dialog that still holds one.
            if (gtk_window_get_modal(dialog) && !gtk_widget_has_grab(GTK_WIDGET(dialog)))
                gtk_grab_add(GTK_WIDGET(dialog));
            gtk_window_present(dialog);
        }
    } owner{saver_, fileDialog};
    gtk_widget_set_sensitive(GTK_WIDGET(fileDialog), FALSE);
    saver_.settingOwner = fileDialog;
    saver_.showSetting();
    // The main loop may have run during showSetting, so the label can be gone by now.
    if (text_) gtk_label_set_text(GTK_LABEL(text_), saver_.getSettingText().c_str());
}

void fillSaverDialogs(Plugin::SaverDialogs& dialogs) {
    dialogs.aviSettings = [](const std::string& title, const std::vector<std::string>& videoChoices,
                             const std::vector<std::string>& audioChoices, std::string& videoType,
                             std::string& audioType) {
        Dialog::AviFileSaveDialog dialog;
        dialog.title = title;
        return dialog.show(nullptr, videoChoices, audioChoices, videoType, audioType);
    };
    dialogs.inputInteger = [](const std::string& title, const std::string& label, int& value, int minimum,
                              int maximum) {
        Dialog::InputIntegerDialog dialog;
        dialog.title = title;
        auto* field = dialog.addItemInteger(label, value, minimum, maximum);
        if (!dialog.create()) return false;
        // The caller's value changes only when the dialog was accepted.
        value = field->value;
        return true;
    };
}

Plugin::OutputService::Seams makeOutputWindowSeams() {
    Plugin::OutputService::Seams seams;
    seams.saveFileDialog = showSaveDialog;
    seams.setInputEnabled = setInputEnabled;
    seams.footerProgress = [](std::string_view text, const std::string* detail, float fraction) {
        if (Window::WindowService::exists()) Window::WindowService::get().setFooterProgress(text, detail, fraction);
    };
    // The callback is moved into the window's table and stays there until unregisterTimer is
    // called with the same timer.
    seams.registerTimer = [](Sync::Timer& timer, std::function<void()> callback) {
        if (Window::WindowService::exists())
            Window::WindowService::get().handles().registerHandle(timer, std::move(callback));
    };
    seams.unregisterTimer = [](Sync::Timer& timer) {
        if (Window::WindowService::exists()) Window::WindowService::get().handles().unregisterHandle(timer);
    };
    seams.showNotice = System::showNotice;
    seams.closeNotice = System::closeNotice;
    return seams;
}

} // namespace App
