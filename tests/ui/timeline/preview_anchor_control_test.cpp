// The preview's anchor control without a window: layout, hit order, the press and drag rules with
// their undo steps over a real edit service, and what the drawing leaves on a Cairo surface.
#include "ui/timeline/preview_anchor_control.h"

#include "effect/anchor_effect_base.h"
#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/model/edit_service_fixture.h"
#include "ui/window/virtual_keys.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Anchor::AnchorItem;
namespace Kind = Anchor::Kind;
constexpr int whole = Anchor::wholeObjectIndex;

// What an effect saw of one event.
struct Seen {
    int type = 0;
    int totalX = 0, totalY = 0, stepX = 0, stepY = 0;
    // Tells drags from clicks: a drag event arrives with an open update section, a click without
    // one.
    bool inSection = false;
    bool operator==(const Seen&) const = default;
};

// Moves its X by the drag's steps and notes every event; may decline double clicks or fail.
class Mover : public Effect::EffectBase {
public:
    Mover() { role = Effect::EffectRole::Output; }
    // The event is noted before anything can throw, so a failing step is counted as well.
    bool anchorEvent(Anchor::AnchorEvent& event) override {
        seen.push_back({event.type, event.totalX, event.totalY, event.stepX, event.stepY, event.section != nullptr});
        if (event.type == Anchor::EventType::Drag) {
            x.value += event.stepX;
            // Thrown after x has changed, so a failing step leaves a half-done edit that the undo
            // step has to cover.
            if (failDrags) throw System::buildMessageException("Mover::anchorEvent", "failed to move.", "");
        }
        return event.type == Anchor::EventType::DoubleClick && takesDoubleClick;
    }
    std::string getDisplayName() override { return "標準描画"; }
    // This value stands in for an effect's real settings: it sums the steps of a drag, and the
    // undo tests read it back.
    Effect::EffectItemInteger x{&items, Effect::ItemType::Integer, "X"};
    std::vector<Seen> seen;
    bool takesDoubleClick = false;
    bool failDrags = false;
};

// The window side as a test sets it.
class TestControl : public Anchor::AnchorControl {
public:
    using AnchorControl::AnchorControl;
    std::set<unsigned> keys;
    bool doubleClick = false;
    std::vector<bool> mouseDrags; // the cursor flag of every started drag
    int cancels = 0;
    std::vector<bool> refusals; // what every drag step's cursor said
    // The patterns are owned by the test that puts them in; the control only looks them up.
    std::map<std::string, cairo_pattern_t*> brushes;

protected:
    bool keyHeld(unsigned key) const override { return keys.count(key) != 0; }
    bool isDoubleClick() const override { return doubleClick; }
    void startMouseDrag(bool dragCursor) override { mouseDrags.push_back(dragCursor); }
    void cancelMouseDrag() override { ++cancels; }
    void showDragRefused(bool refused) override { refusals.push_back(refused); }
    // A key without an entry gives null, which is the case for every key in the tests that do not
    // draw.
    cairo_pattern_t* styleBrush(const char* key) const override {
        const auto found = brushes.find(key);
        return found == brushes.end() ? nullptr : found->second;
    }
    Effect::EffectFacts eventFacts() const override { return {}; }
};

class AnchorControlTest : public EditTest::EditServiceFixture {
protected:
    void SetUp() override {
        EditServiceFixture::SetUp();
        control = std::make_unique<TestControl>(service.get());
        // A 200 x 100 frame at the control's top-left: NDC (x, y) lands on (100 + 100x, 50 - 50y).
        control->setImageRect(0, 0, 200, 100, 240, 120);
    }
    void TearDown() override {
        // The control holds a raw pointer to the service, so it has to go before the base fixture
        // takes the service down.
        control.reset();
        // This access is global. One test installs a lambda that refers to its own local variable,
        // which must not be called after that test.
        Effect::setSettingPanelAccess({});
        EditServiceFixture::TearDown();
    }
    Edit::Scene& scene() { return *service->getCurrentScene(); }
    std::shared_ptr<Edit::Object> place(int layer, const std::shared_ptr<Mover>& effect) {
        // The scene is changed inside an update section, and the layers are flushed before it
        // closes.
        Edit::UpdateSection section;
        service->beginUpdateSection(section);
        auto object = scene().addObject(layer, 0, 99);
        object->effects = {effect};
        scene().flushLayers();
        service->endUpdateSection(section);
        return object;
    }
    // Appends straight to the control's list. The anchor has no screen position until
    // layoutAnchors has run, so tests call that before they press or hit.
    AnchorItem& add(int kind, const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<Mover>& effect,
                    int index, std::uint32_t flags, std::vector<Anchor::AnchorPoint> points) {
        auto& item = control->anchors.append(kind, object, effect, index, flags);
        item.points = std::move(points);
        return item;
    }
    // A whole-object area of 40 x 20 pixels around the NDC point.
    AnchorItem& area(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<Mover>& effect, float x,
                     float y, std::uint32_t flags = 0x18000) {
        // The corners run top-left, bottom-left, bottom-right, top-right, as NDC y points up. A
        // side of 0.4 is 0.4 * 100 = 40 px across and 0.4 * 50 = 20 px down.
        return add(Kind::Rect, object, effect, whole, flags,
                   {{x - 0.2f, y + 0.2f}, {x - 0.2f, y - 0.2f}, {x + 0.2f, y - 0.2f}, {x + 0.2f, y + 0.2f}});
    }
    void press(int x, int y) {
        // The press acts on the hovered anchor, so the hover is set first, as a mouse move would
        // do. Where nothing is hit, the hover becomes null and the press counts as one on empty
        // space.
        control->setHoverAnchor(control->findAnchorAt(x, y));
        control->pressAnchor(x, y);
    }

