// The timeline panel without a display: gestures arrive as the mouse service's input records on the
// panel's object area, layer header and time gauge, and what they change is read from the scene.
#include "ui/timeline/edit_component.h"

#include "foundation/event_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/undo_service.h"
#include "tests/media/style_fixture.h"
#include "ui/timeline/edit_layer_header_control.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/timeline/time_gauge_control.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Component {
namespace {

using Window::InputKind;

constexpr unsigned keyControl = 0x11;
// Has to equal LayerHeight in the fixture's style text below; tests use it to turn a row number
// into a y position.
constexpr int lh = 32;

// A layout of fixed size that ignores the panels added to it, so the timeline's geometry can be
// computed without a real window.
class Host : public Window::PanelHost {
public:
    int layoutWidth() const override { return 1000; }
    int layoutHeight() const override { return 600; }
    int separatorSize() const override { return 4; }
    void addPanel(Window::WindowClient&) override {}
    void removePanel(Window::WindowClient&) override {}
};

// Keys held as the test says, and a clock that only moves when told, so that two presses count as
// a double click exactly when a test wants one.
class Platform : public Window::InputPlatform {
public:
    std::int64_t tickCount() override { return now; }
    bool isKeyDown(unsigned key) override { return down.contains(key); }
    // Moved on by send() after every record. A test that wants a double click sets it back itself.
    std::int64_t now = 100000;
    std::set<unsigned> down;
};

// Fixture that drives the timeline panel through the mouse service. SetUp prepares the service,
// the edit model and the key holder but no panel; a test first fills the scene, then calls
// build(), and sends its records after that. Ctrl and Shift are simulated by putting their codes
// into platform.down.
class EditComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The acquire here is matched by the release in TearDown, so every test starts with a
        // mouse service free of the previous test's hover or capture.
        Window::WindowMouseService::acquire().setPlatform(&platform);
        edit = std::make_unique<Edit::EditService>(&events, &undo);
        scene = edit->getCurrentScene();
        // The key holder as the program wires it: the mouse service keeps who waits for Ctrl.
        auto& keys = edit->seams.keyHolder;
        // Reads the same set of keys as the platform, so the edit service and the mouse service
        // cannot disagree about Ctrl.
        keys.isCtrlDown = [this] { return platform.down.contains(keyControl); };
        keys.hasHolder = [] { return Window::WindowMouseService::get().heldKeyObject() != nullptr; };
        keys.holderKeyCode = [] { return static_cast<int>(Window::WindowMouseService::get().heldKey()); };
        keys.setHolder = [](Window::WindowMouse* control, int code) {
            // A null control holds no key and is skipped, since holdKey takes a reference.
            if (control) Window::WindowMouseService::get().holdKey(*control, static_cast<unsigned>(code));
        };
    }
    void TearDown() override {
        // The panel goes before the edit service it was built on, and both before the mouse
        // service loses its platform and is released.
        component.reset();
        edit.reset();
        Window::WindowMouseService::get().setPlatform(nullptr);
        Window::WindowMouseService::release();
    }
    // The panel over the whole layout.
    void build() {
        component = std::make_unique<EditComponent>(host, *edit);
        // The edges are shares of the layout, so 0 to 1 covers the whole 1000 × 600;
        // updatePosition turns them into pixels.
        component->left = 0;
        component->top = 0;
        component->right = 1;
        component->bottom = 1;
        component->updatePosition(true);
    }
    std::shared_ptr<Edit::Object> place(int layer, int start, int end) {
        auto object = scene->addObject(layer, start, end);
        // Adding an object is completed by flushing the layers, so the tests see it on its layer
        // before any panel exists.
        scene->flushLayers();
        return object;
    }
    // A record at (x, y) of a control's own pixels.
    void send(Window::WindowControl& control, InputKind kind, int x, int y, int delta = 0, unsigned key = 0) {
        Window::InputMessage message;
        message.kind = kind;
        // The service expects window positions, while tests think in a control's own pixels, so
        // the control's origin is added here.
        message.x = control.controlRect.x + x;
        message.y = control.controlRect.y + y;
        message.wheelDelta = delta;
        message.key = key;
        Window::WindowMouseService::get().dispatchMessage(message);
        platform.now += 1000; // no two presses make a double click unless a test says so
    }
    EditLayerObjectControl& area() { return component->objectArea(); }
    EditLayerHeaderControl& header() { return component->layerHeader(); }
    // Press, moves in steps and release with the left button.
    void drag(Window::WindowControl& control, int x, int y, int dx, int dy, int steps) {
        // The move before the press lets the control find what is under the pointer; the press
        // then acts on that.
        send(control, InputKind::MouseMove, x, y);
        send(control, InputKind::LeftDown, x, y);
        // The last step lands exactly on the target, since dx * steps / steps is dx. With dx = 50
        // and 10 steps the pointer advances 5 pixels at a time.
        for (int i = 1; i <= steps; ++i) send(control, InputKind::MouseMove, x + dx * i / steps, y + dy * i / steps);
        send(control, InputKind::LeftUp, x + dx, y + dy);
    }

    // Fixes the three sizes the tests compute with: rows 32 high, a header 80 wide and a gauge 40
    // high.
    MediaTest::StyleScope style{"[Layout]\r\nLayerHeight=32\r\nLayerHeaderWidth=80\r\nTimeGaugeHeight=40\r\n"};
    Platform platform;
    Host host;
    Event::EventService events;
    Undo::UndoService undo;
    // Declared after the events and the undo service because it keeps working with them and must
    // not outlive them.
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::unique_ptr<EditComponent> component;
};

