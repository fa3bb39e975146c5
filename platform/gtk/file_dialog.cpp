#include "platform/gtk/file_dialog.h"

#include "foundation/string_util.h"

#include <gtk/gtk.h>

namespace System {

bool showSaveFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter) {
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