    std::unique_ptr<TestControl> control;
};

TEST_F(AnchorControlTest, LayoutDocksButtonsAtTheRightEdgeAndOffersTheFrameCornersToSnapping) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    control->anchors.addHandlerAnchor(object, mover, Anchor::clippingViewIndex, nullptr);
    control->anchors.addHandlerAnchor(object, mover, Anchor::cameraViewIndex, nullptr);
    // The reference is used again after another anchor is appended, so the test relies on append
    // leaving earlier anchors where they are.
    auto& shape = area(object, mover, 0.5f, 0, 0x4018000);
    shape.snapPoints = {{0.3f, 0.2f}};
    add(Kind::Dot, nullptr, nullptr, 0, 0, {{0, 0}}).owner = mover.get();
    control->layoutAnchors();

    // Docked at min(image right 200, control width 240), stacked from the image's top.
    const auto& first = control->anchors[0].screenPoints;
    const auto& second = control->anchors[1].screenPoints;
    // A button is 32 px square: 200 - 32 = 168 for its left side, and the second one starts at y =
    // 32 below the first.
    EXPECT_FLOAT_EQ(first[0].x, 168);
    EXPECT_FLOAT_EQ(first[0].y, 0);
    EXPECT_FLOAT_EQ(first[1].x, 200);
    EXPECT_FLOAT_EQ(second[0].y, 32);
    EXPECT_FLOAT_EQ(second[1].y, 64);
    // The area's left edge is at NDC 0.5 - 0.2 = 0.3, so x = 100 + 30 = 130; its top is at 0.2, so
    // y = 50 - 10 = 40.
    EXPECT_FLOAT_EQ(shape.screenPoints[0].x, 130);
    EXPECT_FLOAT_EQ(shape.screenPoints[0].y, 40);
    // The display-only dot is shown but cannot be hit.
    EXPECT_EQ(control->viewState().hitList.size(), 3u);
    const auto& snaps = control->viewState().snapList;
    // The shape's own snap point comes first and carries its object; two frame corners follow.
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[0].object, object.get());
    EXPECT_FLOAT_EQ(snaps[1].x, 1);
    EXPECT_FLOAT_EQ(snaps[2].y, -1);

    // A new frame's list: the hovered anchor is found again by effect, index and flags.
    control->setHoverAnchor(&shape);
    Anchor::AnchorList next;
    auto& again = next.append(Kind::Rect, object, mover, whole, 0x4018000);
    again.points = {{0, 0}, {0.1f, 0}, {0.1f, 0.1f}};
    // After the swap the old anchors, with the hovered one among them, live in next. The layout
    // has to move the hover to the matching new anchor, since the old pointer no longer belongs to
    // the control's list.
    control->anchors.swap(next);
    control->layoutAnchors();
    EXPECT_EQ(control->hoverAnchor(), &control->anchors[0]);
}

