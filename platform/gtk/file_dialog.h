#pragma once
// The GTK file dialogs. Each runs its own nested loop, so posted event commands and registered
// handles are still served while it is open. Main thread only.
#include "foundation/file_name.h"

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace System {

// Asks for the file to save to, owned by `owner` (none when null). `path` proposes the folder and
// the name and receives the choice; a name typed without an extension gets the first one of the
// filter. False when the user cancelled (path unchanged).
bool showSaveFileDialog(GtkWindow* owner, std::string& path, const FileFilter& filter);

} // namespace System
