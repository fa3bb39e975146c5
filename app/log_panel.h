#pragma once
// The log panel: the last panel the window gets, built after the list panels and before the menus
// that list it, and released before the window and the logger. Its view pauses while the current
// scene plays.

namespace Component {
class LogComponent;
}

namespace Window {

// Nothing without a window or a logger.
void buildLogPanel();
void releaseLogPanel();
// The panel while it is built, else null.
Component::LogComponent* logPanel();

} // namespace Window
