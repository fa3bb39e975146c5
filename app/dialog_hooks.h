#pragma once
// The edit service's questions answered by real dialogs: scene settings, a scene name, a length
// in frames or seconds, a number and an alias name with its menu label.
#include "model/edit_shell.h"

namespace App {

// Fills the dialog hooks of the shell; each opens its dialog on the main thread.
void fillEditDialogs(Edit::EditShell& shell);

} // namespace App