TEST_F(EditComponentTest, TheChildrenFollowTheTableAndAStoredZoomThatIsNoLevelOpensAtOnePixelPerFrame) {
    // Set before build(), as a stored project would bring it; opening the panel replaces a zoom
    // that is not one of its levels with 10000.
    scene->zoom = 12345;
    build();
    EXPECT_EQ(scene->zoom.get(), 10000);
    const auto& panel = component->clientRect;
    const auto& objects = area().controlRect;
    EXPECT_EQ(objects.x, panel.x + 80);
    EXPECT_EQ(objects.y, panel.y + 40);
    EXPECT_EQ(header().controlRect.x, panel.x);
    EXPECT_EQ(header().controlRect.width, 80);
    EXPECT_EQ(component->timeGauge().controlRect.y, panel.y);
    EXPECT_EQ(component->timeGauge().controlRect.height, 40);
    EXPECT_EQ(component->layerHeight(), lh);
    // At one pixel per frame the width in pixels is the number of whole frames, and one more is
    // counted for the edge.
    EXPECT_EQ(scene->visibleFrameCount, objects.width + 1);
}

TEST_F(EditComponentTest, AMouseDragMovesTheObjectAsOneUndoStepAndLeavesNoSelection) {
    auto object = place(0, 100, 199);
    // Keeps the scene's last frame at 2999 while the other object moves, so the drag does not
    // change the scene's length.
    place(1, 0, 2999);
    build();
    // At one pixel per frame 50 pixels are 50 frames: 100 to 199 becomes 150 to 249.
    drag(area(), 150, 10, 50, 0, 10);
    EXPECT_EQ(object->start, 150);
    EXPECT_EQ(object->end, 249);
    EXPECT_TRUE(scene->selection.objects.empty());
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(object->start, 100);
    // Ten moves were sent, yet nothing is left to undo after one step, so the moves of a gesture
    // must be joined into one.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditComponentTest, AnObjectDraggedOneRowDownLandsBesideTheObjectInTheWay) {
    auto object = place(0, 100, 199);
    place(1, 120, 219);
    build();
    // Frames 100 to 199 would overlap 120 to 219 on the row below. The object keeps its 100 frames
    // and ends just before the other at 119, a shift of 80 frames; the place behind it, from 220,
    // would be 120 away.
    drag(area(), 150, 10, 0, lh, 4);
    EXPECT_EQ(object->layer, 1);
    EXPECT_EQ(object->start, 20);
    EXPECT_EQ(object->end, 119);
}

