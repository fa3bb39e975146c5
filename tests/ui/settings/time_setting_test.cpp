// The time-control window and its curve editor: curve values ↔ anchors both ways (stored curves
// shown sorted without touching the item), drags with their limits, adding and deleting anchors,
// seeking the cursor, which item the window binds to, and saving presets.
#include "tests/ui/settings/setting_panel_fixture.h"

#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "model/edit_command.h"
#include "ui/settings/effect_time_setting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using Anchor = Component::EffectTimeSettingControl::ControlAnchor;
using Part = Component::EffectTimeSettingControl::HitPart;

// Fixture for the time-control window. It builds the window on the panel fixture's host, routes
// two of the edit service's callbacks to it and gives the curve editor a fixed size, so that
// pixels convert to curve units with round numbers: 20 pixels across are 0.1, 10 pixels up or down
// are 0.1. Tests mostly skip the mouse and set the editor's hovered part themselves before calling
// its drag or menu methods.
class TimeWindow : public SettingTest::SettingPanel {
protected:
    void SetUp() override {
        SettingPanel::SetUp();
        window = std::make_unique<Component::EffectTimeSettingComponent>(host, *edit);
        window->setVisible(true);
        window->updatePosition(true);
        auto* shown = window.get();
        // Both callbacks hold a plain pointer to the window, not ownership. They may only be
        // called while the window lives, which is why TearDown empties them before it destroys the
        // window.
        edit->sectionSeams.updateTimeWindow = [shown] { shown->refreshTarget(); };
        edit->seams.showTimeControl = [shown](const SettingTest::ObjectHandle& object, Effect::EffectItemNumber& item) {
            shown->showForMovement(object, item);
        };
        // Replaces the size the window's own layout gave the editor. procMove must follow, since
        // it derives the plot from controlRect: 10 pixels go to a margin on every side, so x = 0
        // lies at pixel 10 and x = 1 at pixel 210. A test that checks the real layout has to run
        // the window's procMove again.
        curve().controlRect = {0, 0, 220, 120};
        curve().procMove(); // a plot of 200 × 100
    }
    void TearDown() override {
        // The order matters: first the callbacks that point at the window, then the window, which
        // was built on the host and the edit service, and last the base fixture.
        edit->sectionSeams.updateTimeWindow = {};
        edit->seams.showTimeControl = {};
        window.reset();
        SettingPanel::TearDown();
    }
    Component::EffectTimeSettingControl& curve() { return *window->editor; }
    // Finds an item by its name in one effect. An item with the right name that is no number item
    // is passed over, and a missing one throws, so a renamed item ends the test with a message and
    // not with a null dereference.
    static Effect::EffectItemNumber& numberItem(Effect::EffectBase& effect, const std::string& name) {
        for (auto* item : effect.items)
            if (item->name == name)
                if (auto* numeric = dynamic_cast<Effect::EffectItemNumber*>(item)) return *numeric;
        throw std::runtime_error("no item " + name);
    }
    // The movement is borrowed from the effect service; callers hand the pointer to useMovement
    // and must not delete it.
    static const Effect::MovementBase* timed() {
        return Effect::EffectService::get().findMovement("直線移動(時間制御)").movement.get();
    }
    // A figure whose drawing's zoom is time-controlled, bound to the editor.
    Effect::EffectItemNumber& bound(std::vector<double> curveValues = {}) {
        // The figure's effects are its source at index 0 and its drawing at index 1; the zoom item
        // belongs to the drawing. The object runs over frames 0 to 99, which the seek test relies
        // on.
        object = place(0, 0, 99, {"図形"});
        auto& zoom = numberItem(*object->effects[1], "拡大率");
        zoom.useMovement(timed());
        // The curve is set on the item directly, before the editor is attached, so attachTarget
        // loads these values. An empty list leaves the item without a stored curve and the editor
        // with its two default anchors.
        zoom.setTimeCurve(std::move(curveValues));
        curve().attachTarget(object, object->effects[1], &zoom);
        return zoom;
    }
    // Performs a whole drag without a hit test: the part and index are set as if the pointer were
    // over them. The press is at (0, 0), so ox and oy are the offset in pixels, with positive oy
    // pointing down the screen and therefore to smaller curve values.
    void drag(Part part, int index, double ox, double oy, bool shift = false) {
        curve().hoveredPart = part;
        curve().hoveredIndex = index;
        curve().beginDrag(0, 0);
        curve().dragControlAnchor(ox, oy, shift);
        curve().endDrag();
    }

