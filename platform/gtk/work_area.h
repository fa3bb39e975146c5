#pragma once
// Where a window may go: the work area (the screen less the desktop's panels) of a monitor.
typedef struct _GtkWindow GtkWindow;

namespace System {

struct WorkArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The work area of the owner's monitor, or of the primary one (else the first) without a shown
// owner; 0 wide when there is no monitor.
WorkArea workArea(GtkWindow* owner);

} // namespace System