TEST_F(EditComponentTest, EdgeDragsStretchWithArrowKeysAddingOneFrame) {
    auto object = place(0, 100, 199);
    build();
    // x 198 is 2 pixels inside the end edge.
    send(area(), InputKind::MouseMove, 198, 10);
    EXPECT_EQ(area().hoverPart.part, ObjectPart::endEdge);
    EXPECT_EQ(Window::WindowMouseService::get().currentCursor, &Window::MouseCursor::sizeWestEast);
    send(area(), InputKind::LeftDown, 198, 10);
    send(area(), InputKind::MouseMove, 218, 10);
    send(area(), InputKind::MouseMove, 228, 10);
    // The end follows the whole offset from the press: 228 - 198 = 30 pixels, so 199 + 30 = 229.
    EXPECT_EQ(object->end, 229);
    // A key pressed while the button is still down moves the same edge by one frame and belongs to
    // the same gesture.
    send(area(), InputKind::KeyDown, 228, 10, 0, 0x27);
    EXPECT_EQ(object->end, 230);
    send(area(), InputKind::LeftUp, 228, 10);
    EXPECT_EQ(object->start, 100);
    undo.undo();
    // One undo takes back both the 30 frames from the mouse and the one from the key.
    EXPECT_EQ(object->end, 199);
}

TEST_F(EditComponentTest, OnALockedLayerOnlyTheBodyIsHitAndAPressSelectsNothing) {
    auto object = place(0, 100, 199);
    scene->layerEntryAt(0).layer->lock = true;
    build();
    // The same spot that counts as the end edge on an unlocked layer, so the difference comes from
    // the lock alone.
    send(area(), InputKind::MouseMove, 198, 10);
    EXPECT_EQ(area().hover, object);
    EXPECT_EQ(area().hoverPart.part, ObjectPart::body);
    EXPECT_NE(Window::WindowMouseService::get().currentCursor, &Window::MouseCursor::sizeWestEast);
    drag(area(), 150, 10, 50, 0, 5);
    // A locked layer still reports what is under the pointer, but the drag moves nothing and
    // leaves no undo step.
    EXPECT_EQ(object->start, 100);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditComponentTest, PanWheelAndZoomMoveTheViewAndRecordNoUndo) {
    // A scene long enough that none of the view positions below runs into its end.
    place(0, 0, 20000);
    scene->firstVisibleFrame = 500;
    build();
    ASSERT_EQ(scene->firstVisibleFrame, 500);
    // A right drag of 100 pixels to the right at one pixel per frame shows 100 earlier frames.
    send(area(), InputKind::MouseMove, 200, 10);
    send(area(), InputKind::RightDown, 200, 10);
    send(area(), InputKind::MouseMove, 250, 10);
    send(area(), InputKind::MouseMove, 300, 10);
    send(area(), InputKind::RightUp, 300, 10);
    EXPECT_EQ(scene->firstVisibleFrame, 400);

    struct Case {
        int zoom;
        int delta;
        int moved;
    };
    // One notch of the wheel, 120, scrolls 100 pixels at any zoom, so the frames it covers depend
    // on the zoom: 5000 is half a pixel per frame and gives 200 frames, 10000 gives 100, and
    // 100000, ten pixels per frame, gives 10. A negative delta goes to later frames.
    const Case cases[] = {{5000, -120, 200}, {10000, -120, 100}, {10000, 120, -100}, {100000, -120, 10}};
    for (const Case& c : cases) {
        component->setFrameZoom(c.zoom, scene->cursorFrame);
        // Puts the view back to frame 1000 after the zoom has been set, so every case starts from
        // the same place.
        component->setViewPosition(0, 1000, scene->cursorFrame);
        ASSERT_EQ(scene->firstVisibleFrame, 1000) << c.zoom;
        send(area(), InputKind::Wheel, 100, 10, c.delta);
        EXPECT_EQ(scene->firstVisibleFrame, 1000 + c.moved) << c.zoom << " " << c.delta;
    }

    // With Ctrl the wheel zooms one level, keeping the frame under the pointer in place.
    component->setFrameZoom(10000, scene->cursorFrame);
    component->setViewPosition(0, 1000, scene->cursorFrame);
    platform.down.insert(keyControl);
    send(area(), InputKind::Wheel, 100, 10, 120);
    platform.down.clear();
    EXPECT_EQ(scene->zoom.get(), 15000);
    // Pixel 100 showed frame 1100 before. At 1.5 pixels per frame it is about 67 frames from the
    // left edge, so the view has to start near 1033; the tolerance of one frame allows for
    // rounding.
    EXPECT_NEAR(static_cast<double>(component->view().frameAtPixel(100)), 1100.0, 1.0);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditComponentTest, ScrubbingMovesTheCursorAndTheGaugeHandsItsPressesToTheObjectArea) {
    place(1, 0, 999); // row 0 stays empty: a press there is no object's
    build();
    // Pressing on the empty row starts a scrub, and the cursor ends at the pointer's last frame:
    // 40 + 60 = 100.
    drag(area(), 40, 10, 60, 0, 3);
    EXPECT_EQ(scene->cursorFrame, 100);
    send(component->timeGauge(), InputKind::MouseMove, 20, 10);
    send(component->timeGauge(), InputKind::LeftDown, 20, 10);
    send(component->timeGauge(), InputKind::LeftUp, 20, 10);
    EXPECT_EQ(scene->cursorFrame, 20);
    // A double click in the gauge clears a selected range.
    component->setFrameRange(10, 30);
    ASSERT_EQ(scene->frameRangeStart, 10);
    // Remembered before the first press, because send() moves the clock on by a second with each
    // record and would otherwise push the second press out of the double-click time.
    const auto first = platform.now;
    send(component->timeGauge(), InputKind::LeftDown, 20, 10);
    send(component->timeGauge(), InputKind::LeftUp, 20, 10);
    platform.now = first + 10; // the second press comes 10 ms after the first
    send(component->timeGauge(), InputKind::LeftDown, 20, 10);
    send(component->timeGauge(), InputKind::LeftUp, 20, 10);
    EXPECT_EQ(scene->frameRangeStart, -1);
    EXPECT_EQ(scene->frameRangeEnd, -1);
    EXPECT_FALSE(undo.canUndo());
}

