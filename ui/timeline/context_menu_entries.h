#pragma once
// The edit service's menu entries (texts, greyed state, actions) as items of a real menu.
#include "model/edit_service.h"

#include <vector>

namespace Window {

class BaseMenu;

// Appends each entry in order: an empty label is a separator, a disabled entry is greyed.
void appendContextMenuEntries(BaseMenu& menu, const std::vector<Edit::ContextMenuEntry>& entries);

} // namespace Window
