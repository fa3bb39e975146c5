#include "ui/window/list_box.h"

#include "ui/window/brush_set.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using Window::ListBoxFrame;

struct Placement {
    const char* name;
    int fieldY;
    int fieldHeight;
    int itemHeight;
    int items;
    int mainFrameHeight;
    int screenBottom;
    ListBoxFrame expected;
};

class ListBoxPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(ListBoxPlacement, IsAsWideAsTheFieldAndAtMostAQuarterOfTheWindowHigh) {
    const Placement& p = GetParam();
    EXPECT_EQ(Window::placeListBox(120, p.fieldY, 180, p.fieldHeight, p.itemHeight, p.items, p.mainFrameHeight,
                                   p.screenBottom),
              p.expected);
}

// A quarter of 800 is raised to 256; a quarter of 1200 (300) is kept; few rows need less.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListBoxPlacement,
    ::testing::Values(Placement{"Under800", 100, 20, 16, 100, 800, 1080, {120, 120, 180, 260}},
                      Placement{"Under1200", 100, 20, 16, 100, 1200, 1080, {120, 120, 180, 304}},
                      Placement{"FewRows", 100, 20, 16, 3, 800, 1080, {120, 120, 180, 52}},
                      Placement{"TallRows", 100, 20, 18, 100, 800, 1080, {120, 120, 180, 260}},
                      Placement{"Empty", 100, 20, 16, 0, 800, 1080, {120, 120, 180, 4}},
                      // Below would pass the screen's bottom: the list opens above the field.
                      Placement{"NearTheBottom", 900, 20, 16, 100, 800, 1080, {120, 640, 180, 260}},
                      Placement{"EndingAtTheBottom", 800, 20, 16, 100, 800, 1080, {120, 820, 180, 260}},
                      Placement{"OnePixelPast", 801, 20, 16, 100, 800, 1080, {120, 541, 180, 260}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows wider than the field widen the list: the text, 8 pixels of padding and border, and the
// scroll bar (20 here) when the rows do not fit; the list then ends at the screen's right edge at
// the most. The field is 180 wide at x 120; 3 rows fit, 100 do not.
TEST(ListBoxPlacementWidth, ARowWiderThanTheFieldWidensTheListWithinTheScreen) {
    struct Case {
        const char* name;
        int textWidth;
        int items;
        int screenRight;
        int x;
        int width;
    };
    for (const Case c :
         {Case{"narrower", 150, 3, 1920, 120, 180}, Case{"just fitting", 172, 3, 1920, 120, 180},
          Case{"one pixel wider", 173, 3, 1920, 120, 181}, Case{"with the scroll bar", 173, 100, 1920, 120, 201},
          Case{"past the screen's edge", 300, 3, 400, 92, 308}}) {
        const ListBoxFrame frame =
            Window::placeListBox(120, 100, 180, 20, 16, c.items, 800, 1080, c.textWidth, 20, c.screenRight);
        EXPECT_EQ(frame.x, c.x) << c.name;
        EXPECT_EQ(frame.width, c.width) << c.name;
        EXPECT_EQ(frame.y, 120) << c.name;
    }
}

struct Move {
    int current;
    int delta;
    int count;
    int expected;
};

class MovedSelection : public ::testing::TestWithParam<Move> {};

TEST_P(MovedSelection, StartsAtTheFirstRowAndHoldsAtTheEnds) {
    const Move& m = GetParam();
    EXPECT_EQ(Window::movedSelection(m.current, m.delta, m.count), m.expected);
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedSelection,
                         ::testing::Values(Move{-1, -1, 5, 0}, Move{-1, 3, 5, 0}, Move{2, 1, 5, 3}, Move{4, 1, 5, 4},
                                           Move{0, -1, 5, 0}, Move{3, -10, 5, 0}, Move{1, 10, 5, 4}, Move{2, 0, 5, 2}));

TEST(ListBoxBrushes, TheColoursItDrawsWithAreWhereItReadsThem) {
    // The list reads these entries of the shared set by index.
    const auto& table = Window::BrushSet::table();
    const std::pair<std::size_t, std::string_view> used[] = {
        {0, "Background"}, {6, "Border"}, {14, "Text"}, {17, "ButtonBody"}, {21, "ButtonBodySelect"}};
    for (const auto& [index, key] : used) {
        EXPECT_EQ(table[index].key, key) << index;
        EXPECT_EQ(table[index].kind, Window::BrushSet::Kind::Plain) << index;
    }
}

} // namespace
