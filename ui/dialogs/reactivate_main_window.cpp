/*
 * Raises the main window on destruction, doing nothing when the window service or its window is
 * absent.
 */
#include "ui/dialogs/reactivate_main_window.h"

#include "ui/window/window_service.h"

#include <gtk/gtk.h>

namespace Dialog {

ReactivateMainWindow::~ReactivateMainWindow() {
    if (Window::WindowService::exists())
        if (GtkWindow* window = Window::WindowService::get().window()) gtk_window_present(window);
}

} // namespace Dialog
