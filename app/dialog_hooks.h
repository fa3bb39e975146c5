#pragma once
// The edit service's questions answered by real dialogs: scene settings, a scene name, a length
// in frames or seconds, a number and an alias name with its menu label.
#include "model/edit_seams.h"

namespace App {

// Fills the dialog seams of the edit service; each opens its dialog on the main thread.
void fillEditDialogs(Edit::EditSeams& seams);

} // namespace App
