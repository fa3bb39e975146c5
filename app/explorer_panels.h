#pragma once
// The media explorer panels: as many as the style's "ExplorerWindowNum" asks for (none for 0 or
// less), built in index order after the list panels, with the view menu's item text for them.
// Released before the list panels; the first panel writes the bookmarks back as it goes.

namespace App {

struct Panels;

// Nothing without a window.
void buildExplorerPanels(Panels& panels);
void releaseExplorerPanels(Panels& panels);
// How many panels the style asks for.
int explorerPanelCount();

} // namespace App
