// The header's section gauge: frame↔pixel mapping (also for objects of two billion frames), which
// point the pointer hovers, clicks that move the cursor, the midpoint menu's grey rules, the
// times it shows, and spacing midpoints evenly.
#include "tests/ui/settings/setting_panel_fixture.h"

#include "model/edit_command.h"
#include "ui/settings/setting_header_gauge.h"

#include <gtest/gtest.h>

namespace {

// Fixture over the settings panel: gauge() gives the shown object's gauge a known size, and
// withMidpoints() places an object, splits it and shows it. Tests then call the gauge's handlers
// directly with control coordinates, so each bar pixel is written as marginX plus an offset, and
// results are read from the gauge or from the scene's cursor.
class Gauge : public SettingTest::SettingPanel {
protected:
    // A bar of 100 pixels: with a 100-frame object every frame has its own pixel.
    Control::SettingHeaderGaugeControl& gauge() {
        // The gauge belongs to the panel's header, so this is fetched again after each show()
        // instead of being kept from one object to the next. The order matters: marginX follows
        // from the height, so it must be current before the width is built from it, and
        // updateMetrics() then brings the track to the new width. With height 40 the margin is 10,
        // the control 120 wide and the track 100.
        auto& g = *panel->header->gauge;
        g.controlRect.height = 40;
        g.procMove();
        g.controlRect.width = 100 + 2 * g.marginX;
        g.updateMetrics();
        return g;
    }
    // Goes through the edit command, so the midpoints arrive as they would from the user. The
    // object is shown only after the last split, and a test counting undo steps must take its
    // starting count after this call.
    SettingTest::ObjectHandle withMidpoints(int layer, int end, std::vector<int> frames) {
        auto object = place(layer, 0, end, {"図形"});
        for (int frame : frames) Edit::EditCommand(*edit, object).createSection(object, frame);
        return show(object);
    }
    int cursor() { return scene().cursorFrame; }
};

// The object covers frames 0 to 99, so frame and pixel numbers agree. framePixel() answers
// relative to the bar and gives nullopt outside the object, while frameAt() takes a control
// coordinate that still includes the margin.
TEST_F(Gauge, MetricsFollowTheHeightAndFramesMapOntoTheBar) {
    show(place(0, 0, 99, {"図形"}));
    auto& g = gauge();
    EXPECT_EQ(g.markerSize, 7); // round(40 / 8) + 2
    EXPECT_EQ(g.marginX, 10);
    EXPECT_EQ(g.marginTop, 9); // round(40 / 4.5)
    EXPECT_EQ(g.trackWidth, 100);
    EXPECT_EQ(g.framePixel(0), 0);
    EXPECT_EQ(g.framePixel(99), 99);
    EXPECT_EQ(g.framePixel(100), std::nullopt) << "past the object";
    EXPECT_EQ(g.framePixel(-1), std::nullopt);
    EXPECT_EQ(g.frameAt(g.marginX + 40), 40);
}

TEST_F(Gauge, AnObjectOfTwoBillionFramesMapsWithoutOverflow) {
    auto object = show(place(0, 0, 99, {"図形"}));
    // The end is written straight into the object, as the length is all that matters here.
    // setObject() below makes the gauge take up the new range: 1999999999 - 0 + 1 is 2000000000
    // frames, which still fits a 32-bit int, though a product with the bar's width would not.
    object->end = 1999999999;
    auto& g = gauge();
    g.setObject(object);
    EXPECT_EQ(g.length, 2000000000);
    EXPECT_EQ(g.framePixel(1999999999), 99);
    // The first frame lies on pixel 0 and the last on pixel 99, so the middle comes to 1000000000
    // * 99 / 1999999999, a little over 49.5, which is cut to 49 and not rounded up.
    EXPECT_EQ(g.framePixel(1000000000), 49);
    EXPECT_EQ(g.frameAt(g.marginX + 99), 1999999999);
    EXPECT_EQ(g.frameAt(g.marginX), 0);
    object->midpoints = {1, 2, 3};
    Edit::EditCommand(*edit, object).changeSectionSpaceEvenly(object);
    // Three midpoints make four sections of 500000000 frames. The third position shows the need
    // for wide arithmetic: 2000000000 * 3 exceeds 32 bits before the division by 4.
    EXPECT_EQ(object->midpoints, (std::vector<int>{500000000, 1000000000, 1500000000}));
    // The long end was set outside any undo step, so it is put back by hand. The midpoints go too,
    // since they would lie far past frame 99.
    object->midpoints.clear();
    object->end = 99;
}

TEST_F(Gauge, ThePointerHoversAPointWithinEightPixelsTheEarlierOnATie) {
    // Points are numbered from the start (0) through the midpoints to the end, so the end is 1
    // without midpoints and 2 with one; -1 means none.
    struct Case {
        std::vector<int> midpoints;
        int pixel; // relative to the bar
        int hovered;
    };
    // The end point sits at pixel 100, just past the last frame's pixel: 92 is 8 away and hits, 91
    // is 9 away and misses. The same limit holds at the start (8 and 9) and on the far side of a
    // midpoint at 50 (58 and 59).
    const Case cases[] = {
        {{}, 92, 1},    {{}, 91, -1},  {{}, 99, 1},
        {{}, 8, 0},     {{}, 9, -1},   {{4}, 2, 0}, // halfway between 0 and 4: the earlier
        {{50}, 25, -1}, // halfway, but neither point within 8 pixels
        {{50}, 45, 1},  {{50}, 58, 1}, {{50}, 59, -1},
    };
    // Each case gets its own layer, because the earlier objects stay in the scene and would occupy
    // the same frames.
    int layer = 0;
    for (const auto& c : cases) {
        withMidpoints(layer++, 99, c.midpoints);
        auto& g = gauge();
        EXPECT_EQ(g.hitTestPoint(g.marginX + c.pixel), c.hovered) << "pixel " << c.pixel;
    }
}

TEST_F(Gauge, AClickOnTheEndSetsTheLastFrameAndElsewhereTheFrameUnderThePointer) {
    // Starting at frame 10 keeps scene frames and object frames apart: bar pixel 40 must give 50,
    // not 40.
    show(place(0, 10, 109, {"図形"}));
    auto& g = gauge();
    // Pixel 97 alone would mean frame 107. It lies 3 pixels from the end point at 100, so the
    // point wins and the click gives 109.
    g.procHover(g.marginX + 97, 5);
    EXPECT_EQ(g.hoveredPoint, 1);
    g.procLeftDown(g.marginX + 97, 5);
    EXPECT_EQ(cursor(), 109) << "the end point gives the last frame";
    g.procHover(g.marginX + 40, 5);
    EXPECT_EQ(g.hoveredPoint, -1);
    g.procLeftDown(g.marginX + 40, 5);
    EXPECT_EQ(cursor(), 50);
    // Both drags leave the bar by 500 pixels and are held to the object's first and last frames,
    // 10 and 109, not to the scene's.
    g.procDrag(g.marginX + 500, 5);
    EXPECT_EQ(cursor(), 109) << "a drag stays on the object";
    g.procDrag(g.marginX - 500, 5);
    EXPECT_EQ(cursor(), 10);
}

TEST_F(Gauge, TheHoveredSectionFollowsThePointerOnlyOutsideSectionMode) {
    withMidpoints(0, 99, {50});
    auto& g = gauge();
    // In mode 2 the pointer leaves the hovered section at -1. In mode 0 pixel 70 lies behind the
    // midpoint at 50 and so in section 1, until leaving the gauge resets it.
    panel->options.sectionViewMode = 2;
    g.procHover(g.marginX + 70, 5);
    EXPECT_EQ(g.hoveredSection, -1);
    panel->options.sectionViewMode = 0;
    g.procHover(g.marginX + 70, 5);
    EXPECT_EQ(g.hoveredSection, 1);
    g.procLeave();
    EXPECT_EQ(g.hoveredSection, -1);
}

TEST_F(Gauge, TheMenuGreysWhatCannotBeDone) {
    struct Case {
        std::vector<int> midpoints;
        int cursor;
        int mode;
        bool add, remove, space, length;
    };
    // Mode 2 takes the section from the cursor and mode 0 from the hovered section. Removing needs
    // a section that begins at a midpoint, so section 0 never allows it; spacing needs at least
    // one midpoint, wherever the cursor is; the length row needs some section, which the last case
    // lacks.
    const Case cases[] = {
        {{}, 30, 2, true, false, false, true},
        {{50}, 50, 2, false, true, true, true}, // the cursor on a midpoint: its section is 1
        {{50}, 20, 2, true, false, true, true}, // section 0: the start cannot be deleted
        {{50}, 20, 0, true, false, true, false}, // no hovered section
    };
    int layer = 0;
    for (const auto& c : cases) {
        panel->options.sectionViewMode = c.mode;
        withMidpoints(layer++, 99, c.midpoints);
        edit->setCurrentFrame(c.cursor);
        auto& g = gauge();
        // Set by hand so that the mode 0 case has no section to act on, whatever happened to the
        // gauge before.
        g.hoveredSection = -1;
        const auto rows = g.menuRows();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0].text, "カーソル位置に中間点を追加");
        EXPECT_EQ(rows[0].enabled, c.add) << c.cursor;
        EXPECT_EQ(rows[1].text, "中間点を削除");
        EXPECT_EQ(rows[1].enabled, c.remove) << c.cursor;
        // The row with the empty text divides the two midpoint rows from the spacing and length
        // rows, and it counts in the indexes used here.
        EXPECT_TRUE(rows[2].text.empty());
        EXPECT_EQ(rows[3].enabled, c.space) << c.cursor;
        EXPECT_EQ(rows[4].enabled, c.length) << c.cursor << " mode " << c.mode;
    }
}