TEST_F(AnchorControlTest, HitShapesFollowTheKindWithSmallAreasEnlargedAndFlatHandlesNeverHit) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    struct Case {
        const char* what;
        int kind;
        std::vector<Anchor::AnchorPoint> points;
        int x, y;
        bool hit;
    };
    // The centre is at (100, 50). A degenerate area is hit within 8 px each way, so (107, 43) hits
    // and (109, 50) misses. The thin area runs from x = 50 to 150 and grows only up and down: (60,
    // 57) hits, (45, 50) lies before its end. The clip point is missed at 8 px by 7 px because
    // that is about 10.6 px away, beyond its radius of 10. For an axis handle the third point
    // gives the unit: 0.02 * 100 = 2 px, and 50 / 2 = 25 px is the length shown.
    const std::vector<Case> cases = {
        {"degenerate area, inside the 16-px square", Kind::Rect, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 107, 43, true},
        {"degenerate area, outside it", Kind::Rect, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 109, 50, false},
        {"thin area grows across its long edge",
         Kind::Rect,
         {{-0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {-0.5f, 0}},
         60,
         57,
         true},
        {"thin area keeps its length", Kind::Rect, {{-0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {-0.5f, 0}}, 45, 50, false},
        {"point within 36 px", Kind::Point, {{0, 0}}, 136, 50, true},
        {"point beyond 36 px", Kind::Point, {{0, 0}}, 137, 50, false},
        {"object point within 20 px", Kind::ObjectPoint, {{0, 0}}, 100, 70, true},
        {"clip point beyond 10 px", Kind::ClipPoint, {{0, 0}}, 108, 57, false},
        {"corner within 6 px each way", Kind::Corner, {{0, 0}, {0.5f, 0}, {0, 0.5f}}, 106, 44, true},
        // A unit is 2 px: the 50-px handle is shown 25 px long.
        {"axis handle at its rescaled end", Kind::Line, {{0, 0}, {0.5f, 0}, {0.02f, 0}}, 125, 50, true},
        {"axis handle at its stored end", Kind::Line, {{0, 0}, {0.5f, 0}, {0.02f, 0}}, 150, 50, false},
        {"zero-length axis handle", Kind::Line, {{0, 0}, {0, 0}, {0.01f, 0}}, 100, 50, false},
        {"axis handle without a unit", Kind::Line, {{0, 0}, {0.5f, 0}, {0, 0}}, 100, 50, false},
        {"display-only mark", Kind::Mark, {{0, 0}}, 100, 50, false},
    };
    for (const auto& c : cases) {
        // Each case has the list to itself, so a hit can come from no other anchor.
        control->anchors.clear();
        add(c.kind, object, mover, 0, 0, c.points);
        control->layoutAnchors();
        EXPECT_EQ(control->findAnchorAt(c.x, c.y) != nullptr, c.hit) << c.what;
    }
    // The flat handle's pixel factor is 0, the drag would divide by nothing.
    control->anchors.clear();
    add(Kind::Line, object, mover, 0, 4, {{0, 0}, {0, 0}, {0.01f, 0}});
    control->layoutAnchors();
    EXPECT_EQ(control->anchors[0].dragVectors[2][0], 0.0f);
}

TEST_F(AnchorControlTest, TheHitOrderPrefersKindThenKeyThenTheFocusObjectThenTheIndex) {
    auto mover = std::make_shared<Mover>();
    auto focused = place(0, mover);
    auto other = place(1, mover);
    scene().focusObject = focused;
    struct Entry {
        int kind;
        bool focus;
        int index;
        Anchor::AnchorPoint at;
    };
    struct Case {
        const char* what;
        Entry first, second;
        int winner;
    };
    // The second point lies 0.02 * 100 = 2 px right of the centre, so a hit at (100, 50) finds it
    // farther away but still inside a point's radius.
    const Anchor::AnchorPoint centre{0, 0}, near{0.02f, 0};
    // In the first five rows the loser is ahead in a later criterion, which proves the order. The
    // area, for instance, has the focus, the smaller index and the nearer centre, and still loses
    // to the point by its kind. In the third row index 0 loses to index 1 because the focus counts
    // first. Where everything is equal, the anchor appended first stays.
    const std::vector<Case> cases = {
        {"a point over an area", {Kind::Rect, true, 0, centre}, {Kind::Point, false, 5, near}, 1},
        {"the nearer point", {Kind::Point, false, 0, near}, {Kind::Point, false, 1, centre}, 1},
        {"the focus object on a tie", {Kind::Point, false, 0, centre}, {Kind::Point, true, 1, centre}, 1},
        {"the smaller index on a tie", {Kind::Point, false, 3, centre}, {Kind::Point, false, 2, centre}, 1},
        {"a corner over a point", {Kind::Point, true, 0, centre}, {Kind::Corner, false, 9, centre}, 1},
        {"nothing beats an earlier equal", {Kind::Point, true, 0, centre}, {Kind::Point, true, 0, centre}, 0},
    };
    for (const auto& c : cases) {
        control->anchors.clear();
        for (const Entry* e : {&c.first, &c.second}) {
            std::vector<Anchor::AnchorPoint> points{e->at};
            // An area needs its four corners and a corner handle its two arms, so these kinds
            // replace the single point. The area is centred on (0, 0) whatever the entry says.
            if (e->kind == Kind::Rect) points = {{-0.3f, 0.3f}, {-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}};
            if (e->kind == Kind::Corner) points = {e->at, {0.5f, 0}, {0, 0.5f}};
            add(e->kind, e->focus ? focused : other, mover, e->index, 0, points);
        }
        control->layoutAnchors();
        // The winner is a position in the list, which equals the order of the two entries as the
        // list was just cleared.
        EXPECT_EQ(control->findAnchorAt(100, 50), &control->anchors[static_cast<std::size_t>(c.winner)]) << c.what;
    }
    // Never-hit anchors are passed over.
    control->anchors.clear();
    // The point lies exactly under the probe, so the flag alone accounts for the miss.
    add(Kind::Point, focused, mover, 0, 0x10000000, {centre});
    control->layoutAnchors();
    EXPECT_EQ(control->findAnchorAt(100, 50), nullptr);
}

TEST_F(AnchorControlTest, OfTwoObjectsAreasTheOneDrawnLaterIsHitWhereverItLies) {
    auto mover = std::make_shared<Mover>();
    auto movie = place(0, mover);
    auto image = place(1, mover);
    const std::vector<Anchor::AnchorPoint> frame{{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    // Right of the centre, from x = -0.3 to 0.7; the point (x = -0.2) is nearer to the frame's centre.
    const std::vector<Anchor::AnchorPoint> aside{{-0.3f, 0.3f}, {-0.3f, -0.3f}, {0.7f, -0.3f}, {0.7f, 0.3f}};
    // In NDC this is x = -0.2, inside both areas. It is 20 px from the frame's centre at x = 100
    // and 40 px from the centre of the other area at x = 120.
    const int x = 80, y = 50;
    struct Case {
        const char* what;
        bool imageLast;
        bool sameObject;
        int winner;
    };
    // In the first row the image wins although its centre is farther away, so between two objects
    // the drawing order decides and not the distance. In the last row both areas belong to one
    // object, and the nearer centre wins even though it was added first.
    const Case cases[] = {
        {"the image drawn over the movie", true, false, 1},
        {"the movie drawn over the image", false, false, 1},
        {"two areas of one object: the nearer centre", true, true, 0},
    };
    for (const Case& c : cases) {
        control->anchors.clear();
        const auto& first = c.imageLast ? movie : image;
        const auto& second = c.sameObject ? first : (c.imageLast ? image : movie);
        add(Kind::Rect, first, mover, whole, 0, c.imageLast ? frame : aside);
        add(Kind::Rect, second, mover, whole, 0, c.imageLast ? aside : frame);
        control->layoutAnchors();
        EXPECT_EQ(control->findAnchorAt(x, y), &control->anchors[static_cast<std::size_t>(c.winner)]) << c.what;
    }
}

TEST_F(AnchorControlTest, APressOnEmptySpaceDoesNothingAndADoubleClickThereFocusesTheCamera) {
    auto mover = std::make_shared<Mover>();
    auto camera = place(0, mover);
    auto object = place(1, mover);
    area(object, mover, 0, 0);
    // This anchor has no points and so covers no place that could be hit; the double click reaches
    // its object through the kind.
    control->anchors.append(Kind::CameraView, camera, mover, whole, 0);
    control->layoutAnchors();

    // The area spans x = 80 to 120 and y = 40 to 60, so this point is clear of it.
    press(10, 90);
    EXPECT_TRUE(control->mouseDrags.empty());
    EXPECT_TRUE(mover->seen.empty());
    EXPECT_EQ(scene().focusObject, nullptr);
    EXPECT_EQ(control->dragState(), Anchor::AnchorControl::idle);

    control->doubleClick = true;
    press(10, 90);
    EXPECT_EQ(scene().focusObject, camera);
    // Focusing the camera is all that happens: its effect gets no double-click event.
    EXPECT_TRUE(mover->seen.empty());
}

TEST_F(AnchorControlTest, ShiftLocksTheLargerAxisExceptForRawAnchors) {
    auto mover = std::make_shared<Mover>();
    auto raw = std::make_shared<Mover>();
    auto first = place(0, mover);
    auto second = place(1, raw);
    area(first, mover, -0.5f, 0);
    // Differs from the default flags by 0x40000000, the bit that makes the anchor take raw,
    // unlocked offsets.
    area(second, raw, 0.5f, 0, 0x40018000);
    control->layoutAnchors();
    // Both objects are selected, so a press on one of them drags both, and one mouse step can be
    // compared with and without the lock.
    service->selectObject(first, false);
    service->selectObject(second, false);

    press(50, 50);
    ASSERT_EQ(control->dragState(), Anchor::AnchorControl::leftDrag);
    ASSERT_EQ(control->dragEvents().size(), 2u);
    // Shift goes down after the press, so the lock has to be read at each step and not when the
    // drag starts.
    control->keys.insert(Control::Key::shift);
    struct Step {
        int x, y;
        Seen locked, unlocked;
    };
    // The offsets given are totals since the press. The lock zeroes the smaller axis of the total,
    // and the step is the difference from the total last sent. Going from (5, 0) to the locked (0,
    // -7) gives the step (-5, -7); the raw anchor goes from (5, 5) to (3, -7) and gets (-2, -12).
    // The steps therefore still add up to the total when the locked axis changes.
    const std::vector<Step> steps = {
        {5, 5, {1, 5, 0, 5, 0, true}, {1, 5, 5, 5, 5, true}}, // equal: x stays
        {3, -7, {1, 0, -7, -5, -7, true}, {1, 3, -7, -2, -12, true}},
        {-9, 2, {1, -9, 0, -9, 7, true}, {1, -9, 2, -12, 9, true}},
    };
    for (const auto& step : steps) {
        mover->seen.clear();
        raw->seen.clear();
        control->moveAnchorDrag(step.x, step.y);
        ASSERT_EQ(mover->seen.size(), 1u);
        ASSERT_EQ(raw->seen.size(), 1u);
        EXPECT_EQ(mover->seen[0], step.locked) << step.x << "," << step.y;
        EXPECT_EQ(raw->seen[0], step.unlocked) << step.x << "," << step.y;
    }
    // The arrow keys nudge the last raw offset.
    mover->seen.clear();
    control->keys.clear();
    // The raw offset was (-9, 2), so one down gives (-9, 3). The last total sent to this effect
    // was the locked (-9, 0), which makes the step (0, 3).
    EXPECT_TRUE(control->nudgeAnchorDrag(Control::Key::down));
    EXPECT_FALSE(control->nudgeAnchorDrag(Control::Key::enter));
    ASSERT_EQ(mover->seen.size(), 1u);
    EXPECT_EQ(mover->seen[0], (Seen{1, -9, 3, 0, 3, true}));
    control->endAnchorDrag();
    // Without a running drag the key is not taken, so the caller can use it for something else.
    EXPECT_FALSE(control->nudgeAnchorDrag(Control::Key::down));
}

TEST_F(AnchorControlTest, ADeclinedDoubleClickStartsAPlainDragWithoutSelectAndClick) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    area(object, mover, 0, 0);
    control->layoutAnchors();
    control->doubleClick = true;
    press(100, 50);
    // Focus by double click (the single-click focus option is off), the event, then the drag.
    EXPECT_EQ(scene().focusObject, object);
    EXPECT_FALSE(object->selected);
    ASSERT_EQ(mover->seen.size(), 1u);
    EXPECT_EQ(mover->seen[0].type, Anchor::EventType::DoubleClick);
    // Starting the drag sends the effect nothing, so the double click stays the only event until
    // the mouse moves.
    EXPECT_EQ(control->mouseDrags, std::vector<bool>{true});
    EXPECT_EQ(control->dragState(), Anchor::AnchorControl::leftDrag);
    // The drag has to end here, or the idle state expected after the next press could not be told
    // from a leftover one.
    control->endAnchorDrag();

    // Taken: the press ends there.
    mover->takesDoubleClick = true;
    mover->seen.clear();
    press(100, 50);
    EXPECT_EQ(mover->seen.size(), 1u);
    EXPECT_EQ(control->dragState(), Anchor::AnchorControl::idle);

    // A single press selects, clicks and drags.
    control->doubleClick = false;
    mover->seen.clear();
    // The click is delivered before the drag and outside any section, so a click alone opens no
    // edit.
    press(100, 50);
    EXPECT_TRUE(object->selected);
    ASSERT_EQ(mover->seen.size(), 1u);
    EXPECT_EQ(mover->seen[0].type, Anchor::EventType::Click);
    EXPECT_FALSE(mover->seen[0].inSection);
    EXPECT_EQ(control->dragState(), Anchor::AnchorControl::leftDrag);
}

TEST_F(AnchorControlTest, CtrlOnASectionPointDragsTheWholeObjectAnchorWithoutFocusing) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    area(object, mover, 0, 0, 0x8000);
    // Lands on (160, 50), 40 px right of the area's last pixel column, so the press can meet the
    // point and not the area.
    add(Kind::Point, object, mover, 2, 0x8000, {{0.6f, 0}});
    control->layoutAnchors();
    control->keys.insert(Control::Key::control);
    press(160, 50);
    ASSERT_EQ(control->dragEvents().size(), 1u);
    // The press hit index 2, yet the drag carries the whole-object index: with Ctrl the effect's
    // whole-object anchor takes the place of the section point.
    EXPECT_EQ(control->dragEvents()[0].index, whole);
    EXPECT_EQ(scene().focusObject, nullptr);
    control->endAnchorDrag();

    // Without a whole-object anchor of the same effect nothing is pressed.
    control->anchors.clear();
    // The same point alone: Ctrl does not fall back to dragging the section point itself.
    add(Kind::Point, object, mover, 2, 0x8000, {{0.6f, 0}});
    control->layoutAnchors();
    mover->seen.clear();
    press(160, 50);
    EXPECT_TRUE(mover->seen.empty());
    EXPECT_EQ(control->dragState(), Anchor::AnchorControl::idle);
}

TEST_F(AnchorControlTest, TwoSelectedObjectsMoveTogetherAndOneUndoRestoresBoth) {
    auto left = std::make_shared<Mover>();
    auto right = std::make_shared<Mover>();
    auto first = place(0, left);
    auto second = place(1, right);
    area(first, left, -0.5f, 0);
    area(second, right, 0.5f, 0);
    // It lands on (150, 5), 45 px above the press and so beyond its 36 px radius; the press meets
    // the area.
    add(Kind::Point, second, right, 0, 0x10000, {{0.5f, 0.9f}}); // a section point: not dragged along
    control->layoutAnchors();
    service->selectObject(first, false);
    service->selectObject(second, false);
    // Counted after placing and selecting, so that the comparison covers the drag alone.
    const std::size_t steps = scene().undoHistory.steps.size();

    press(150, 50);
    // The totals 1 to 12 make twelve steps of 1 each.
    for (int x = 1; x <= 12; ++x) control->moveAnchorDrag(x, 0);
    control->endAnchorDrag();
    EXPECT_EQ(left->x.value, 12);
    // The section point shares this effect. Had it been dragged along, every step would have been
    // added twice and the value would be 24.
    EXPECT_EQ(right->x.value, 12);
    ASSERT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo.undo();
    EXPECT_EQ(left->x.value, 0);
    EXPECT_EQ(right->x.value, 0);
}

TEST_F(AnchorControlTest, ARightPressWithoutACameraOnlyDragsTheMouse) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    area(object, mover, 0, 0);
    control->layoutAnchors();
    // findCameraAnchor finds nothing here, so the drag begins with a null anchor. The mouse drag
    // still starts, with the cursor flag false, but the state stays idle and moves are ignored.
    control->beginAnchorDrag(100, 50, 2, control->findCameraAnchor());
    EXPECT_EQ(control->mouseDrags, std::vector<bool>{false});
    control->moveAnchorDrag(10, 10);
    EXPECT_TRUE(mover->seen.empty());
    EXPECT_EQ(control->dragState(), Anchor::AnchorControl::idle);

    // With one, its right drags go to the camera as type 4.
    control->anchors.append(Kind::CameraView, object, mover, whole, 0);
    control->layoutAnchors();
    control->beginAnchorDrag(100, 50, 2, control->findCameraAnchor());
    // Unlike a left press, the start of a right drag sends no click; the first event comes with
    // the first move.
    EXPECT_TRUE(mover->seen.empty());
    control->moveAnchorDrag(4, 0);
    control->endAnchorDrag();
    ASSERT_EQ(mover->seen.size(), 1u);
    EXPECT_EQ(mover->seen[0], (Seen{Anchor::EventType::RightDrag, 4, 0, 4, 0, true}));
}