    std::unique_ptr<Component::EffectTimeSettingComponent> window;
    // Set by bound(), which replaces it on every call; tests that place their own figures leave it
    // alone.
    SettingTest::ObjectHandle object;
};

TEST_F(TimeWindow, CurveValuesAndAnchorsConvertBothWays) {
    // The values loaded, the anchors they must show, and the values read back from those anchors.
    // The last differs from the first when the input is not usable as a curve.
    struct Case {
        std::vector<double> values;
        std::vector<Anchor> anchors;
        std::vector<double> back;
    };
    // No values give two corner anchors with handles of 0.25, and these read back as an empty
    // list. Four values are only the handles of the two corner anchors: 0.1, 0.2 for the first and
    // 0.3, 0.4 for the last. Five fit neither form and fall back to the defaults. Twelve are three
    // anchors of x, y, dx and dy.
    const Case cases[] = {
        {{}, {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}}, {}},
        {{0.1, 0.2, 0.3, 0.4}, {{0, 0, 0.1, 0.2}, {1, 1, 0.3, 0.4}}, {0.1, 0.2, 0.3, 0.4}},
        {{1, 2, 3, 4, 5}, {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}}, {}},
        {{0, 0, 0.1, 0, 0.5, 0.7, 0.1, 0, 1, 1, 0.1, 0},
         {{0, 0, 0.1, 0}, {0.5, 0.7, 0.1, 0}, {1, 1, 0.1, 0}},
         {0, 0, 0.1, 0, 0.5, 0.7, 0.1, 0, 1, 1, 0.1, 0}},
    };
    for (const auto& c : cases) {
        // Loading replaces the anchors of the previous case, so the cases are independent of each
        // other. No item is bound here, so the conversion runs on the editor alone.
        curve().loadControlAnchors(c.values);
        EXPECT_EQ(curve().anchors, c.anchors) << c.values.size();
        EXPECT_EQ(curve().getParameters(), c.back) << c.values.size();
    }
}

TEST_F(TimeWindow, UnsortedStoredValuesShowSortedAndTheItemKeepsThemUntilEdited) {
    // Three anchors out of order: (1, 1), (0, 0) and (1.5, 0.5). The last has an x beyond the
    // square, which is cut to 1 and so ties with the first; the tie keeps the stored order.
    const std::vector<double> stored{1, 1, 0.2, 0, 0, 0, 0.2, 0, 1.5, 0.5, 0.1, 0};
    auto& zoom = bound(stored);
    ASSERT_EQ(curve().anchors.size(), 3u);
    EXPECT_EQ(curve().anchors[0], (Anchor{0, 0, 0.2, 0}));
    EXPECT_EQ(curve().anchors[1], (Anchor{1, 1, 0.2, 0}));
    EXPECT_EQ(curve().anchors[2], (Anchor{1, 0.5, 0.1, 0})) << "clamped into the square, after an equal x";
    // Sorting and clamping happen in the editor's anchors only. Attaching must not write back, or
    // merely looking at an item would change the project.
    EXPECT_EQ(zoom.timeCurve(), stored);
    // Ten pixels are 0.05 of the plot's width, enough to alter the first handle and so make the
    // editor write its whole sorted curve to the item.
    drag(Part::OutHandle, 0, 10, 0);
    EXPECT_NE(zoom.timeCurve(), stored) << "an edit writes the editor's curve";

    // A preset whose count is no multiple of 4 is stored as it is while the default anchors show.
    curve().setParameters({1, 2, 3, 4, 5});
    EXPECT_EQ(zoom.timeCurve(), (std::vector<double>{1, 2, 3, 4, 5}));
    // The item and the editor disagree on purpose here: five values stay stored, while the editor
    // shows the two corner anchors it uses for a count it cannot read.
    EXPECT_EQ(curve().anchors.size(), 2u);
}

