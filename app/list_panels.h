#pragma once
// The scene list and the object list, the main window's list panels. Built after the edit service
// and the window, released before them.

namespace Window {

// Nothing without a window.
void buildListPanels();
void releaseListPanels();

} // namespace Window
