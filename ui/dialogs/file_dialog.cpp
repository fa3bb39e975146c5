/*
 * Shows the platform file chooser over the main window, for opening or saving a file. Both public
 * functions fill in the options and end in run, which hands back the chooser's answer. A save
 * dialog can host a panel object: a callback builds its box, and GTK signals from the box and its
 * buttons are passed on to the object's proc methods. Exceptions from those handlers are shown and
 * stopped before GTK, while one from procInit is rethrown out of the callback.
 */
#include "ui/dialogs/file_dialog.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/translate_service.h"
#include "platform/gtk/file_dialog.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/reactivate_main_window.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

namespace Dialog {
namespace {

// Belongs to one button's signal connection and is freed with it. The panel is not owned and must
// outlive the button.
struct CommandBinding {
    FileDialogTemplate* panel;
    int id;
};

void onCommand(GtkButton*, gpointer data) {
    auto* binding = static_cast<CommandBinding*>(data);
    // Nothing is thrown through GTK: a failing command is shown and the dialog stays open.
    try {
        binding->panel->procCommand(binding->id);
    } catch (...) {
        System::showExceptionDialog(System::exceptionText());
    }
}

void onPanelSize(GtkWidget*, GdkRectangle*, gpointer data) {
    try {
        static_cast<FileDialogTemplate*>(data)->procSize();
    } catch (...) {
        System::showExceptionDialog(System::exceptionText());
    }
}

// procDestroy runs while the three pointers are still set. They are cleared afterwards even if it
// throws, so an object that outlives the chooser keeps no pointer to a dead widget.
void onPanelDestroy(GtkWidget*, gpointer data) {
    auto* panel = static_cast<FileDialogTemplate*>(data);
    try {
        panel->procDestroy();
    } catch (...) {
        System::showExceptionDialog(System::exceptionText());
    }
    panel->panel = nullptr;
    panel->fileDialog = nullptr;
    panel->okButton = nullptr;
}

// The titles of the choosers whose caller names none, as the desktop's own dialogs have them.
constexpr const char* openTitle = "開く";
constexpr const char* saveTitle = "名前を付けて保存";

bool run(std::string& path, const System::FileFilter& filter, System::FileDialogOptions& options) {
    System::stopPlayback();
    // Declared before the call so that its destructor runs only after the chooser has returned.
    ReactivateMainWindow reactivate;
    return System::showFileDialog(mainWindow(), path, filter, options);
}

} // namespace

void FileDialogTemplate::command(GtkWidget* button, int id) {
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(onCommand), new CommandBinding{this, id},
        [](gpointer data, GClosure*) { delete static_cast<CommandBinding*>(data); }, GConnectFlags(0));
}

bool showOpenFileDialog(std::string& path, const System::FileFilter& filter) {
    System::FileDialogOptions options;
    options.title = Translate::translate(Translate::Table::Dialog, openTitle);
    return run(path, filter, options);
}

bool showSaveFileDialog(std::string& path, const System::FileFilter& filter, const std::string& title,
                        FileDialogTemplate* panel) {
    System::FileDialogOptions options;
    options.save = true;
    options.title = Translate::translate(Translate::Table::Dialog, title.empty() ? saveTitle : title.c_str());
    if (panel)
        options.extraWidget = [panel](GtkWindow* dialog) {
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
            panel->panel = box;
            panel->fileDialog = dialog;
            panel->okButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            // Connected before procInit: if that throws, destroying the box still runs procDestroy
            // and clears the pointers. procDestroy must therefore cope with a half-built panel.
            g_signal_connect(box, "destroy", G_CALLBACK(onPanelDestroy), panel);
            g_signal_connect(box, "size-allocate", G_CALLBACK(onPanelSize), panel);
            try {
                panel->procInit();
            } catch (...) {
                gtk_widget_destroy(box);
                throw;
            }
            gtk_widget_show_all(box);
            return box;
        };
    return run(path, filter, options);
}

} // namespace Dialog
