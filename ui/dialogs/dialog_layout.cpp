/*
 * Computes the sizes and rectangles of a dialog's fields and buttons, its place on the screen and
 * its shortened title. layoutDialog first adds up the heights, then cuts tall fields to fit the
 * limit, and places the rectangles only once the client size is settled. The resulting size, with
 * the dialog's frame if any, is what placeDialog needs to choose a corner. The functions keep no
 * state between calls.
 */
#include "ui/dialogs/dialog_layout.h"

#include "platform/text/utf8.h"

#include <algorithm>

namespace Dialog {

DialogLayout layoutDialog(const LayoutInput& input) {
    DialogLayout layout;
    const int line = input.lineHeight;
    // In automatic mode the button appears with two or more fields, or with a single field that
    // has its own height.
    bool ok = input.fields.size() >= 2;
    int labelWidth = 0;
    bool anyLabel = false;
    // 12 above the first field plus the 6 added below the last one's gap. With a line of 20 and
    // one plain field this gives 18 + 26 = 44, where the button row starts; the row adds 20 + 12,
    // making 76.
    int contentHeight = 18;
    for (const auto& field : input.fields) {
        int height = field.height;
        if (height == 0)
            height = line;
        else
            ok = true; // a taller field is not confirmed by Enter
        layout.fieldHeights.push_back(height);
        if (field.hasLabel) {
            anyLabel = true;
            labelWidth = std::max(labelWidth, field.labelWidth);
        }
        contentHeight += height + 6;
    }
    if (input.okButtonMode != 0) ok = input.okButtonMode == 1;
    layout.hasOkButton = ok;
    if (ok || !input.buttonWidths.empty()) contentHeight += line + 12;
    layout.labelColumn = anyLabel ? labelWidth + 8 : 0;
    if (input.maximumHeight > 0) {
        int excess = contentHeight - input.maximumHeight;
        // The tallest field gives up all it can before the next is touched. With a line of 20,
        // heights 200 and 100 and an excess of 170, the first drops to 60 and the second to 70.
        // Each round clears the excess or brings a field to three lines, so the loop ends; any
        // excess left then stays in the height.
        while (excess > 0) {
            int tallest = -1;
            for (std::size_t i = 0; i < input.fields.size(); ++i)
                if (input.fields[i].height > 0 && layout.fieldHeights[i] > 3 * line &&
                    (tallest < 0 || layout.fieldHeights[i] > layout.fieldHeights[static_cast<std::size_t>(tallest)]))
                    tallest = static_cast<int>(i);
            if (tallest < 0) break;
            int& height = layout.fieldHeights[static_cast<std::size_t>(tallest)];
            const int cut = std::min(excess, height - 3 * line);
            height -= cut;
            excess -= cut;
            contentHeight -= cut;
        }
    }
    const int minimumHeight =
        input.maximumHeight > 0 ? std::min(input.minimumHeight, input.maximumHeight) : input.minimumHeight;
    // The 324 leaves a field at least 300 wide after the 24 of side margins.
    layout.clientWidth = std::max(layout.labelColumn + 324, input.minimumWidth);
    layout.clientHeight = std::max(contentHeight, minimumHeight);

    int y = 12;
    const int fieldWidth = std::max(0, layout.clientWidth - layout.labelColumn - 24);
    for (std::size_t i = 0; i < input.fields.size(); ++i) {
        const int height = layout.fieldHeights[i];
        // A field without a label still gets an entry, so labels and fields share their indexes.
        layout.labels.push_back(input.fields[i].hasLabel ? LayoutRect{12, y, layout.labelColumn, line} : LayoutRect{});
        layout.fields.push_back({layout.labelColumn + 12, y, fieldWidth, height});
        y += height + 6;
    }
    y += 6;
    int x = 12;
    for (int width : input.buttonWidths) {
        if (width == 0) width = 4 * line;
        // A button that would pass the right margin is moved left to end 12 before the edge.
        layout.buttons.push_back({std::min(x, layout.clientWidth - width - 12), y, width, line});
        x += width + 12;
    }
    if (ok) layout.okButton = {std::max(layout.clientWidth - 4 * line - 12, 12), y, 4 * line, line};
    return layout;
}

LayoutPoint placeDialog(bool hasOkButton, int width, int height, const LayoutRect& owner, LayoutPoint anchor,
                        const LayoutRect& screen) {
    LayoutPoint point = anchor;
    if (hasOkButton) {
        point = {owner.x + (owner.width - width) / 2, owner.y + (owner.height - height) / 2};
    } else {
        const int right = owner.x + owner.width;
        const int bottom = owner.y + owner.height;
        // With the owner's right edge at 500, a dialog 200 wide anchored at 400 moves to 300.
        if (point.x + width > right) point.x = right - width;
        if (point.y + height > bottom) point.y = bottom - height;
    }
    if (screen.width > 0 && screen.height > 0) {
        // The lower bound is applied last and wins when the dialog is larger than the screen: 900
        // wide on a screen of 800 from 0 gives -100, then 0.
        point.x = std::max(std::min(point.x, screen.x + screen.width - width), screen.x);
        point.y = std::max(std::min(point.y, screen.y + screen.height - height), screen.y);
    }
    return point;
}

std::string cutTitle(std::string_view title) {
    // Cutting code points instead of bytes keeps a multi-byte character from being split.
    std::wstring codes = Platform::Text::toCodePoints(title);
    if (codes.size() > 63) codes.resize(63);
    return Platform::Text::fromCodePoints(codes);
}

} // namespace Dialog