TEST_F(TimeWindow, DraggingTheFirstHandleGivesFourValuesInOneStep) {
    auto& zoom = bound();
    // Taken after bound(), so the placing and the direct setting of the curve do not count towards
    // the drag's single step.
    const auto before = steps();
    drag(Part::OutHandle, 0, 20, 0); // off the diagonal
    EXPECT_EQ(steps(), before + 1);
    // With no middle anchor the curve is stored in its short form, the two handles of the corner
    // anchors. 20 pixels of 200 add 0.1 to the first handle's dx, 0.25 + 0.1 = 0.35, while its dy
    // keeps the default 0.25.
    ASSERT_EQ(zoom.timeCurve().size(), 4u);
    EXPECT_DOUBLE_EQ(zoom.timeCurve()[0], 0.35);
    EXPECT_DOUBLE_EQ(zoom.timeCurve()[1], 0.25);
    undo->undo();
    // Undo brings back the empty list the item had before, not the four default numbers that the
    // editor was showing for it.
    EXPECT_TRUE(zoom.timeCurve().empty());
}

TEST_F(TimeWindow, AMiddleAnchorStopsShortOfItsNeighbourAndShiftKeepsTheLargerAxis) {
    auto& zoom = bound({0, 0, 0.1, 0, 0.5, 0.5, 0.1, 0, 1, 1, 0.1, 0});
    // 500 pixels would be 2.5 plot widths. The anchor stops 1e-7 before the end anchor at x = 1,
    // and the drag back stops 1e-7 after the one at 0, so neighbouring anchors keep distinct x
    // values and their order.
    drag(Part::MidPoint, 1, 500, 0);
    EXPECT_DOUBLE_EQ(curve().anchors[1].x, 1 - 1e-7);
    drag(Part::MidPoint, 1, -1000, 0);
    EXPECT_DOUBLE_EQ(curve().anchors[1].x, 1e-7);
    zoom.setTimeCurve({0, 0, 0.1, 0, 0.5, 0.5, 0.1, 0, 1, 1, 0.1, 0});
    // Setting the item's curve directly does not reach the editor, so its anchors have to be
    // loaded again before the next drag starts from (0.5, 0.5).
    curve().loadControlAnchors(zoom.timeCurve().toVector());
    // With shift only the larger offset counts: 20 pixels across give 0.5 + 0.1 = 0.6, and the 5
    // pixels upwards are ignored.
    drag(Part::MidPoint, 1, 20, -5, true);
    EXPECT_DOUBLE_EQ(curve().anchors[1].x, 0.6);
    EXPECT_DOUBLE_EQ(curve().anchors[1].y, 0.5) << "the smaller offset is dropped";
    // Now the vertical offset is the larger one: 30 pixels up on a plot 100 high add 0.3 to y, and
    // the 2 pixels across leave x at 0.6.
    drag(Part::MidPoint, 1, 2, -30, true);
    EXPECT_DOUBLE_EQ(curve().anchors[1].x, 0.6);
    EXPECT_DOUBLE_EQ(curve().anchors[1].y, 0.8);
}

TEST_F(TimeWindow, AddingOntoAnExistingPositionStepsAsideWithAHorizontalHandle) {
    struct Case {
        double x;
        double expected;
    };
    // The cases build on one another, as each adds to the same curve. The first 0.5 is free; the
    // second finds it taken and moves 1e-7 to the right. At 1.0 stands the end anchor, so the new
    // one goes 1e-7 to the left, and the next one, finding that place taken too, 2e-7. At 0.0 the
    // only way is to the right.
    const Case cases[] = {{0.5, 0.5}, {0.5, 0.5 + 1e-7}, {1.0, 1 - 1e-7}, {1.0, 1 - 2e-7}, {0.0, 1e-7}};
    bound();
    for (const auto& c : cases) {
        const std::size_t n = curve().anchors.size();
        curve().addControlAnchor(c.x, 0.5);
        ASSERT_EQ(curve().anchors.size(), n + 1);
        // The tolerance is far below the 1e-7 between two neighbours, so the search cannot mistake
        // the anchor already standing there for the one just added.
        const auto added = std::find_if(curve().anchors.begin(), curve().anchors.end(),
                                        [&](const Anchor& a) { return std::fabs(a.x - c.expected) < 1e-12; });
        ASSERT_NE(added, curve().anchors.end()) << c.x;
        // The handle shrinks as the curve fills up. With n anchors before the call it is 1 / (n +
        // 3): 0.2 for the first one added to the two corners, 1/9 for the fifth, when six are
        // there.
        EXPECT_DOUBLE_EQ(added->dx, 1.0 / (static_cast<double>(n) + 3)) << c.x;
        EXPECT_EQ(added->dy, 0) << c.x;
    }
    // A new anchor has to be inserted at its place by x and not appended, since the order of the
    // list is the order of the curve.
    EXPECT_TRUE(std::is_sorted(curve().anchors.begin(), curve().anchors.end(),
                               [](const Anchor& a, const Anchor& b) { return a.x < b.x; }));
}

