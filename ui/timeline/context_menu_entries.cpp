#include "ui/timeline/context_menu_entries.h"

#include "ui/window/window_menu.h"

namespace Component {

void appendMenuEntries(Window::BaseMenu& menu, const std::vector<Edit::ContextMenuEntry>& entries) {
    for (const auto& entry : entries) {
        if (entry.label.empty()) {
            menu.insertSeparator();
            continue;
        }
        const auto item = menu.insertItem(entry.label, entry.action);
        Window::enableMenuItem(item, entry.enabled);
    }
}

} // namespace Component
