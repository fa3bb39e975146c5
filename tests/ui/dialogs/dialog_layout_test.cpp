#include "ui/dialogs/dialog_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Dialog::LayoutField;
using Dialog::LayoutInput;
using Dialog::LayoutPoint;
using Dialog::LayoutRect;

constexpr int line = 20;

LayoutInput fields(std::initializer_list<LayoutField> list, int okButtonMode = 0) {
    LayoutInput input;
    input.lineHeight = line;
    input.fields = list;
    input.okButtonMode = okButtonMode;
    return input;
}

// Whether the dialog gets an OK button (and so is confirmed by it rather than by Enter).
TEST(DialogLayout, TheOkButtonComesFromTheFieldsAndTheMode) {
    struct Case {
        const char* name;
        LayoutInput input;
        bool ok;
    };
    const LayoutField plain{40, true, 0};
    const Case cases[] = {
        {"one field of default height", fields({plain}), false},
        {"two fields", fields({plain, plain}), true},
        {"one field with a preset height", fields({{40, true, 100}}), true},
        {"mode 2 with two fields", fields({plain, plain}, 2), false},
        {"mode 1 with one field", fields({plain}, 1), true},
        {"mode -1 with a preset height", fields({{40, true, 100}}, -1), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Dialog::layoutDialog(c.input).hasOkButton, c.ok) << c.name;
}

TEST(DialogLayout, WidthIsTheLabelColumnPlus324OrTheMinimum) {
    struct Case {
        const char* name;
        LayoutInput input;
        int labelColumn;
        int width;
    };
    LayoutInput wide = fields({{40, true, 0}, {72, true, 0}});
    wide.minimumWidth = 500;
    const Case cases[] = {
        {"widest label + 8", fields({{40, true, 0}, {72, true, 0}}), 80, 404},
        {"no label: no column", fields({{0, false, 0}}), 0, 324},
        {"a labelled field beside one without", fields({{0, false, 0}, {30, true, 0}}), 38, 362},
        {"the minimum wins", wide, 80, 500},
    };
    for (const auto& c : cases) {
        const auto layout = Dialog::layoutDialog(c.input);
        EXPECT_EQ(layout.labelColumn, c.labelColumn) << c.name;
        EXPECT_EQ(layout.clientWidth, c.width) << c.name;
    }
}

// Rows from y 12, each field its height plus 6; the button row 6 lower; OK at the right.
TEST(DialogLayout, RowsLabelsFieldsAndButtonsArePlacedByTheSteps) {
    LayoutInput input = fields({{40, true, 0}, {0, false, 50}});
    input.buttonWidths = {0, 30};
    const auto layout = Dialog::layoutDialog(input);
    ASSERT_TRUE(layout.hasOkButton);
    EXPECT_EQ(layout.fieldHeights, (std::vector<int>{20, 50}));
    // 18 + (20 + 6) + (50 + 6) + the button row 20 + 12
    EXPECT_EQ(layout.clientHeight, 132);
    EXPECT_EQ(layout.labels[0], (LayoutRect{12, 12, 48, 20}));
    EXPECT_EQ(layout.labels[1], (LayoutRect{}));
    EXPECT_EQ(layout.fields[0], (LayoutRect{60, 12, 300, 20}));
    EXPECT_EQ(layout.fields[1], (LayoutRect{60, 38, 300, 50}));
    EXPECT_EQ(layout.buttons[0], (LayoutRect{12, 100, 80, 20}));
    EXPECT_EQ(layout.buttons[1], (LayoutRect{104, 100, 30, 20}));
    EXPECT_EQ(layout.okButton, (LayoutRect{372 - 80 - 12, 100, 80, 20}));
}

TEST(DialogLayout, ExtraButtonsAloneAddTheButtonRowAndAPresetMinimumHeightHolds) {
    LayoutInput input = fields({{0, false, 0}});
    input.buttonWidths = {0};
    EXPECT_EQ(Dialog::layoutDialog(input).clientHeight, 18 + 26 + 32);
    EXPECT_FALSE(Dialog::layoutDialog(input).hasOkButton);
    input.minimumHeight = 300;
    EXPECT_EQ(Dialog::layoutDialog(input).clientHeight, 300);
    // A button wider than the dialog stays inside its right edge.
    input.buttonWidths = {0, 400};
    EXPECT_EQ(Dialog::layoutDialog(input).buttons[1].x, 324 - 400 - 12);
}

TEST(DialogLayout, TheOkButtonKeepsAtLeast12FromTheLeft) {
    LayoutInput input = fields({{0, false, 0}}, 1);
    input.lineHeight = 100; // four line heights are wider than the dialog
    EXPECT_EQ(Dialog::layoutDialog(input).okButton.x, 12);
}

// With an OK button the dialog is centred on the owner; without, it starts at the anchor (the
// pointer or the pop-up point) and only the right and bottom edges pull it back.
TEST(DialogPlacement, CentredWithOkElseAtTheAnchorKeptInsideTheRightAndBottomEdges) {
    const LayoutRect owner{100, 50, 801, 601};
    struct Case {
        const char* name;
        bool ok;
        LayoutPoint anchor;
        LayoutPoint expected;
    };
    const Case cases[] = {
        {"centred, halves toward zero", true, {0, 0}, {100 + (801 - 300) / 2, 50 + (601 - 200) / 2}},
        {"at the anchor", false, {400, 300}, {400, 300}},
        {"near the right edge", false, {850, 300}, {901 - 300, 300}},
        {"near the bottom edge", false, {400, 600}, {400, 651 - 200}},
        {"near both", false, {890, 640}, {601, 451}},
        {"left of and above the owner: not moved", false, {20, 10}, {20, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(Dialog::placeDialog(c.ok, 300, 200, owner, c.anchor), c.expected) << c.name;
    // Centring a dialog larger than its owner rounds the negative half toward zero.
    EXPECT_EQ(Dialog::placeDialog(true, 301, 201, {0, 0, 100, 100}, {}), (LayoutPoint{-100, -50}));
}

// A dialog taller than the screen lets its own-height fields (a list) give up the excess, tallest
// first and down to three lines each, so that its buttons stay on the screen.
TEST(DialogLayout, AboveTheScreensHeightTheTallestOwnHeightFieldsShrink) {
    struct Case {
        const char* name;
        std::vector<int> heights; // 0: one line
        int maximum;
        std::vector<int> expected;
        int clientHeight;
    };
    // Content: 18 + per field (height + 6) + the button row (line + 12 = 32).
    const Case cases[] = {
        {"no limit", {700, 0}, 0, {700, 20}, 18 + 706 + 26 + 32},
        {"fits", {700, 0}, 800, {700, 20}, 18 + 706 + 26 + 32},
        {"the list gives up the excess", {700, 0}, 600, {518, 20}, 600},
        {"the tallest gives it all", {300, 200}, 400, {138, 200}, 400},
        {"the tallest to three lines, then the next", {100, 200}, 150, {60, 60}, 18 + 66 + 66 + 32},
        {"never below three lines", {700}, 50, {60}, 18 + 66 + 32},
        {"one-line fields keep their height", {0, 0}, 30, {20, 20}, 18 + 52 + 32},
    };
    for (const auto& c : cases) {
        LayoutInput input;
        input.lineHeight = line;
        input.okButtonMode = 1;
        input.maximumHeight = c.maximum;
        for (int height : c.heights) input.fields.push_back({0, false, height});
        const auto layout = Dialog::layoutDialog(input);
        EXPECT_EQ(layout.fieldHeights, c.expected) << c.name;
        EXPECT_EQ(layout.clientHeight, c.clientHeight) << c.name;
        EXPECT_EQ(layout.okButton.y + layout.okButton.height + 12, layout.clientHeight) << c.name;
    }
    // A preset minimum height gives way to the screen too.
    LayoutInput input = fields({{0, false, 0}}, 1);
    input.minimumHeight = 900;
    input.maximumHeight = 500;
    EXPECT_EQ(Dialog::layoutDialog(input).clientHeight, 500);
}

// On a work area the dialog is moved onto it whole, the top-left corner first.
TEST(DialogPlacement, AWorkAreaKeepsTheDialogOnIt) {
    const LayoutRect owner{0, 0, 1280, 720};
    const LayoutRect screen{0, 30, 1280, 650};
    EXPECT_EQ(Dialog::placeDialog(true, 700, 600, owner, {}, screen), (LayoutPoint{290, 60}));
    EXPECT_EQ(Dialog::placeDialog(true, 700, 700, owner, {}, screen), (LayoutPoint{290, 30}));
    EXPECT_EQ(Dialog::placeDialog(false, 300, 200, owner, {1270, 700}, screen), (LayoutPoint{980, 480}));
    EXPECT_EQ(Dialog::placeDialog(true, 1400, 200, owner, {}, screen), (LayoutPoint{0, 260}));
}

TEST(DialogTitle, TitlesAreCutTo63CodePoints) {
    const std::string seventy(70, 'x');
    EXPECT_EQ(Dialog::cutTitle(seventy), std::string(63, 'x'));
    std::string japanese;
    for (int i = 0; i < 70; ++i) japanese += "字";
    std::string expected;
    for (int i = 0; i < 63; ++i) expected += "字";
    EXPECT_EQ(Dialog::cutTitle(japanese), expected);
    EXPECT_EQ(Dialog::cutTitle("短い"), "短い");
}

} // namespace