TEST_F(TimeWindow, DeleteIsOfferedOnlyOnAMiddleAnchor) {
    struct Case {
        Part part;
        int index;
        bool enabled;
    };
    // With three anchors, index 1 is the only middle one; 0 and 2 are the corners, which the curve
    // cannot lose. The middle anchor's own handle does not offer the deletion either, only its
    // point.
    const Case cases[] = {{Part::MidPoint, 1, true},
                          {Part::EndPoint, 0, false},
                          {Part::EndPoint, 2, false},
                          {Part::OutHandle, 1, false},
                          {Part::None, -1, false}};
    auto& zoom = bound({0, 0, 0.1, 0, 0.5, 0.5, 0.1, 0, 1, 1, 0.1, 0});
    for (const auto& c : cases) {
        curve().hoveredPart = c.part;
        curve().hoveredIndex = c.index;
        // The rows are made from the hovered part at the time of the call, so they have to be
        // asked for again after every change of it.
        const auto rows = curve().menuRows(50, 50);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[1].text, "制御点を削除");
        EXPECT_EQ(rows[1].enabled, c.enabled) << static_cast<int>(c.part) << " " << c.index;
    }
    curve().hoveredPart = Part::MidPoint;
    curve().hoveredIndex = 1;
    curve().menuRows(50, 50)[1].run();
    EXPECT_EQ(zoom.timeCurve(), (std::vector<double>{0.1, 0, 0.1, 0})) << "two end anchors: their handles only";
    // Copy and paste through the editor's own buffer.
    curve().menuRows(0, 0)[3].run();
    // Empties the curve between copying and pasting, so that the values found at the end can only
    // have come from the buffer.
    curve().setParameters({});
    curve().menuRows(0, 0)[4].run();
    EXPECT_EQ(zoom.timeCurve(), (std::vector<double>{0.1, 0, 0.1, 0}));
}

TEST_F(TimeWindow, TheHitTestPrefersTheEarlierAnchorAndItsOutgoingHandle) {
    bound({0, 0, 0, 0, 0.5, 0.5, 0.05, 0, 1, 1, 0, 0});
    // Anchor 1 at (110, 60), its handles at (100, 60) and (120, 60).
    struct Case {
        int x, y;
        Part part;
        int index;
    };
    // The point (121, 61) is one pixel off its handle on both axes and still hits, while (160, 20)
    // is near nothing. The corner anchors have handles of length 0 that lie on the anchor itself:
    // at (10, 110) the first answers with its outgoing handle, and at (210, 10) the last with its
    // incoming one.
    const Case cases[] = {
        {110, 60, Part::MidPoint, 1}, {121, 61, Part::OutHandle, 1},
        {99, 60, Part::InHandle, 1},  {10, 110, Part::OutHandle, 0},
        {160, 20, Part::None, -1},    {210, 10, Part::InHandle, 2}}; // a handle on its anchor comes first
    for (const auto& c : cases) {
        curve().hitTest(c.x, c.y);
        EXPECT_EQ(curve().hoveredPart, c.part) << c.x << "," << c.y;
        EXPECT_EQ(curve().hoveredIndex, c.index) << c.x << "," << c.y;
    }
}

TEST_F(TimeWindow, AClickOnThePlotSeeksWithinTheObjectAndTheScene) {
    bound();
    struct Case {
        int x;
        int frame;
    };
    // The plot's 200 pixels cover frames 0 to 99. Pixel 110 is the middle, 0.5 × 99 = 49.5, which
    // rounds to 50. Pixels beyond either side of the plot end at the object's first or last frame.
    const Case cases[] = {{10, 0}, {110, 50}, {210, 99}, {900, 99}, {-300, 0}};
    for (const auto& c : cases) {
        curve().seekFrame(c.x);
        EXPECT_EQ(scene().cursorFrame, c.frame) << c.x;
    }
    // The marker is a share of the object's length, 50 / 99 here. Frame 100 is one past the
    // object's last frame, and -1 then stands for no marker.
    curve().updateFramePosition(50);
    EXPECT_FLOAT_EQ(curve().marker, 50.0f / 99.0f);
    curve().updateFramePosition(100);
    EXPECT_EQ(curve().marker, -1);
}

