#include "ui/window/panel_layout.h"

#include "foundation/main_ini.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Window::LayoutBounds;
using Window::WindowClient;

class Layout : public Window::PanelLayout {
public:
    int layoutWidth() const override { return width; }
    int layoutHeight() const override { return height; }
    int separatorSize() const override { return separator; }
    void redrawLayout() override {
        ++redraws;
        PanelLayout::redrawLayout();
    }

    int width = 1000;
    int height = 600;
    int separator = 4;
    int redraws = 0;
};

class Panel : public WindowClient {
public:
    Panel(Layout& layout, const std::string& id, const DefaultLayout& place) : WindowClient(layout, id, id, place) {}
    void procPaint() override {}
};

// One panel as a test states it: area, fractions, hidden.
struct Place {
    int area;
    float left, top, right, bottom;
    bool hidden = false;
};

struct Fractions {
    float left, top, right, bottom;
};

class PanelLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window::WindowMouseService::acquire();
        Setting::MainIni::acquire().clear();
    }
    void TearDown() override {
        panels.clear();
        Setting::MainIni::release();
        Window::WindowMouseService::release();
    }
    // A new set of panels: the old ones store their places on the way out, which the new ones
    // (of the same ids) would read back.
    void restart() {
        panels.clear();
        Setting::MainIni::get().clear();
    }
    Panel& add(const Place& place) {
        const std::string id = "Window.p" + std::to_string(panels.size());
        panels.push_back(std::make_unique<Panel>(
            layout, id,
            WindowClient::DefaultLayout{place.left, place.top, place.right, place.bottom, place.area, true}));
        panels.back()->hide = place.hidden ? 1 : 0;
        return *panels.back();
    }
    void addAll(const std::vector<Place>& places) {
        for (const Place& place : places) add(place);
    }
    Panel& at(std::size_t i) { return *panels.at(i); }
    std::vector<WindowClient*> list(std::initializer_list<std::size_t> indices) {
        std::vector<WindowClient*> result;
        for (std::size_t i : indices) result.push_back(panels.at(i).get());
        return result;
    }
    void expectFractions(std::size_t i, Fractions f, const std::string& what) {
        constexpr float tolerance = 1e-5f;
        EXPECT_NEAR(at(i).left, f.left, tolerance) << what << " panel " << i;
        EXPECT_NEAR(at(i).top, f.top, tolerance) << what << " panel " << i;
        EXPECT_NEAR(at(i).right, f.right, tolerance) << what << " panel " << i;
        EXPECT_NEAR(at(i).bottom, f.bottom, tolerance) << what << " panel " << i;
    }
    // The pixel just right of (below) the separator's middle between two panels.
    static int pixel(int size, float fraction) { return static_cast<int>(static_cast<float>(size) * fraction) - 1; }

    Layout layout;
    std::vector<std::unique_ptr<Panel>> panels;
};

