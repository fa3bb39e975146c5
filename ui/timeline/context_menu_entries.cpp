/*
 * Walks the list once and adds to the menu it is given, without showing it; a separator's action
 * and enabled flag are ignored.
 */
#include "ui/timeline/context_menu_entries.h"

#include "ui/window/window_menu.h"

namespace Window {

void appendContextMenuEntries(BaseMenu& menu, const std::vector<Edit::ContextMenuEntry>& entries) {
    for (const auto& entry : entries) {
        if (entry.label.empty()) {
            menu.insertSeparator();
            continue;
        }
        const MenuItemRef item = menu.insertItem(entry.label, entry.action);
        if (!entry.enabled) enableMenuItem(item, false);
    }
}

} // namespace Window