TEST_F(TimeWindow, TheWindowBindsTheLeadingEffectsFirstTimeControlledItem) {
    auto figure = place(0, 0, 99, {"図形", "ぼかし"});
    auto& zoom = numberItem(*figure->effects[1], "拡大率");
    zoom.useMovement(timed());
    auto& blurOwn = *figure->effects[2];
    show(figure);
    EXPECT_EQ(curve().target.item, &zoom) << "[source, output]: the output's item";
    EXPECT_TRUE(window->captionEnabled);
    const std::string shape = figure->effects[0]->getDisplayName(); // an output is named by its source
    // Searching backwards from position 0 only succeeds on a match at the very start, so this
    // checks the caption's beginning and leaves open what follows the item's name.
    EXPECT_EQ(window->caption.rfind(shape + " [拡大率] ", 0), 0u) << window->caption;

    auto filter = place(1, 0, 99, {"ぼかし"});
    show(filter);
    EXPECT_EQ(curve().target.item, nullptr) << "a filter object without time-controlled items";
    EXPECT_FALSE(window->captionEnabled);
    EXPECT_EQ(window->caption, "時間制御");
    // Takes the filter's first number item, whichever it is, and makes it time-controlled. The
    // figure is shown in between so that the filter is shown anew, after its item has changed.
    for (auto* item : filter->effects[0]->items)
        if (auto* numeric = dynamic_cast<Effect::EffectItemNumber*>(item)) {
            numeric->useMovement(timed());
            show(figure);
            show(filter);
            EXPECT_EQ(curve().target.item, numeric) << "its own first item";
            break;
        }
    (void)blurOwn;
}

TEST_F(TimeWindow, AHiddenWindowBindsNothingUntilSetTargetShowsIt) {
    auto figure = place(0, 0, 99, {"図形"});
    auto& zoom = numberItem(*figure->effects[1], "拡大率");
    zoom.useMovement(timed());
    // Hidden before the figure is shown: a hidden window skips the binding, whereas setTarget
    // makes the window visible and binds in one go.
    window->setVisible(false);
    show(figure);
    EXPECT_EQ(curve().target.item, nullptr);
    window->setTarget(figure, zoom);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(curve().target.item, &zoom);
}

TEST_F(TimeWindow, SwitchingToATimeCurveMovementBindsOnlyWithTheOption) {
    // The option is also used as the layer, so the two figures, which cover the same frames, do
    // not share one.
    for (int option : {1, 0}) {
        auto figure = place(option, 0, 99, {"図形"});
        auto& zoom = numberItem(*figure->effects[1], "拡大率");
        // Unbinds the editor first, so that a target found afterwards was set by this round's
        // command.
        curve().clearTarget();
        window->showWindowTargetMovement = option;
        Edit::EditCommand(*edit, figure).setMovement(figure, zoom, "直線移動(時間制御)");
        EXPECT_EQ(curve().target.item == &zoom, option == 1) << option;
    }
}

TEST_F(TimeWindow, TheHeaderHoldsTheIconTheCaptionAndTwoButtonsAtTheRight) {
    // Worked example for the checks below, with a header 300 wide and 24 high at (0, 0): the icon
    // is 20 × 20 at (2, 2), the caption runs from 26 to 252, the preset button starts at 252 and
    // the close button at 276.
    window->procMove(); // the fixture gave the editor a size of its own
    auto& header = *window->header;
    const int h = header.controlRect.height;
    // The icon and the preset button are h - 4 high, so a lower header would leave them no size at
    // all.
    ASSERT_GT(h, 4);
    const auto& r = header.controlRect;
    EXPECT_EQ(r.width, window->clientRect.width);
    EXPECT_EQ(header.icon->controlRect, (Media::PixelRect{r.x + 2, r.y + 2, h - 4, h - 4}));
    EXPECT_EQ(header.caption->controlRect.x, r.x + h + 2);
    EXPECT_EQ(header.caption->controlRect.x + header.caption->controlRect.width, r.x + r.width - 2 * h);
    EXPECT_EQ(header.presetButton->controlRect.x, r.x + r.width - 2 * h);
    EXPECT_EQ(header.closeButton->controlRect.x, r.x + r.width - h);
    EXPECT_EQ(header.presetButton->controlRect.y, r.y + 2);
    EXPECT_EQ(header.presetButton->controlRect.height, h - 4);
    EXPECT_EQ(header.presetButton->toolTipText, "制御点のプリセットを読込");
    EXPECT_EQ(window->editor->controlRect.y, r.y + h) << "the curve starts below the header";
    EXPECT_EQ(header.caption->textBrush, 15u) << "no target: \"TextDisable\"";
}

