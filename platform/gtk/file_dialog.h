#pragma once
// The GTK file dialogs. Each runs its own nested loop, so posted event commands and registered
// handles are still served while it is open. Main thread only.
#include "foundation/file_name.h"

#include <functional>
#include <string>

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

// Asks for the file to save to, owned by `owner` (none when null). `path` proposes the folder and
// the name and receives the choice; a name typed without an extension gets the first one of the
// filter. False when the user cancelled (path unchanged).
bool showSaveFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter,
                        const SaveDialogSettingRow* settingRow = nullptr);

} // namespace System
