#pragma once
// The preview panel: built after the timeline, with the render object and the edit service, and
// released before them. While it is there it answers the level meter's view option and takes the
// clipboard images that its copy items post; its player bar's range buttons set the timeline's
// frame range through `panels`.

namespace App {

struct Panels;

// Nothing without a window. A hidden panel requests nothing until it is shown.
void buildPreviewPanel(Panels& panels, bool hidden = false);
void releasePreviewPanel(Panels& panels);

} // namespace App