// The gauge's presses become the object area's: a drag along the gauge scrubs, and after the
// release the area follows the pointer again, so the next press on an object takes the object.
TEST_F(EditComponentTest, AfterAScrubOnTheGaugeThePressOnAnObjectFocusesIt) {
    auto object = place(0, 100, 199);
    build();
    drag(component->timeGauge(), 20, 10, 40, 0, 4);
    EXPECT_EQ(scene->cursorFrame, 60);
    // The drag has to be finished in the area as well, although the release arrived at the gauge;
    // a kind left over would turn the next press into a continued scrub.
    EXPECT_EQ(area().dragKind(), DragKind::none);
    // Brings the area's hover up to date before the press, since the pointer was last over the
    // gauge.
    send(area(), InputKind::MouseMove, 150, 10);
    send(area(), InputKind::LeftDown, 150, 10);
    send(area(), InputKind::LeftUp, 150, 10);
    EXPECT_EQ(scene->focusObject, object);
    EXPECT_EQ(scene->cursorFrame, 60) << "a press on an object is no scrub";
    // A right click on the gauge leaves the area as free.
    auto other = place(0, 300, 399);
    send(component->timeGauge(), InputKind::RightDown, 20, 10);
    send(component->timeGauge(), InputKind::RightUp, 20, 10);
    EXPECT_EQ(area().dragKind(), DragKind::none);
    send(area(), InputKind::MouseMove, 350, 10);
    send(area(), InputKind::LeftDown, 350, 10);
    send(area(), InputKind::LeftUp, 350, 10);
    EXPECT_EQ(scene->focusObject, other);
    EXPECT_EQ(scene->cursorFrame, 60);
}

TEST_F(EditComponentTest, ARubberBandWithCtrlSelectsTheObjectsItTouches) {
    auto a = place(0, 30, 69); // beyond the 8 pixels around the press
    auto b = place(1, 60, 99);
    auto c = place(2, 300, 399);
    build();
    platform.down.insert(keyControl);
    // The band runs from (5, 5) to (105, 47), so it covers frames 5 to 105 and reaches from row 0
    // into row 1, which spans pixels 32 to 63. The first two objects are touched; the third is
    // both too low and too far right.
    drag(area(), 5, 5, 100, lh + 10, 4);
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(b->selected);
    EXPECT_FALSE(c->selected);
    platform.down.clear();
    // Selecting is no edit and must not fill the undo list.
    EXPECT_FALSE(undo.canUndo());
}