TEST_F(Gauge, MidpointsAreSpacedEvenlyInOneStep) {
    struct Case {
        int end;
        std::vector<int> midpoints;
        std::vector<int> spaced;
    };
    // Position k of n midpoints is length * k / (n + 1), cut to a whole frame. For end 9 the
    // length is 10, so two midpoints land on 10 / 3 = 3 and 20 / 3 = 6.
    const Case cases[] = {
        {99, {1, 2, 3}, {25, 50, 75}},
        {9, {1, 2}, {3, 6}},
        {99, {}, {}},
    };
    int layer = 0;
    for (const auto& c : cases) {
        auto object = withMidpoints(layer++, c.end, c.midpoints);
        // Counted after the object is built, so the steps for placing and splitting it are left
        // out.
        const auto before = steps();
        auto& g = gauge();
        const auto rows = g.menuRows();
        rows[3].run();
        EXPECT_EQ(object->midpoints, c.spaced);
        if (c.midpoints.empty()) {
            EXPECT_EQ(steps(), before) << "nothing changed, nothing to undo";
            continue;
        }
        EXPECT_EQ(steps(), before + 1);
        undo->undo();
        EXPECT_EQ(object->midpoints, c.midpoints);
    }
    // Three cases give three lines: the command logs its call even when there is no midpoint to
    // move, and undo adds no line.
    EXPECT_EQ(infoLines("Edit::EditCommand::changeSectionSpaceEvenly"),
              std::vector<std::string>(3, "change section space evenly"));
}

TEST_F(Gauge, TimesAreWrittenWithTheirSignAndTheTooltipGivesBoth) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The sign stands before the minutes, not on the seconds, and minutes carry over: 125.99
    // seconds are 2 minutes and 5.99 seconds.
    const Case cases[] = {{0, "00:00.00"}, {3.5, "00:03.50"}, {-1.25, "-00:01.25"}, {125.99, "02:05.99"}};
    for (const auto& c : cases) EXPECT_EQ(Control::SettingHeaderGaugeControl::formatShortTime(c.seconds), c.text);
    show(place(0, 30, 129, {"図形"}));
    auto& g = gauge();
    // Point 1 is the end, taken as the moment after the last frame: (129 + 1) / 30 is 4.33 seconds
    // in the scene, and the bracket counts from the object's start, 100 / 30 = 3.33.
    EXPECT_EQ(g.toolTipText(1), "00:00:04.33 ( 00:03.33 )") << "the end point, 100 frames at 30 per second";
}

} // namespace
