#pragma once
// The edit service's menu entries (labels, enable states and actions) as items of a pop-up menu.
#include <vector>

#include "model/edit_service.h"

namespace Window {
class BaseMenu;
}

namespace Component {

// Appends each entry: an empty label is a separator, a disabled entry shows greyed.
void appendMenuEntries(Window::BaseMenu& menu, const std::vector<Edit::ContextMenuEntry>& entries);

} // namespace Component