TEST_F(AnchorControlTest, ARefusedDragStepShowsTheNotAllowedCursorUntilTheEffectTakesItAgain) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    control->anchors.append(Kind::CameraView, object, mover, whole, 0);
    control->layoutAnchors();
    // The callback decides by the total offset, so of 3, 8 and 2 only 8 is refused.
    control->dragRefused = [](const Anchor::AnchorEvent& event) { return event.totalX > 5; };
    control->beginAnchorDrag(100, 50, 2, control->findCameraAnchor());
    for (int x : {3, 8, 2}) control->moveAnchorDrag(x, 0);
    control->endAnchorDrag();
    // The control reports every step, also the accepted ones; that is how the cursor changes back
    // once the mouse returns to 2.
    EXPECT_EQ(control->refusals, (std::vector<bool>{false, true, false}));
}

TEST_F(AnchorControlTest, AnEffectFailingInEveryStepEndsTheDragWithOneBoxAndOneUndoStep) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    area(object, mover, 0, 0);
    control->layoutAnchors();
    const std::size_t steps = scene().undoHistory.steps.size();
    press(100, 50);
    // Set after the press, so the click and the start of the drag succeed and the first move is
    // the one that fails.
    mover->failDrags = true;
    // The first move adds 3 and throws, which ends the drag. The moves to 6, 9, 12 and 15 then
    // find no drag, so there is one message box and x stays at 3.
    for (int x = 1; x <= 5; ++x) control->moveAnchorDrag(x * 3, 0);
    EXPECT_EQ(box->requests.size(), 1u);
    EXPECT_NE(box->requests.at(0).text.find("failed to move."), std::string::npos);
    EXPECT_EQ(control->dragState(), Anchor::AnchorControl::idle);
    EXPECT_EQ(control->cancels, 1);
    EXPECT_EQ(mover->x.value, 3);
    // The half-done change is still closed into an undo step, and undoing it takes x from 3 back
    // to 0.
    ASSERT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo.undo();
    EXPECT_EQ(mover->x.value, 0);
    // The project lock was given back: a new section opens.
    Edit::UpdateSection section;
    service->beginUpdateSection(section);
    service->endUpdateSection(section);
}