TEST_F(PanelLayoutTest, NormalizeClampsEveryPanelAndFitsTheAreasInOrder) {
    struct Case {
        std::string name;
        std::vector<Place> places;
        std::vector<Fractions> expected;
    };
    const Case cases[] = {
        // Hidden panels are clamped but not fitted.
        {"damaged fractions", {{0, 1.5f, -1, 0.2f, 3, true}}, {{0.999f, 0, 0.999f, 1}}},
        {"left beside centre keeps its share",
         {{0, 0, 0, 0.3f, 1}, {4, 0.3f, 0, 1, 1}},
         {{0, 0, 0.3f, 1}, {0.3f, 0, 1, 1}}},
        // The left area's share is its width against the later areas' width: 0.2 / (0.2 + 0.5).
        {"gap between areas",
         {{0, 0, 0, 0.2f, 1}, {4, 0.5f, 0, 1, 1}},
         {{0, 0, 0.2f / 0.7f, 1}, {0.2f / 0.7f, 0, 1, 1}}},
        // Heights 0.2 and 0.6 keep their ratio; both take the area's full width.
        {"stacked in the left area",
         {{0, 0, 0, 0.2f, 0.2f}, {0, 0, 0.3f, 0.3f, 0.9f}, {4, 0.3f, 0, 1, 1}},
         {{0, 0, 0.3f, 0.25f}, {0, 0.25f, 0.3f, 1}, {0.3f, 0, 1, 1}}},
        // Top then bottom take their heights from what left and right leave.
        {"five areas",
         {{4, 0.2f, 0.2f, 0.8f, 0.8f},
          {3, 0.2f, 0.8f, 0.8f, 1},
          {2, 0.2f, 0, 0.8f, 0.2f},
          {1, 0.8f, 0, 1, 1},
          {0, 0, 0, 0.2f, 1}},
         {{0.2f, 0.2f, 0.8f, 0.8f}, {0.2f, 0.8f, 0.8f, 1}, {0.2f, 0, 0.8f, 0.2f}, {0.8f, 0, 1, 1}, {0, 0, 0.2f, 1}}},
        // Side by side in the centre, ordered by their centres; a zero width still weighs 0.001.
        {"centre row",
         {{4, 0.5f, 0, 1, 1}, {4, 0, 0, 0.5f, 1}, {4, 0.4f, 0, 0.4f, 1}},
         {{0.501f / 1.001f, 0, 1, 1}, {0, 0, 0.5f / 1.001f, 1}, {0.5f / 1.001f, 0, 0.501f / 1.001f, 1}}},
        {"alone in its area", {{1, 0.6f, 0.2f, 0.7f, 0.4f}}, {{0, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        restart();
        addAll(c.places);
        layout.normalizeLayout();
        for (std::size_t i = 0; i < c.expected.size(); ++i) expectFractions(i, c.expected[i], c.name);
    }
}

TEST_F(PanelLayoutTest, TheLeftShareStaysAtAnyWindowWidth) {
    addAll({{0, 0, 0, 0.3f, 1}, {4, 0.3f, 0, 1, 1}});
    for (int width : {800, 1900}) {
        layout.width = width;
        layout.normalizeLayout();
        for (auto& panel : panels) panel->updatePosition(true);
        EXPECT_NEAR(at(0).clientRect.width, 0.3 * width - layout.separator, 1) << width;
        EXPECT_NEAR(at(1).clientRect.x, 0.3 * width + 1, 1) << width;
        EXPECT_NEAR(at(0).right, 0.3f, 1e-6f);
    }
}

TEST_F(PanelLayoutTest, BoundsCoverTheShownPanelsOnlyAndAreZeroWhenEmpty) {
    addAll({{0, 0.1f, 0.2f, 0.3f, 0.4f}, {0, 0.2f, 0.1f, 0.5f, 0.3f}, {0, 0, 0, 1, 1, true}, {4, 0.5f, 0.5f, 0.5f, 1}});
    const auto area = [](int a) { return [a](const WindowClient& c) { return c.area == a; }; };
    EXPECT_EQ(layout.getClientBounds(area(0)), (LayoutBounds{0.1f, 0.1f, 0.5f, 0.4f}));
    EXPECT_EQ(layout.getClientBounds(area(2)), LayoutBounds{}); // no panel
    EXPECT_EQ(layout.getClientBounds(area(4)), LayoutBounds{}); // zero width
}

TEST_F(PanelLayoutTest, AreaListsSkipHiddenPanelsAndSortStably) {
    addAll({{0, 0, 0.5f, 1, 1},
            {1, 0, 0, 1, 1},
            {0, 0, 0, 1, 0.5f, true},
            {0, 0, 0.5f, 1, 0.7f},
            {0, 0, 0.1f, 1, 0.5f},
            {4, 0.6f, 0, 1, 1},
            {4, 0.2f, 0, 0.6f, 1}});
    EXPECT_EQ(layout.getAreaClients(0), list({0, 3, 4}));
    // Panels 0 and 3 share their top: panel-list order.
    EXPECT_EQ(layout.getSortedAreaClients(0), list({4, 0, 3}));
    EXPECT_EQ(layout.getSortedAreaClients(4), list({6, 5}));
}

TEST_F(PanelLayoutTest, DockingIntoAnEmptyAreaSqueezesEveryShownPanelAway) {
    struct Case {
        int area;
        Fractions docked;
        int shownArea; // one panel over the whole layout
        Fractions shown; // where it is afterwards
    };
    const Case cases[] = {
        {0, {0, 0, 0.25f, 1}, 4, {0.25f, 0, 1, 1}},
        {1, {0.8f, 0, 1, 1}, 4, {0, 0, 0.8f, 1}},
        {2, {0, 0, 1, 0.1f}, 4, {0, 0.1f, 1, 1}},
        {3, {0, 0.6f, 1, 1}, 4, {0, 0, 1, 0.6f}},
        {4, {0.2f, 0.2f, 0.4f, 0.4f}, 0, {0, 0, 1, 1}}, // the centre takes what is left anyway
        {0, {0, 0, 1, 1}, 4, {0, 0, 1, 1}}, // as wide as the layout: no room can be made
    };
    for (const Case& c : cases) {
        restart();
        add({c.shownArea, 0, 0, 1, 1});
        Panel& docked = add({c.area, c.docked.left, c.docked.top, c.docked.right, c.docked.bottom, true});
        layout.dockClient(docked);
        expectFractions(0, c.shown, "area " + std::to_string(c.area));
        expectFractions(1, c.docked, "area " + std::to_string(c.area)); // it keeps its own place
    }
}

TEST_F(PanelLayoutTest, ShowingAHiddenLeftPanelMakesRoomForItsStoredWidth) {
    addAll({{4, 0, 0.2f, 1, 1}, {2, 0, 0, 1, 0.2f}, {0, 0, 0, 0.25f, 1, true}});
    layout.dockClient(at(2));
    at(2).hide = 0;
    layout.normalizeLayout();
    expectFractions(2, {0, 0, 0.25f, 1}, "left");
    expectFractions(1, {0.25f, 0, 1, 0.2f}, "top");
    expectFractions(0, {0.25f, 0.2f, 1, 1}, "centre");
}

TEST_F(PanelLayoutTest, DockingIntoAnOccupiedAreaFreesAboutTheStoredExtent) {
    // A stored 0.25 high at 0.5-0.75; the area's two panels shrink towards its ends around it.
    addAll({{0, 0, 0, 0.3f, 0.5f}, {0, 0, 0.5f, 0.3f, 1}, {4, 0.3f, 0, 1, 1}, {0, 0.1f, 0.5f, 0.2f, 0.75f, true}});
    layout.dockClient(at(3));
    expectFractions(3, {0, 0.5f, 0.3f, 0.75f}, "docked takes the area's width");
    expectFractions(0, {0, 0, 0.3f, 0.375f}, "above");
    expectFractions(1, {0, 0.625f, 0.3f, 1}, "below");
    at(3).hide = 0;
    layout.normalizeLayout();
    EXPECT_EQ(layout.getSortedAreaClients(0), list({0, 3, 1}));
    EXPECT_NEAR(at(3).bottom - at(3).top, 0.25f, 1e-5f);
}

TEST_F(PanelLayoutTest, AHitOnTheGapBetweenTwoPanelsFindsTheSeparator) {
    // Left 0-0.3 and centre; top strip over the centre.
    addAll({{0, 0, 0, 0.3f, 1}, {4, 0.3f, 0.5f, 1, 1}, {2, 0.3f, 0, 1, 0.5f}});
    struct Case {
        int x, y;
        bool hit;
        bool horizontal;
        std::vector<std::size_t> pair;
    };
    const Case cases[] = {
        {298, 450, true, false, {0, 1}}, // in the vertical gap beside the centre
        {298, 100, true, false, {0, 2}}, // beside the top strip
        {600, 298, true, true, {2, 1}}, // between top strip and centre
        {150, 300, false, false, {}}, // inside the left panel, no second one near
        {600, 100, false, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.hitSeparator(c.x, c.y), c.hit) << c.x << "," << c.y;
        if (!c.hit) {
            EXPECT_TRUE(layout.dragClients().empty());
            continue;
        }
        EXPECT_EQ(layout.dragHorizontal(), c.horizontal) << c.x << "," << c.y;
        EXPECT_EQ(layout.dragClients(), list({c.pair[0], c.pair[1]})) << c.x << "," << c.y;
    }
}

TEST_F(PanelLayoutTest, AHitAtAJunctionPicksTheSamePanelsByListOrder) {
    // At (299, 298) the left panel, the top strip and the centre are all 2 pixels away: the two
    // earliest in the panel list decide.
    struct Case {
        std::vector<Place> places;
        bool horizontal;
        std::vector<std::size_t> pair;
    };
    const Place left{0, 0, 0, 0.3f, 1}, top{2, 0.3f, 0, 1, 0.5f}, centre{4, 0.3f, 0.5f, 1, 1};
    const Case cases[] = {
        {{left, top, centre}, false, {0, 1}},
        {{top, centre, left}, true, {0, 1}},
        {{centre, left, top}, false, {1, 0}},
    };
    for (const Case& c : cases) {
        restart();
        addAll(c.places);
        for (int repeat = 0; repeat < 3; ++repeat) {
            ASSERT_TRUE(layout.hitSeparator(299, 298));
            EXPECT_EQ(layout.dragHorizontal(), c.horizontal);
            EXPECT_EQ(layout.dragClients(), list({c.pair[0], c.pair[1]}));
        }
    }
}

TEST_F(PanelLayoutTest, CollectingFollowsTheSeparatorToBothEnds) {
    struct Case {
        std::string name;
        std::vector<Place> places;
        int x, y;
        bool collected;
        std::vector<std::size_t> dragged;
    };
    const Case cases[] = {
        // The horizontal separator between top strip and centre ends on the left panel's edge.
        {"T-junction moves alone",
         {{0, 0, 0, 0.3f, 1}, {2, 0.3f, 0, 1, 0.5f}, {4, 0.3f, 0.5f, 1, 1}},
         600,
         298,
         true,
         {1, 2}},
        // The vertical one beside them carries both.
        {"the long side carries the panels along",
         {{0, 0, 0, 0.3f, 1}, {2, 0.3f, 0, 1, 0.5f}, {4, 0.3f, 0.5f, 1, 1}},
         298,
         100,
         true,
         {0, 1, 2}},
        // A cross where the line goes on into panels of other areas on both sides: alone.
        {"cross of other areas",
         {{2, 0, 0, 0.4f, 0.5f}, {2, 0.4f, 0, 1, 0.5f}, {3, 0, 0.5f, 0.4f, 1}, {3, 0.4f, 0.5f, 1, 1}},
         398,
         100,
         true,
         {0, 1}},
        // The same cross where one side stays in its area: the whole line.
        {"cross into the same area",
         {{0, 0, 0, 0.5f, 0.5f}, {1, 0.5f, 0, 1, 0.5f}, {0, 0, 0.5f, 0.5f, 1}, {1, 0.5f, 0.5f, 1, 1}},
         498,
         100,
         true,
         {0, 1, 2, 3}},
        // The left panel stops short of the top and nothing continues it.
        {"open end", {{0, 0, 0.5f, 0.3f, 1}, {4, 0.3f, 0, 1, 1}}, 298, 500, false, {}},
    };
    for (const Case& c : cases) {
        restart();
        addAll(c.places);
        ASSERT_TRUE(layout.hitSeparator(c.x, c.y)) << c.name;
        EXPECT_EQ(layout.collectSeparatorClients(), c.collected) << c.name;
        if (!c.collected) continue;
        std::vector<WindowClient*> expected;
        for (std::size_t i : c.dragged) expected.push_back(&at(i));
        EXPECT_EQ(layout.dragClients(), expected) << c.name;
    }
}

TEST_F(PanelLayoutTest, PanelsMetTwiceAlongTheLineDoNotHangTheCollection) {
    // Two hidden panels of no height at the left panel's top continue each other for ever.
    addAll({{0, 0, 0.5f, 0.3f, 1}, {4, 0.3f, 0, 1, 1}, {0, 0, 0.5f, 0.3f, 0.5f, true}, {0, 0, 0.5f, 0.3f, 0.5f, true}});
    ASSERT_TRUE(layout.hitSeparator(298, 500));
    EXPECT_FALSE(layout.collectSeparatorClients());
}

class SeparatorDragTest : public PanelLayoutTest {
protected:
    void grab(int x, int y) {
        ASSERT_TRUE(layout.hitSeparator(x, y));
        ASSERT_TRUE(layout.collectSeparatorClients());
    }
    const Window::MouseCursor* cursor() { return Window::WindowMouseService::get().currentCursor; }
};

TEST_F(SeparatorDragTest, TheSeparatorFollowsTheMouseAndStopsTwentyFourPixelsShortOfAFarEdge) {
    struct Case {
        int dx;
        float expected; // the left panel's right edge
    };
    const Case cases[] = {
        {100, 0.4f},    {-100, 0.2f}, {690, 1 - 0.024f}, // the centre keeps 24 px
        {-299, 0.024f}, // the left panel keeps 24 px
        {0, 0.3f},
    };
    for (const Case& c : cases) {
        restart();
        addAll({{0, 0, 0, 0.3f, 1}, {4, 0.3f, 0, 1, 1}});
        grab(298, 300);
        layout.dragSeparator(c.dx, 0);
        EXPECT_NEAR(at(0).right, c.expected, 1e-6f) << c.dx;
        EXPECT_NEAR(at(1).left, c.expected, 1e-6f) << c.dx;
    }
}

TEST_F(SeparatorDragTest, EveryPanelAlongTheLineMovesAndTheLayoutIsRedrawn) {
    addAll({{0, 0, 0, 0.5f, 0.5f}, {1, 0.5f, 0, 1, 0.5f}, {0, 0, 0.5f, 0.5f, 1}, {1, 0.5f, 0.5f, 1, 1}});
    grab(498, 100);
    layout.dragSeparator(50, 7);
    for (std::size_t i : {0, 2}) EXPECT_NEAR(at(i).right, 0.55f, 1e-6f);
    for (std::size_t i : {1, 3}) EXPECT_NEAR(at(i).left, 0.55f, 1e-6f);
    EXPECT_EQ(layout.redraws, 1);
    // Always from the start of the drag.
    layout.dragSeparator(-50, 0);
    EXPECT_NEAR(at(0).right, 0.45f, 1e-6f);
    EXPECT_NEAR(at(2).clientRect.width, 450 - layout.separator, 1); // re-placed
}

// Three panels stacked in the left area (rows 0-200, 200-400, 400-600), a centre beside them.
class StackDragTest : public SeparatorDragTest {
protected:
    void SetUp() override {
        SeparatorDragTest::SetUp();
        addAll({{0, 0, 0, 0.3f, 1 / 3.0f},
                {0, 0, 1 / 3.0f, 0.3f, 2 / 3.0f},
                {0, 0, 2 / 3.0f, 0.3f, 1},
                {4, 0.3f, 0, 1, 1}});
    }
};

TEST_F(StackDragTest, BetweenTwoPanelsOfOneAreaTheDragStopsWithTheScrollCursor) {
    grab(150, 398); // between the middle and the lower panel
    EXPECT_EQ(layout.dragClients(), list({1, 2}));
    layout.dragSeparator(0, -190); // 10 px short of the middle panel's top
    EXPECT_EQ(cursor(), &Window::MouseCursor::system32652);
    EXPECT_NEAR(at(1).bottom, 2 / 3.0f, 1e-6f);
    EXPECT_EQ(layout.redraws, 0);
    layout.dragSeparator(0, -50);
    EXPECT_EQ(cursor(), &Window::MouseCursor::sizeNorthSouth);
    EXPECT_NEAR(at(1).bottom, 2 / 3.0f - 50 / 600.0f, 1e-5f);
}

TEST_F(StackDragTest, DraggedUpPastTheMiddlePanelTheTwoExchangeAndTheDragGoesOnAbove) {
    grab(150, 398);
    layout.dragSeparator(0, -210);
    EXPECT_EQ(layout.getSortedAreaClients(0), list({0, 2, 1}));
    expectFractions(2, {0, 1 / 3.0f, 0.3f, 2 / 3.0f}, "moved up");
    expectFractions(1, {0, 2 / 3.0f, 0.3f, 1}, "moved down");
    // Now at the separator between the top panel and the one that moved up.
    EXPECT_EQ(layout.dragClients(), list({0, 2}));
    EXPECT_NEAR(layout.dragPosition(), 1 / 3.0f, 1e-6f);
}

TEST_F(StackDragTest, DraggedDownPastTheLastPanelNothingHappens) {
    grab(150, 398);
    layout.dragSeparator(0, 250);
    expectFractions(1, {0, 1 / 3.0f, 0.3f, 2 / 3.0f}, "middle");
    expectFractions(2, {0, 2 / 3.0f, 0.3f, 1}, "last");
    EXPECT_EQ(layout.dragClients(), list({1, 2}));
}

TEST_F(StackDragTest, DraggedDownPastTheNextPanelItMovesOnePlaceDown) {
    grab(150, 198); // between the top and the middle panel
    layout.dragSeparator(0, 210);
    EXPECT_EQ(layout.getSortedAreaClients(0), list({0, 2, 1}));
    EXPECT_EQ(layout.dragClients(), list({2, 1}));
}

TEST_F(SeparatorDragTest, WithTwoPanelsInTheAreaAnExchangeBreaksTheDragOff) {
    addAll({{0, 0, 0, 0.3f, 0.5f}, {0, 0, 0.5f, 0.3f, 1}, {4, 0.3f, 0, 1, 1}});
    grab(150, 298);
    layout.dragSeparator(0, -310);
    EXPECT_EQ(layout.getSortedAreaClients(0), list({1, 0}));
    EXPECT_TRUE(layout.dragClients().empty());
    EXPECT_EQ(layout.redraws, 1);
}

TEST_F(PanelLayoutTest, APanelMovesWithinItsAreaAndTheOthersMakeWay) {
    using Move = void (Window::PanelLayout::*)(WindowClient&);
    struct Case {
        std::string name;
        Move move;
        std::size_t panel;
        std::vector<Fractions> expected;
    };
    // A 0-0.2, B 0.2-0.5 and C 0.5-1 stacked in the left area, a centre beside them.
    const Case cases[] = {
        {"first",
         &Window::PanelLayout::moveClientFirst,
         2,
         {{0, 0.5f, 0.3f, 0.7f}, {0, 0.7f, 0.3f, 1}, {0, 0, 0.3f, 0.5f}}},
        {"last",
         &Window::PanelLayout::moveClientLast,
         0,
         {{0, 0.8f, 0.3f, 1}, {0, 0, 0.3f, 0.3f}, {0, 0.3f, 0.3f, 0.8f}}},
        // One place: the two exchange places and sizes.
        {"up", &Window::PanelLayout::moveClientUp, 1, {{0, 0.2f, 0.3f, 0.5f}, {0, 0, 0.3f, 0.2f}, {0, 0.5f, 0.3f, 1}}},
        {"down",
         &Window::PanelLayout::moveClientDown,
         1,
         {{0, 0, 0.3f, 0.2f}, {0, 0.5f, 0.3f, 1}, {0, 0.2f, 0.3f, 0.5f}}},
        {"up from the top",
         &Window::PanelLayout::moveClientUp,
         0,
         {{0, 0, 0.3f, 0.2f}, {0, 0.2f, 0.3f, 0.5f}, {0, 0.5f, 0.3f, 1}}},
        {"down from the bottom",
         &Window::PanelLayout::moveClientDown,
         2,
         {{0, 0, 0.3f, 0.2f}, {0, 0.2f, 0.3f, 0.5f}, {0, 0.5f, 0.3f, 1}}},
    };
    for (const Case& c : cases) {
        restart();
        addAll({{0, 0, 0, 0.3f, 0.2f}, {0, 0, 0.2f, 0.3f, 0.5f}, {0, 0, 0.5f, 0.3f, 1}, {4, 0.3f, 0, 1, 1}});
        (layout.*c.move)(at(c.panel));
        for (std::size_t i = 0; i < c.expected.size(); ++i) expectFractions(i, c.expected[i], c.name);
    }
}

TEST_F(PanelLayoutTest, MovedFirstInARowThePanelTakesTheAreasLeftCorner) {
    addAll({{4, 0, 0, 0.3f, 1}, {4, 0.3f, 0, 0.6f, 1}, {4, 0.6f, 0, 1, 1}});
    layout.moveClientFirst(at(2));
    expectFractions(2, {0, 0, 0.4f, 1}, "moved");
    expectFractions(0, {0.4f, 0, 0.7f, 1}, "second");
    expectFractions(1, {0.7f, 0, 1, 1}, "third");
    // Alone in its area nothing moves.
    restart();
    addAll({{0, 0, 0, 0.3f, 1}, {4, 0.3f, 0, 1, 1}});
    layout.moveClientLast(at(0));
    expectFractions(0, {0, 0, 0.3f, 1}, "alone");
}

} // namespace
