#pragma once
// What the output service asks of the main window and the desktop: the save dialog with a saver's
// setting row, the input lock whose Escape presses and close requests reach the abort question,
// the footer, the progress timer in the window's table of handles, and the completion notice.
// Each piece does nothing while there is no window (bench_render).
#include "io/output_service.h"

namespace Window {

Plugin::OutputService::Shell makeOutputWindowShell();

} // namespace Window