TEST_F(AnchorControlTest, TheContextMenuIsAboutTheObjectOfTheAnchorUnderThePoint) {
    auto mover = std::make_shared<Mover>();
    auto other = std::make_shared<Mover>();
    auto object = place(0, mover);
    area(object, mover, -0.5f, 0);
    add(Kind::Point, object, mover, 1, 0, {{0, 0.5f}}); // a section point of the area's effect
    add(Kind::Point, object, other, 1, 0, {{0.5f, 0.5f}}); // of an effect without an area
    // The button covers x = 168 to 200 and y = 0 to 32, which is where the probe at (190, 10)
    // falls.
    control->anchors.addHandlerAnchor(object, mover, Anchor::clippingViewIndex, nullptr);
    control->layoutAnchors();
    struct Case {
        const char* what;
        int x, y;
        bool ctrl;
        std::shared_ptr<Edit::Object> expected;
    };
    // The section points land on (100, 25) and (150, 25). The first shares its effect with the
    // area and so leads to the object; the second belongs to an effect that has no whole-object
    // anchor and gives null, although it sits on the same object. With Ctrl even the area gives
    // null.
    const std::vector<Case> cases = {
        {"whole-object area", 50, 50, false, object},
        {"section point", 100, 25, false, object},
        {"section point without an area", 150, 25, false, nullptr},
        {"button", 190, 10, false, nullptr},
        {"empty space", 10, 95, false, nullptr},
        {"Ctrl", 50, 50, true, nullptr},
    };
    for (const auto& c : cases) {
        control->keys.clear();
        if (c.ctrl) control->keys.insert(Control::Key::control);
        EXPECT_EQ(control->contextObjectAt(c.x, c.y), c.expected) << c.what;
    }
}

