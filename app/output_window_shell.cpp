#include "app/output_window_shell.h"

#include "foundation/translate_service.h"
#include "platform/gtk/file_dialog.h"
#include "platform/gtk/notification.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

namespace Window {
namespace {

GtkWindow* mainWindow() { return WindowService::exists() ? WindowService::get().window() : nullptr; }

bool showSaveDialog(std::string& path, const System::FileFilter& filter, Plugin::OutputPlugin* settingSaver) {
    if (!settingSaver) return System::showSaveFileDialog(mainWindow(), path, filter);
    System::SaveDialogSettingRow row;
    row.buttonLabel = Translate::translate(Translate::Table::Dialog, "設定");
    row.text = [settingSaver] { return settingSaver->getSettingText(); };
    row.showSetting = [settingSaver](GtkWindow* dialog) {
        // The save dialog takes no input while the saver's own dialog is open: an older plug-in's
        // dialog runs in its host while the main loop goes on here.
        struct Owner {
            Plugin::OutputPlugin& saver;
            GtkWindow* dialog;
            ~Owner() {
                saver.settingOwner = nullptr;
                gtk_widget_set_sensitive(GTK_WIDGET(dialog), TRUE);
            }
        } owner{*settingSaver, dialog};
        gtk_widget_set_sensitive(GTK_WIDGET(dialog), FALSE);
        settingSaver->settingOwner = dialog;
        settingSaver->showSetting();
    };
    return System::showSaveFileDialog(mainWindow(), path, filter, &row);
}

void setInputEnabled(bool enabled, std::function<bool(bool closeRequest)> filter) {
    if (!WindowService::exists()) return;
    if (!filter) {
        WindowService::get().setInputEnabled(enabled);
        return;
    }
    WindowService::get().setInputEnabled(enabled, [filter = std::move(filter)](GdkEvent* event) {
        if (event->type == GDK_DELETE) return filter(true);
        if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape) return filter(false);
        return false;
    });
}

} // namespace

Plugin::OutputService::Shell makeOutputWindowShell() {
    Plugin::OutputService::Shell shell;
    shell.saveFileDialog = showSaveDialog;
    shell.setInputEnabled = setInputEnabled;
    shell.footerProgress = [](std::string_view text, const std::string* detail, float fraction) {
        if (WindowService::exists()) WindowService::get().setFooterProgress(text, detail, fraction);
    };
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