// A redo that shortens the scene pulls the cursor back to its new end; Shift is down for the redo
// key, and yet no frame range appears: only the user's cursor moves extend one.
TEST_F(EditComponentTest, ACursorPulledBackByARedoWithShiftDownSelectsNoFrameRange) {
    place(0, 0, 99);
    const auto later = place(1, 200, 299);
    build();
    // The command is given no object of its own, so the focus decides what is deleted.
    scene->focusObject = later;
    Edit::EditCommand(*edit).deleteObject();
    ASSERT_EQ(scene->getLastFrame(), 99);
    undo.undo();
    ASSERT_EQ(scene->getLastFrame(), 299);
    // Frame 250 exists only while the later object is there; the redo shortens the scene to frame
    // 99 and so forces the cursor back.
    edit->setCurrentFrame(250);
    platform.down.insert(Control::Key::shift);
    undo.redo();
    platform.down.clear();
    EXPECT_EQ(scene->cursorFrame, 99);
    EXPECT_EQ(scene->frameRangeStart, -1);
    EXPECT_EQ(scene->frameRangeEnd, -1);
}

TEST_F(EditComponentTest, AHeaderClickHidesTheLayerAndAnotherShowsItEachOneUndoStep) {
    place(0, 0, 99);
    build();
    // A plain click on a header: move, press and release in the same place, so it cannot be taken
    // for a drag of the layer.
    const auto click = [&](int y) {
        send(header(), InputKind::MouseMove, 20, y);
        send(header(), InputKind::LeftDown, 20, y);
        send(header(), InputKind::LeftUp, 20, y);
    };
    click(10);
    EXPECT_TRUE(scene->getLayerEntry(0).layer->hide);
    click(10);
    EXPECT_FALSE(scene->getLayerEntry(0).layer->hide);
    undo.undo();
    EXPECT_TRUE(scene->getLayerEntry(0).layer->hide);
    undo.undo();
    EXPECT_FALSE(scene->getLayerEntry(0).layer->hide);
    // Two clicks made two steps, and after two undos the list is empty, so neither click recorded
    // anything more.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditComponentTest, ACtrlClickOnAHeaderSelectsTheLayersObjectsButNotOnALockedLayer) {
    auto a = place(0, 0, 99);
    auto b = place(0, 200, 299);
    auto locked = place(1, 0, 99);
    scene->layerEntryAt(1).layer->lock = true;
    build();
    platform.down.insert(keyControl);
    // One click on row 0 and one on row 1, whose layer is locked.
    for (const int y : {10, lh + 10}) {
        send(header(), InputKind::MouseMove, 20, y);
        send(header(), InputKind::LeftDown, 20, y);
        send(header(), InputKind::LeftUp, 20, y);
    }
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(b->selected);
    EXPECT_FALSE(locked->selected);
    // With Ctrl the click selects instead of switching the layer's visibility, as a plain click
    // would.
    EXPECT_FALSE(scene->getLayerEntry(0).layer->hide);
    platform.down.clear();
}