TEST_F(AnchorControlTest, ToolTipsNameTheButtonsTheResizeOrTheLayerAndTheSourceEffect) {
    auto mover = std::make_shared<Mover>();
    auto object = place(2, mover);
    struct Case {
        int index;
        std::uint32_t flags;
        std::string text;
    };
    // A view index decides the text before the flags do, as both buttons carry the same ones. Of
    // the resize anchors, the one with the extra bit 0x400000 names the size and the other the
    // scale. The last two rows differ by 0x8000, without which there is no text.
    const std::vector<Case> cases = {
        {Anchor::clippingViewIndex, 0x68000, "クリッピングオブジェクトの視覚化"},
        {Anchor::cameraViewIndex, 0x68000,
         "カメラ制御の視点モードを切り替え\n緑色:カメラ視点\n白色:カメラ視点(編集不可)\n灰色:編集用視点(自由移動)"},
        {whole, 0x608000, "サイズの変更"},
        {whole, 0x208000, "拡大率の変更"},
        {whole, 0x18000, service->getLayerName(2) + " : 標準描画"},
        {whole, 0x10000, ""},
    };
    for (const auto& c : cases) {
        control->anchors.clear();
        add(Kind::Rect, object, mover, c.index, c.flags, {{0, 0}, {0.1f, 0}, {0.1f, 0.1f}});
        control->layoutAnchors();
        // The text describes the hovered anchor, so the hover has to be set anew after each clear.
        control->setHoverAnchor(&control->anchors[0]);
        EXPECT_EQ(control->toolTipText(), c.text) << c.flags;
    }
}

// ---- drawing

