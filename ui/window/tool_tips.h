#pragma once
// The one tracking tooltip of the program, shared by every panel, control and dialog: a pop-up
// window that is never focused and lets every click through, made by the first show, drawn with
// Pango in the style's "Control" font on the brushes "Background" (BrushSet index 0), "Border" (6)
// and "Text" (14). Line breaks of the text give lines; nothing wraps. Main thread only.
//
// A tip's timeout says how it goes: 0 stays until it is replaced or hidden, above 0 hides after
// that many milliseconds, below 0 hides at the next mouse move or press in the main window.
#include <cstddef>
#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace Window {

class ToolTips {
public:
    static constexpr std::size_t maximumLength = 1023; // code points kept of a text
    static constexpr int belowWindowTimeout = 3000; // ms

    ToolTips() = delete;

    // Shows the text (translated through the "Message" table) with its top-left corner at the
    // screen point. A timeout of 0 keeps a stored one from before only until this call: it is
    // dropped and its timer stopped. An unchanged text only moves. A tip that would pass the right
    // edge of the screens moves left, but never past their left edge.
    static void show(int x, int y, std::string_view text, int timeout);
    // Hides a shown tip and forgets its timeout.
    static void hide();
    // Hides a shown tip whose timeout is below 0 (the mouse moved or was pressed).
    static void hideAtMouseMove();
    // Hides the tip and lets its window go (an exit listener); the next show makes a new one.
    static void release();

    // Just below the pointer (the pointer's position moved down by the display's cursor size),
    // hidden at the next mouse move.
    static void showAtCursor(std::string_view text);
    // The translated label, a blank and the text, one pixel below the widget's frame at its left
    // edge, for 3 seconds: explains why a dialog field refused its input.
    static void showBelowWindow(GtkWidget* widget, std::string_view label, std::string_view text);

    // What is shown now, for tests and the hooks.
    static bool shown();
    static int timeout();
    static const std::string& text();
    static int x();
    static int y();
    static int width();
    static int height();
    // How often the shown text changed (an unchanged text only moves).
    static unsigned textChanges();
    // The pop-up window, or null before the first show and after release.
    static GtkWindow* window();
};

// The screen point and size of the tip after the correction against the screens' right edge:
// moved left by the excess, but not past the left edge.
int clampToolTipX(int x, int width, int screenLeft, int screenRight);
// The text cut at maximumLength code points.
std::string cutToolTipText(std::string_view text);

} // namespace Window