TEST_F(TimeWindow, APressOnTheHeaderExplainsWhyThereIsNoTargetMenu) {
    auto& mouse = Window::WindowMouseService::get();
    // Sends a complete click through the mouse service. The move comes first, so the pointer is
    // over the control before the press, and the loss of capture comes last, as after a real
    // release.
    const auto pressAt = [&](int x, int y) {
        Window::InputMessage message;
        message.x = x;
        message.y = y;
        for (auto kind : {Window::InputKind::MouseMove, Window::InputKind::LeftDown, Window::InputKind::LeftUp,
                          Window::InputKind::CaptureChanged}) {
            message.kind = kind;
            mouse.dispatchMessage(message);
        }
    };
    const auto& r = window->header->controlRect;
    const int h = r.height;
    struct Case {
        const char* where;
        int x;
        const char* tip;
    };
    // The icon and the caption take no input, so a press on them opens the header's menu.
    const Case noFocus[] = {
        {"icon", r.x + h / 2, "設定対象のオブジェクトをフォーカスすると表示されます"},
        {"caption", r.x + r.width / 2, "設定対象のオブジェクトをフォーカスすると表示されます"},
        {"preset button", r.x + r.width - 2 * h + h / 2, "時間制御の設定対象を選択すると表示されます"}};
    for (const auto& c : noFocus) {
        // Cleared before every press, because two cases expect the same text and an old one would
        // hide a press that showed nothing.
        window->lastToolTip.clear();
        pressAt(c.x, r.y + h / 2);
        EXPECT_EQ(window->lastToolTip, c.tip) << c.where;
    }
    // Now an object has the focus but offers nothing to choose, which gives a third text,
    // different from the one for a missing focus.
    show(place(0, 0, 99, {"図形"})); // nothing time-controlled
    window->lastToolTip.clear();
    pressAt(r.x + r.width / 2, r.y + h / 2);
    EXPECT_EQ(window->lastToolTip, "時間制御の設定対象の項目がありません");
    // The close button comes last, since it hides the window the other presses need.
    pressAt(r.x + r.width - h / 2, r.y + h / 2);
    EXPECT_TRUE(window->isHidden()) << "the close button";
}

TEST_F(TimeWindow, ALinkedGroupIsListedOnceWithAllItsNames) {
    auto figure = place(0, 0, 99, {"図形"});
    for (const char* name : {"X", "Y", "Z"}) numberItem(*figure->effects[1], name).useMovement(timed());
    const auto list = Component::EffectTimeSettingComponent::getTargetList(figure);
    // X, Y and Z are one linked group, so three time-controlled items make a single entry,
    // labelled from its first item.
    ASSERT_EQ(list.size(), 1u);
    const std::string shape = figure->effects[0]->getDisplayName();
    EXPECT_EQ(list[0].getLabel(), shape + " [X,Y,Z]");
    const Component::EffectTimeSettingControl::TargetItem fromY{figure, figure->effects[1],
                                                                &numberItem(*figure->effects[1], "Y")};
    // A target made from another member starts its label with that member and goes round the
    // group: Y, Z, then X.
    EXPECT_EQ(fromY.getLabel(), shape + " [Y,Z,X]");
    // Setting the values through one member writes them to the whole group, so the linked items
    // cannot end up with different curves.
    fromY.setValues({0.1, 0.2, 0.3, 0.4});
    for (const char* name : {"X", "Y", "Z"})
        EXPECT_EQ(numberItem(*figure->effects[1], name).timeCurve().size(), 4u) << name;
}