// Every brush a solid colour of its own; the drawing is made ten times larger, so that an edge
// 0.3 pixels wider than its shape covers whole pixels.
class AnchorDrawTest : public AnchorControlTest {
protected:
    static constexpr int scale = 10;
    void SetUp() override {
        AnchorControlTest::SetUp();
        // Replaces the base fixture's 200 x 100 frame by a square one, so one NDC unit is 50 px on
        // both axes.
        control->setImageRect(0, 0, 100, 100, 100, 100);
        // Any two colours differ by at least 127 in some channel, far more than the tolerance of
        // at(), so a pixel matches one name at most.
        const std::vector<std::pair<std::string, std::array<int, 3>>> colours = {
            {"AnchorEdge", {0, 0, 0}},     {"Anchor", {255, 0, 0}},     {"AnchorHover", {0, 255, 0}},
            {"AnchorSelect", {0, 0, 255}}, {"AnchorIn", {255, 255, 0}}, {"AnchorOut", {255, 0, 255}},
            {"AnchorLine", {0, 255, 255}}, {"HandleX", {255, 128, 0}},  {"HandleXHover", {128, 0, 255}},
        };
        for (const auto& [key, rgb] : colours) {
            cairo_pattern_t* brush = cairo_pattern_create_rgb(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
            control->brushes[key] = brush;
            names.push_back({key, rgb});
        }
        // Not a brush: the grey that a test gives to an anchor's own colour or to a button's
        // picture.
        names.push_back({"item", {128, 128, 128}});
    }
    void TearDown() override {
        // The map lives in the control, which the base TearDown destroys, so the patterns have to
        // be released before that call.
        for (auto& [key, brush] : control->brushes) cairo_pattern_destroy(brush);
        if (surface) cairo_surface_destroy(surface);
        AnchorControlTest::TearDown();
    }
    void draw() {
        // Laying out here lets a test change anchors or the hover and simply draw again.
        control->layoutAnchors();
        if (surface) cairo_surface_destroy(surface);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100 * scale, 100 * scale);
        cairo_t* context = cairo_create(surface);
        // Scales the context and not the anchors, so line widths grow too and the tests keep
        // probing in control coordinates.
        cairo_scale(context, scale, scale);
        control->drawAnchors(context);
        cairo_destroy(context);
        // Pending drawing has to be flushed before at() reads the surface's memory directly.
        cairo_surface_flush(surface);
    }
    // The brush whose colour the pixel at the control point shows, "none" when clear.
    std::string at(float x, float y) const {
        const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
        // The stride is in bytes and may be larger than the width times 4, so the row is found
        // with it.
        const auto* row = cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface);
        std::uint32_t pixel;
        // ARGB32 stores each pixel as a native 32-bit value with alpha in the top byte, so copying
        // it whole makes the shifts below independent of byte order.
        std::memcpy(&pixel, row + px * 4, 4);
        // A pixel the shape covers only in part has a low alpha and premultiplied, darkened
        // channels, so it counts as clear and is not matched to a colour.
        if ((pixel >> 24) < 200) return "none";
        const int r = pixel >> 16 & 0xff, g = pixel >> 8 & 0xff, b = pixel & 0xff;
        for (const auto& [key, rgb] : names)
            if (std::abs(r - rgb[0]) < 8 && std::abs(g - rgb[1]) < 8 && std::abs(b - rgb[2]) < 8) return key;
        return "other";
    }

    cairo_surface_t* surface = nullptr;
    std::vector<std::pair<std::string, std::array<int, 3>>> names;
};

TEST_F(AnchorDrawTest, EachKindIsDrawnInItsBrushOverItsDarkEdge) {
    auto mover = std::make_shared<Mover>();
    auto object = place(0, mover);
    // Probes sit on an outline and just outside it. The point's circle has radius 36 around (50,
    // 50), so x = 86 is on the line and 86.75 is in the dark rim beyond it. The area's left side
    // is at 50 - 20 = 30, with its rim at 29.25.
    struct Probe {
        float x, y;
        const char* brush;
    };
    struct Case {
        const char* what;
        int kind;
        std::uint32_t flags;
        std::vector<Anchor::AnchorPoint> points;
        std::vector<Probe> probes;
    };
    // NDC (x, y) lands on (50 + 50x, 50 - 50y).
    const std::vector<Case> cases = {
        {"point", Kind::Point, 0, {{0, 0}}, {{86, 50.5f, "Anchor"}, {86.75f, 50.5f, "AnchorEdge"}, {50, 50, "none"}}},
        {"object point", Kind::ObjectPoint, 0, {{0, 0}}, {{70, 50.5f, "Anchor"}, {70.75f, 50.5f, "AnchorEdge"}}},
        {"clip point", Kind::ClipPoint, 0, {{0, 0}}, {{60, 50.5f, "Anchor"}, {60.75f, 50.5f, "AnchorEdge"}}},
        {"area",
         Kind::Rect,
         0,
         {{-0.4f, 0.4f}, {-0.4f, -0.4f}, {0.4f, -0.4f}, {0.4f, 0.4f}},
         {{30, 40, "Anchor"}, {29.25f, 40, "AnchorEdge"}, {50, 50, "none"}}},
        {"corner",
         Kind::Corner,
         0,
         {{0, 0}, {0.8f, 0}, {0, 0.8f}},
         {{44, 50, "Anchor"}, {43.25f, 50, "AnchorEdge"}, {50, 50, "none"}}},
        // 25 px long with 0.625 px a unit: the end is moved 40 px along, onto (90, 50).
        {"axis handle",
         Kind::Line,
         0x4,
         {{0, 0}, {0.5f, 0}, {0.0125f, 0}},
         {{90, 50, "HandleX"}, {70, 50, "HandleX"}, {95.15f, 50, "AnchorEdge"}}},
        {"mark", Kind::Mark, 0, {{0, 0}}, {{56, 50, "Anchor"}, {56, 51.25f, "AnchorEdge"}}},
        {"dot", Kind::Dot, 0, {{0, 0}}, {{50, 50, "Anchor"}, {53.15f, 50, "AnchorEdge"}}},
        {"path", Kind::Path, 0, {{-0.5f, 0}, {0.5f, 0}}, {{50, 50, "AnchorLine"}, {50, 51.25f, "AnchorEdge"}}},
        {"coloured mark", Kind::ColouredMark, 0, {{0, 0}}, {{54, 50, "item"}, {55.25f, 50, "AnchorEdge"}}},
        {"never drawn", Kind::Point, 0x8000000, {{0, 0}}, {{86, 50.5f, "none"}}},
        {"hover only", Kind::Point, 0x20000000, {{0, 0}}, {{86, 50.5f, "none"}}},
    };
    for (const auto& c : cases) {
        control->anchors.clear();
        auto& item = add(c.kind, object, mover, whole, c.flags, c.points);
        // Set for every kind, though only the coloured mark shows it; the other kinds keep to
        // their brushes.
        item.colour = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
        draw();
        for (const auto& probe : c.probes) EXPECT_EQ(at(probe.x, probe.y), probe.brush) << c.what << " at " << probe.x;
    }
}

