#pragma once
// The footer texts and the window title that follow the project, built right after the timeline
// panel and released before it.

namespace App {

struct Panels;

// Nothing without a window or an edit service.
void buildStatusTexts(Panels& panels);
void releaseStatusTexts(Panels& panels);

} // namespace App
