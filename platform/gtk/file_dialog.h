#pragma once
// The GTK file dialogs. Each runs its own nested loop, so posted event commands and registered
// handles are still served while it is open. Main thread only.
#include "foundation/file_name.h"

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace System {

// A row under the file chooser for a saver that has settings of its own: a text that tells the
// current settings and a button that opens their dialog, after which the text is read again.
struct SaveDialogSettingRow {
    std::string buttonLabel;
    std::function<std::string()> text;
    // Given the file dialog's window, as the owner of the setting dialog. May throw: the failure
    // is shown in the exception box and the file dialog stays open.
    std::function<void(GtkWindow* dialog)> showSetting;
};

struct FileDialogOptions {
    bool save = false;
    std::string title; // empty: the chooser's own
    // Builds the widget shown under the chooser once the dialog exists (none when empty). The
    // widget belongs to the dialog and goes with it.
    std::function<GtkWidget*(GtkWindow* dialog)> extraWidget;
    // Asked before an existing file is replaced, with the path that would be written; false keeps
    // the chooser open. Empty: a box asks.
    std::function<bool(const std::string& path)> confirmOverwrite;
};

// The question before a file is replaced: the box names the file that would be written.
bool askOverwrite(const std::string& path);

// Asks for a file, owned by `owner` (none when null). `path` proposes the folder and the name and
// receives the choice. Patterns match names without regard to case; the entry whose patterns hold
// the extension of `path` is the filter chosen at first (else the first entry), and a saved name
// typed without an extension gets the first extension of the filter chosen when the user
// confirms (for a filter of every file, that of the start path's entry) before the replace
// question is asked about it. The chosen file's folder must exist. False when the user cancelled
// (path unchanged).
bool showFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter, const FileDialogOptions& options);

// The save dialog with an optional setting row.
bool showSaveFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter,
                        const SaveDialogSettingRow* settingRow = nullptr);

} // namespace System