TEST_F(AnchorDrawTest, TheHoveredAnchorIsDrawnLastAndSectionsShowInAndOut) {
    auto first = std::make_shared<Mover>();
    auto second = std::make_shared<Mover>();
    auto object = place(0, first);
    const std::vector<Anchor::AnchorPoint> square = {{-0.4f, 0.4f}, {-0.4f, -0.4f}, {0.4f, -0.4f}, {0.4f, 0.4f}};
    add(Kind::Rect, object, first, whole, 0, square);
    add(Kind::Rect, object, second, whole, 0, square);
    control->layoutAnchors();
    // The two squares are identical, so the pixel shows whichever is drawn last. The first one
    // would lie under the second if the hover did not move it to the end.
    control->setHoverAnchor(&control->anchors[0]);
    draw();
    EXPECT_EQ(at(30, 40), "AnchorHover");
    control->clearHoverAnchor();
    draw();
    EXPECT_EQ(at(30, 40), "Anchor");

    // Sections 0, 1 and 2 of the object; the panel shows section 1.
    int viewMode = 2;
    // Reports section 1 as the one shown. viewMode is captured by reference, so assigning it later
    // takes effect without installing the access again.
    Effect::setSettingPanelAccess(
        {{}, [](const Edit::Object&) { return std::optional<int>(1); }, [&viewMode] { return viewMode; }});
    control->anchors.clear();
    // The centres are at x = 10, 30 and 50. Adding the radius of 36 gives the probes at 46, 66 and
    // 86.
    for (int index = 0; index < 3; ++index) add(Kind::Point, object, first, index, 0, {{-0.8f + 0.4f * index, 0}});
    draw();
    // Dashed, probed at the circles' rightmost points, where the first dash begins.
    EXPECT_EQ(at(46, 50.5f), "Anchor");
    EXPECT_EQ(at(66, 50.5f), "AnchorIn");
    EXPECT_EQ(at(86, 50.5f), "AnchorOut");
    viewMode = 0;
    // With view mode 0 section 2 loses its out colour, while section 1, the one shown, keeps its
    // in colour.
    EXPECT_STREQ(control->getAnchorBrush(control->anchors[2]), "Anchor");
    EXPECT_STREQ(control->getAnchorBrush(control->anchors[1]), "AnchorIn");
}

TEST_F(AnchorDrawTest, HoverHidesOtherEffectsAnchorsButKeepsDockedAndSelectedOnes) {
    service->config.mouseHoverHideOtherAnchor = 1;
    auto hovered = std::make_shared<Mover>();
    auto other = std::make_shared<Mover>();
    auto object = place(0, hovered);
    auto selected = place(1, other);
    selected->selected = true;
    // Filled with the grey that at() calls "item", so the picture can be told from every brush. It
    // has to live until the last draw.
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    {
        cairo_t* context = cairo_create(icon);
        cairo_set_source_rgb(context, 128 / 255.0, 128 / 255.0, 128 / 255.0);
        cairo_paint(context);
        cairo_destroy(context);
    }
    add(Kind::Point, object, hovered, 0, 0, {{-0.5f, -0.5f}});
    // Belongs to the selected object and has the whole-object index, yet is hidden below: the
    // selection alone does not keep an anchor visible. The area added further down, with flag
    // 0x10000, does stay.
    add(Kind::Point, selected, other, whole, 0, {{0.2f, -0.5f}});
    control->anchors.addHandlerAnchor(selected, other, Anchor::clippingViewIndex, icon);
    // Covers x = 40 to 60 and y = 10 to 20, so the probe at (40, 12) is on its left side.
    add(Kind::Rect, selected, other, whole, 0x10000, {{-0.2f, 0.8f}, {-0.2f, 0.6f}, {0.2f, 0.6f}, {0.2f, 0.8f}});
    control->layoutAnchors();
    control->setHoverAnchor(&control->anchors[0]);
    draw();
    // The hovered point is centred on (25, 75), and 25 + 36 = 61 is its rightmost pixel.
    EXPECT_EQ(at(61, 75.5f), "AnchorHover");
    EXPECT_EQ(at(96, 75.5f), "none"); // the other effect's point around (60, 75)
    EXPECT_EQ(at(84, 16), "item"); // the docked button's picture
    EXPECT_EQ(at(40, 12), "AnchorSelect"); // the selected object's whole-object area
    service->config.mouseHoverHideOtherAnchor = 0;
    // The same anchors and hover with the option off: the point at (60, 75) returns, so the option
    // alone had hidden it.
    draw();
    EXPECT_EQ(at(96, 75.5f), "Anchor");
    // A hovered button keeps its picture inside the hover frame.
    control->setHoverAnchor(&control->anchors[2]);
    draw();
    EXPECT_EQ(at(84, 16), "item");
    // The button's left side is at 100 - 32 = 68, where the hover frame runs; the picture is
    // probed at the centre, (84, 16).
    EXPECT_EQ(at(68, 16), "AnchorHover");
    cairo_surface_destroy(icon);
}

} // namespace