TEST_F(EditComponentTest, DraggingAHeaderMovesTheLayerInOneUndoStep) {
    std::vector<std::shared_ptr<Edit::Object>> objects;
    for (int layer = 0; layer < 6; ++layer) objects.push_back(place(layer, 0, 99));
    build();
    // From row 2 to row 4. The dragged layer takes place 4, and the two it passes each move up by
    // one: 3 to 2 and 4 to 3.
    drag(header(), 20, 2 * lh + 10, 0, 2 * lh, 4);
    EXPECT_EQ(objects[2]->layer, 4);
    EXPECT_EQ(objects[3]->layer, 2);
    EXPECT_EQ(objects[4]->layer, 3);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    for (int layer = 0; layer < 6; ++layer) EXPECT_EQ(objects[layer]->layer, layer) << layer;
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditComponentTest, LayerCommandsInsertDeleteAndShowOrHideTheOthers) {
    std::vector<std::shared_ptr<Edit::Object>> objects;
    for (int layer = 0; layer < 6; ++layer) objects.push_back(place(layer, 0, 99));
    build();
    // Inserting at 0 pushes all six layers down by one, so each object's layer is its old number
    // plus one.
    header().insertLayer(0);
    for (int layer = 0; layer < 6; ++layer) EXPECT_EQ(objects[layer]->layer, layer + 1);
    undo.undo();
    for (int layer = 0; layer < 6; ++layer) EXPECT_EQ(objects[layer]->layer, layer);

    header().deleteLayer(2);
    // An object whose layer was deleted has the layer -1. It stays alive through the test's own
    // pointer, and undo puts the same object back.
    EXPECT_EQ(objects[2]->layer, -1);
    EXPECT_EQ(objects[3]->layer, 2);
    undo.undo();
    // The restored objects show their layer numbers only after the layers have been flushed.
    scene->flushLayers();
    EXPECT_EQ(objects[2]->layer, 2);
    EXPECT_EQ(objects[3]->layer, 3);

    header().showOrHideOthers(3);
    for (int layer = 0; layer < 6; ++layer) EXPECT_EQ(scene->getLayerEntry(layer).layer->hide, layer != 3) << layer;
    // The second call on the same layer finds the others hidden and shows them again, so the
    // command is a toggle.
    header().showOrHideOthers(3);
    for (int layer = 0; layer < 6; ++layer) EXPECT_FALSE(scene->getLayerEntry(layer).layer->hide) << layer;
}

TEST_F(EditComponentTest, TheSceneMenuOffersTheSceneCommandsAndNeverDeletesTheRootScene) {
    struct Case {
        int scene;
        bool deletable;
    };
    // The scene dialog answers OK with what it proposes.
    edit->seams.sceneDialog = [](const std::string&, Edit::SceneValues&) { return true; };
    ASSERT_TRUE(edit->createSceneFromCurrent());
    // Back to the root scene, so that the menu built below belongs to scene 0 and not to the one
    // just created.
    scene = edit->project.findScene(0);
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        std::vector<Edit::ContextMenuEntry> entries;
        edit->buildSceneMenu(*edit->project.findScene(c.scene), entries);
        ASSERT_EQ(entries.size(), 5u);
        // The empty label in the middle is the separator; it counts as an entry, so the positions
        // after it include it.
        const std::vector<std::string> labels = {"シーンを新規作成", "シーンを削除", "", "シーン名を変更",
                                                 "シーンの設定"};
        for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(entries[i].label, labels[i]) << i;
        EXPECT_EQ(entries[1].enabled, c.deletable) << c.scene;
        EXPECT_TRUE(entries[0].enabled);
    }
    std::vector<Edit::ContextMenuEntry> entries;
    edit->buildSceneMenu(*scene, entries);
    const std::size_t before = edit->project.getSceneList().size();
    entries[0].action();
    // Running the entry's action is enough to create the scene, as the dialog hook answers yes
    // without changing the proposal.
    EXPECT_EQ(edit->project.getSceneList().size(), before + 1);
}

TEST_F(EditComponentTest, TheEditServiceAsksTheViewThroughTheScene) {
    place(0, 0, 999);
    build();
    component->setFrameRange(30, -1);
    EXPECT_EQ(scene->frameRangeStart, 30);
    // A range given only a start is completed with the scene's last frame, 999.
    EXPECT_EQ(scene->frameRangeEnd, 999);
    std::vector<std::pair<int, int>> ranges;
    events.rangeListeners.add([&](int s, int e) { ranges.emplace_back(s, e); });
    component->setFrameRange(-1, 5);
    // A range given only an end starts at 0. The listener hears the completed values, not the -1
    // that was passed, and hears them once.
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 5}}));
    // The panel's listeners follow it: once it is gone, the lists reach nothing of it.
    component.reset();
    // Nothing is asserted after this point: the calls only have to return, which they can do if
    // the panel took its listeners off the lists when it was destroyed.
    events.frameListeners.raise(10);
    events.objectListeners.raise(nullptr);
    events.sceneListeners.raise(0);
}

} // namespace
} // namespace Component
