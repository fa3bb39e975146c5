#pragma once
// The one drop-down list that every selection field of the main window and its dialogs shares: a
// self-drawn popup window (border, rows in the "Control" font's line height, a vertical scroll bar
// when the rows do not fit) below or above the field that opened it. It is filled anew for every
// use: initialize, addItem for each row, setSelection, show. Choosing a row runs the handler given
// with it.
//
// While shown it holds the seat's grab and the keyboard: a click anywhere outside it closes it
// without reaching any panel, keys move its highlight, and the pointer's moves and wheel turns over
// the main window still reach the mouse service (a field may drive moveSelection with the wheel).
// Main thread only; the window is made by the first initialize and goes with the main window.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace Window {

struct ListBoxFrame {
    int x = 0; // screen pixels
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ListBoxFrame&) const = default;
};

// Where the list opens for a field whose top-left corner is at (fieldX, fieldY) on the screen: as
// wide as the field, at most a quarter of the main window's frame high (but 256 pixels at least),
// plus 4 for the border; below the field, or above it when below would pass the screen's bottom.
// A field narrower than the widest row's text (`textWidth`, with the rows' padding and border, and
// the scroll bar when the rows do not fit) opens a list that wide, so that no row is cut, moved
// left as far as needed to end at the screen's right edge.
ListBoxFrame placeListBox(int fieldX, int fieldY, int fieldWidth, int fieldHeight, int itemHeight, int itemCount,
                          int mainFrameHeight, int screenBottom, int textWidth = 0, int scrollBarWidth = 0,
                          int screenRight = INT_MAX);

// The row that moveSelection lands on from `current` (−1: none) in a list of `count` rows: a list
// with nothing highlighted starts at the first row whatever the delta; the ends hold.
int movedSelection(int current, int delta, int count);

class ListBox {
public:
    using Handler = std::function<void()>;

    // Makes the window on first use; then every call hides and empties the list and clears the
    // selection (−1).
    static void initialize();
    // Appends a row with its (already translated) text; answers its index.
    static int addItem(const std::string& text, Handler handler);
    // The row to highlight and scroll to when shown (the field's current value); −1: none.
    static void setSelection(int index) { selection_ = index; }
    // Opens the filled list for the field whose rectangle (x, y, width, height) is given in the
    // main window's client pixels; `owner` tells whose list is open. Nothing while it is shown.
    static void show(int x, int y, int width, int height, const void* owner);
    // Closes and empties it; the selection becomes 0.
    static void hide();
    // Closes it when `owner` opened it: a field that goes away while its list is open calls this,
    // so that no handler of it runs later.
    static void hideIfOwner(const void* owner);
    // Runs the handler of the highlighted row, when shown.
    static void select();
    // Moves the highlight by delta rows (clamped, see movedSelection) and runs its handler at once.
    static void moveSelection(int delta);

    static bool isShown();
    static const void* owner();
    static int count();
    // The highlighted row (−1: none) and the row at the top of the window.
    static int currentSelection();
    static int topIndex();
    // The height of a row: a line of the "Control" font.
    static int itemHeight();
    // Where it was last shown.
    static ListBoxFrame frame();
    // The popup window, null before the first initialize.
    static GtkWidget* window();

private:
    static inline int selection_ = -1;
};

} // namespace Window
