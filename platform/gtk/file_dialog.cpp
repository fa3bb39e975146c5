#include "platform/gtk/file_dialog.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "platform/gtk/work_area.h"

#include <fnmatch.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace System {
namespace {

constexpr const char* overwriteQuestion = "%s は既に存在します。\n上書きしますか？";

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

// "*.*" and "*" show every file, as the filters written for the desktop expect.
gboolean matchesPatterns(const GtkFileFilterInfo* info, gpointer data) {
    if (!info->display_name) return FALSE;
    for (const auto& pattern : split(*static_cast<const std::string*>(data), ';')) {
        if (pattern == "*.*" || pattern == "*") return TRUE;
        if (fnmatch(pattern.c_str(), info->display_name, FNM_CASEFOLD) == 0) return TRUE;
    }
    return FALSE;
}

void deletePatterns(gpointer data) { delete static_cast<std::string*>(data); }

struct ResponseState {
    const FileDialogOptions* options;
    const FileFilter* filter;
    std::vector<GtkFileFilter*> shown; // the chooser's filters, one per entry of `filter`
    std::string defaultExtension; // the start path's entry's
    std::string chosen;
};

// The extension a name typed without one takes: the first of the filter chosen in the chooser,
// or, for a filter of every file, the start path's.
std::string extensionToAdd(GtkFileChooser* chooser, const ResponseState& state) {
    GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
    for (std::size_t i = 0; i < state.shown.size(); ++i) {
        if (state.shown[i] != current) continue;
        const std::string extension = FileName::getFilterExtension(*state.filter, i);
        if (!extension.empty() && extension != "*") return extension;
    }
    return state.defaultExtension;
}

// The name as it will be written: a saved name without an extension takes one.
std::string finalPath(GtkFileChooser* chooser, const std::string& name, const ResponseState& state, bool save) {
    std::string path = name;
    if (!save || !FileName::getExtension(path).empty()) return path;
    const std::string extension = extensionToAdd(chooser, state);
    if (!extension.empty()) path += "." + extension;
    return path;
}

// Runs first on every answer: an accepted name is completed and checked here, and an answer the
// user takes back stops the response so that the chooser stays open.
void onResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto* state = static_cast<ResponseState*>(data);
    if (response != GTK_RESPONSE_ACCEPT) return;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (!name) {
        g_signal_stop_emission_by_name(dialog, "response");
        return;
    }
    const bool save = state->options->save;
    const std::string path = finalPath(chooser, name, *state, save);
    g_free(name);
    bool keep = true;
    try {
        std::error_code error;
        const std::string folder = FileName::getDirectory(path);
        if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
            keep = false;
        } else if (save && std::filesystem::exists(path, error)) {
            keep = state->options->confirmOverwrite ? state->options->confirmOverwrite(path) : askOverwrite(path);
        } else if (!save && !std::filesystem::exists(path, error)) {
            keep = false;
        }
    } catch (...) {
        showExceptionDialog(exceptionText());
        keep = false;
    }
    if (!keep) {
        g_signal_stop_emission_by_name(dialog, "response");
        return;
    }
    state->chosen = path;
}

// The chooser sizes itself from its font (or the size it last had), also after it is shown, and can
// come out larger than a small screen with its name field and buttons off the edges: it is kept
// within the work area of the owner's monitor (of the primary one without an owner).
void keepWithinWorkArea(GtkWindow* dialog, GtkWindow* owner) {
    const WorkArea area = workArea(owner);
    if (area.width <= 0 || area.height <= 0) return;
    GdkGeometry most{};
    most.max_width = area.width;
    most.max_height = area.height;
    gtk_window_set_geometry_hints(dialog, nullptr, &most, GDK_HINT_MAX_SIZE);
}

} // namespace

bool askOverwrite(const std::string& path) {
    MessageBox::Request request;
    request.text = format(Translate::translate(Translate::Table::Message, overwriteQuestion), path);
    request.caption = "Lumora Pelvan2";
    request.icon = MessageBox::Icon::Warning;
    request.buttons = MessageBox::Buttons::OkCancel;
    request.defaultResult = MessageBox::Result::Cancel;
    return MessageBox::current().show(request) == MessageBox::Result::Ok;
}

bool showFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter, const FileDialogOptions& options) {
    const bool save = options.save;
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(options.title.empty() ? nullptr : options.title.c_str(), owner,
                                    save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Our own question, asked about the name that will really be written.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    ResponseState state{&options, &filter, {}, {}, {}};
    const int index = FileName::findFilterIndex(filter, path);
    if (index > 0) {
        state.defaultExtension = FileName::getFilterExtension(filter, static_cast<std::size_t>(index - 1));
        if (state.defaultExtension == "*") state.defaultExtension.clear();
    }
    for (std::size_t i = 0; i < filter.size(); ++i) {
        GtkFileFilter* files = gtk_file_filter_new();
        gtk_file_filter_set_name(files, filter[i].description.c_str());
        gtk_file_filter_add_custom(files, GTK_FILE_FILTER_DISPLAY_NAME, matchesPatterns,
                                   new std::string(filter[i].patterns), deletePatterns);
        gtk_file_chooser_add_filter(chooser, files);
        state.shown.push_back(files);
    }
    // The start path's entry, else the first: the one whose extension a bare name takes.
    if (!state.shown.empty())
        gtk_file_chooser_set_filter(chooser, state.shown[index > 0 ? static_cast<std::size_t>(index - 1) : 0]);
    const std::string folder = FileName::getDirectory(path);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    const auto slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!name.empty()) {
        if (save)
            gtk_file_chooser_set_current_name(chooser, name.c_str());
        else
            gtk_file_chooser_select_filename(chooser, path.c_str());
    }
    if (options.extraWidget) {
        try {
            if (GtkWidget* extra = options.extraWidget(GTK_WINDOW(dialog)))
                gtk_file_chooser_set_extra_widget(chooser, extra);
        } catch (...) {
            gtk_widget_destroy(dialog);
            throw;
        }
    }
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &state);
    keepWithinWorkArea(GTK_WINDOW(dialog), owner);
    const bool chosen = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT && !state.chosen.empty();
    gtk_widget_destroy(dialog);
    if (chosen) path = state.chosen;
    return chosen;
}

bool showSaveFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter,
                        const SaveDialogSettingRow* settingRow) {
    FileDialogOptions options;
    options.save = true;
    SettingRowWidgets widgets{settingRow, nullptr, nullptr};
    if (settingRow)
        options.extraWidget = [&widgets](GtkWindow* dialog) {
            widgets.dialog = dialog;
            return makeSettingRow(widgets);
        };
    return showFileDialog(owner, path, filter, options);
}

} // namespace System
