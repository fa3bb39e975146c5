#pragma once
// The arithmetic of a dialog built from fields: one row per field, a label column when any field
// has a label, a bottom row of buttons, all sized from the height of one text line. Pure, so that
// the whole geometry can be checked without a display; the dialog only measures and places.
#include <string>
#include <string_view>
#include <vector>

namespace Dialog {

struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutPoint {
    int x = 0;
    int y = 0;
    bool operator==(const LayoutPoint&) const = default;
};

struct LayoutField {
    int labelWidth = 0; // width of the translated label; 0 with no label
    bool hasLabel = false;
    int height = 0; // 0: one text line
};

struct LayoutInput {
    int lineHeight = 0; // height of "!#@/" in the control font plus 4 (0 when nothing was measured)
    std::vector<LayoutField> fields;
    std::vector<int> buttonWidths; // extra buttons, left to right; 0: four line heights
    int okButtonMode = 0; // 0 automatic, 1 always, any other value never
    int minimumWidth = 0;
    int minimumHeight = 0;
    // The tallest client area the screen holds (0: no limit). Above it the fields given their own
    // height (lists, text boxes) give up height, tallest first, down to three lines each.
    int maximumHeight = 0;
};

struct DialogLayout {
    bool hasOkButton = false;
    int labelColumn = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    std::vector<int> fieldHeights; // each field's height after the defaults were filled in
    std::vector<LayoutRect> labels; // one per field; empty (all 0) for a field without a label
    std::vector<LayoutRect> fields;
    std::vector<LayoutRect> buttons;
    LayoutRect okButton; // only meaningful with hasOkButton
};

// The OK button's command identifier and the first extra button's.
inline constexpr int okButtonId = 6;
inline constexpr int firstButtonId = 10000;

DialogLayout layoutDialog(const LayoutInput& input);

// Where the dialog's top-left corner goes. With an OK button it is centred on the owner (halves
// toward zero); without one it starts at `anchor` (the pointer, or where the running pop-up menu
// opened) and is moved left and up only as far as needed to end inside the owner's right and
// bottom edges. With a `screen` (the work area, 0 wide for none) the whole dialog is then moved
// onto it, its top-left corner kept on it first.
LayoutPoint placeDialog(bool hasOkButton, int width, int height, const LayoutRect& owner, LayoutPoint anchor,
                        const LayoutRect& screen = {});

// A title as the dialog shows it: at most 63 code points.
std::string cutTitle(std::string_view title);

} // namespace Dialog