TEST_F(TimeWindow, APresetAsksBeforeOverwritingAndRefusesPathsOutsideItsFolder) {
    bound({0.1, 0.2, 0.3, 0.4});
    // An empty path is the refusal: a name that contains a folder part gets no path, so there is
    // nothing a caller could write to.
    EXPECT_TRUE(Component::EffectTimeSettingComponent::presetPath("../x").empty());
    EXPECT_TRUE(Component::EffectTimeSettingComponent::presetPath("a/b").empty());
    const auto path = Component::EffectTimeSettingComponent::presetPath("mine");
    ASSERT_FALSE(path.empty());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A preset of the same name already on disk is what makes createPreset ask about overwriting.
    TestSupport::writeFile(path, "params=1,2,3,4\r\n");

    std::vector<std::pair<std::string, std::string>> shown;
    int answers = 0;
    // Plays the user in the naming dialog and records the texts it opens with. The first call
    // fills in a name and a label, the second accepts what it is given, and a third would cancel,
    // so a window that keeps asking cannot hang the test.
    window->askPreset = [&](std::string& name, std::string& label, const std::vector<std::string>&) {
        shown.emplace_back(name, label);
        if (shown.size() == 1) {
            name = "mine";
            label = "自分";
        }
        return shown.size() < 3;
    };
    window->confirm = [&](const std::string& text) {
        EXPECT_EQ(text, "同名のプリセットが存在しています\n上書きしますか？");
        // The first question is answered with no and the second with yes. The run is therefore
        // dialog, no, dialog again, yes, save, which makes two dialogs and two answers.
        return ++answers > 1;
    };
    std::vector<std::string> errors;
    window->showError = [&](const std::string& text) { errors.push_back(text); };
    window->createPreset();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], (std::pair<std::string, std::string>{"mine", "自分"})) << "the same texts again";
    EXPECT_EQ(answers, 2);
    EXPECT_TRUE(errors.empty());
    EXPECT_NE(TestSupport::readFile(path).find("params=0.1,0.2,0.3,0.4"), std::string::npos);
    auto& presets = Effect::EffectService::get().movementParamsManager;
    // The saved preset has to be in the service's map without a restart; the check comes first
    // because at() throws on a missing key.
    ASSERT_TRUE(presets.movementParamsMap.count("mine"));
    EXPECT_EQ(presets.movementParamsMap.at("mine").label, "自分");

    // A name that is no plain file name is refused with the error box, nothing written.
    shown.clear();
    window->askPreset = [&](std::string& name, std::string&, const std::vector<std::string>&) {
        name = "../outside";
        shown.emplace_back(name, "");
        // Confirms the bad name once and cancels if the dialog is opened again.
        return shown.size() < 2;
    };
    window->createPreset();
    EXPECT_EQ(errors, std::vector<std::string>{"プリセットの保存に失敗しました"});
    // Where the name would lead if it were simply joined to the preset folder: one folder up, with
    // the preset extension.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path().parent_path() / "outside.params"));
}

TEST_F(TimeWindow, AFailingSaveShowsTheErrorAndStillReloadsThePresets) {
    bound();
    const auto path = Component::EffectTimeSettingComponent::presetPath("broken");
    std::filesystem::create_directories(path); // a folder where the file should go
    // Gives the name once; if the dialog comes back holding it, the answer is cancel, which ends
    // the retry.
    window->askPreset = [](std::string& name, std::string&, const std::vector<std::string>&) {
        if (name == "broken") return false;
        name = "broken";
        return true;
    };
    // Agrees to overwriting, so that the save is really attempted and fails on the folder, not on
    // the question.
    window->confirm = [](const std::string&) { return true; };
    std::vector<std::string> errors;
    window->showError = [&](const std::string& text) { errors.push_back(text); };
    auto& presets = Effect::EffectService::get().movementParamsManager;
    const int before = presets.registrationCount;
    window->createPreset();
    EXPECT_EQ(errors, std::vector<std::string>{"プリセットの保存に失敗しました"});
    EXPECT_TRUE(std::filesystem::is_directory(path)) << "what stood there is kept";
    // The count grows with every preset registered, so a higher number shows that the presets were
    // loaded again although the save failed.
    EXPECT_GT(presets.registrationCount, before) << "reloaded";
}

} // namespace
