#pragma once
// The preview panel: built after the timeline, with the render object and the edit service, and
// released before them. It also answers the level meter's view option and takes the clipboard
// images that its copy items post.
#include <string>

namespace App {

// Nothing without a window. A hidden panel requests nothing until it is shown.
void buildPreviewPanel(bool hidden = false);
void releasePreviewPanel();
// The view option "VisibleLevelMeter": the player's setting, then the panel's layout.
void setPreviewLevelMeter(bool enable);

} // namespace App
