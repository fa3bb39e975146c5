#pragma once
// The scene list and the object list, the main window's list panels. Built after the edit service
// and the window, released before them.

namespace App {

struct Panels;

// Nothing without a window; the object list after the scene list, as the window orders them.
void buildListPanels(Panels& panels);
void releaseListPanels(Panels& panels);

} // namespace App
