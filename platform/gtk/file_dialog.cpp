#include "platform/gtk/file_dialog.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/string_util.h"

#include <gtk/gtk.h>

namespace System {
namespace {

// The setting row: the text right-aligned and stretched, the button at the right end below the
// dialog's own buttons.
struct SettingRowWidgets {
    const SaveDialogSettingRow* row;
    GtkWidget* label;
    GtkWindow* dialog;
};

void onSettingClicked(GtkButton*, gpointer data) {
    auto* widgets = static_cast<SettingRowWidgets*>(data);
    // No exception crosses the GTK callback.
    try {
        widgets->row->showSetting(widgets->dialog);
        gtk_label_set_text(GTK_LABEL(widgets->label), widgets->row->text().c_str());
    } catch (...) {
        showExceptionDialog(exceptionText());
    }
}

GtkWidget* makeSettingRow(SettingRowWidgets& widgets) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    widgets.label = gtk_label_new(widgets.row->text().c_str());
    gtk_label_set_xalign(GTK_LABEL(widgets.label), 1.0f);
    gtk_label_set_ellipsize(GTK_LABEL(widgets.label), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(box), widgets.label, TRUE, TRUE, 0);
    GtkWidget* button = gtk_button_new_with_label(widgets.row->buttonLabel.c_str());
    gtk_widget_set_name(button, "setting");
    g_signal_connect(button, "clicked", G_CALLBACK(onSettingClicked), &widgets);
    gtk_box_pack_end(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    return box;
}

} // namespace

bool showSaveFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter,
                        const SaveDialogSettingRow* settingRow) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, owner, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& entry : filter) {
        GtkFileFilter* files = gtk_file_filter_new();
        gtk_file_filter_set_name(files, entry.description.c_str());
        for (const auto& pattern : split(entry.patterns, ';')) gtk_file_filter_add_pattern(files, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, files);
    }
    if (const std::string folder = FileName::getDirectory(path); !folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (const auto slash = path.rfind('/'); !path.empty())
        gtk_file_chooser_set_current_name(chooser, path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    SettingRowWidgets widgets{settingRow, nullptr, GTK_WINDOW(dialog)};
    if (settingRow) {
        try {
            gtk_file_chooser_set_extra_widget(chooser, makeSettingRow(widgets));
        } catch (...) {
            gtk_widget_destroy(dialog);
            throw;
        }
    }
    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            path = name;
            g_free(name);
            if (FileName::getExtension(path).empty() && !filter.empty())
                path += "." + FileName::getFilterExtension(filter, 0);
            chosen = true;
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

} // namespace System
