#pragma once
// The log panel: the last panel the window gets, built after the list panels and before the menus
// that list it, and released before the window and the logger. Its view pauses while the current
// scene plays.

namespace App {

struct Panels;

// Nothing without a window or a logger.
void buildLogPanel(Panels& panels);
void releaseLogPanel(Panels& panels);

} // namespace App
