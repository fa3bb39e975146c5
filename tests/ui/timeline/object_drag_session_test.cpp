/*
 * Drives a drag session over objects of a real scene and checks the applied deltas, the resulting
 * frames and the undo history. Each test places objects, fills a DragRecord, and calls begin, some
 * steps and finish in that order. A step returns what was really applied, which may be less than
 * was asked for. The owner ties the scene's history to the undo service, so undoing after finish
 * shows what the session recorded.
 */
#include "ui/timeline/object_drag_session.h"

#include <gtest/gtest.h>

#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "foundation/event_service.h"
#include "model/project.h"
#include "model/undo_service.h"

namespace Component {
namespace {

// The project's root scene current, with the undo service following it.
class Owner : public Edit::SectionOwner {
public:
    // The current history must be that of the scene the session edits; otherwise canUndo and undo
    // in the tests would look at another one.
    Owner(Event::EventService* events, Undo::UndoService* undo) : SectionOwner(events, undo) {
        undo->setSectionOwner(this);
        scene = project.getScene(0);
        undo->setCurrentHistory(&scene->undoHistory);
    }
    std::shared_ptr<Edit::Scene> getCurrentScene() const override { return scene; }
    Edit::Project project;
    std::shared_ptr<Edit::Scene> scene;
};

// A source effect that notes the edit events it receives.
class RecordingSource : public Effect::EffectBase {
public:
    RecordingSource() { role = Effect::EffectRole::Input; }
    // The event is noted as a pair of kind and frame. The detail has to hold an int here, or
    // std::get throws.
    bool editEvent(Effect::EditEvent& event) override {
        events.emplace_back(event.kind, std::get<int>(event.detail));
        return false;
    }
    std::vector<std::pair<int, int>> events;
};

class ObjectDragSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<Edit::Object> place(int layer, int start, int end, bool selected) {
        auto object = owner.scene->addObject(layer, start, end);
        object->selected = selected;
        owner.scene->flushLayers();
        return object;
    }
    Event::EventService events;
    Undo::UndoService undo;
    // Declared last because its constructor already calls into undo; members are built in the
    // order of their declaration and destroyed in reverse.
    Owner owner{&events, &undo};
};

TEST_F(ObjectDragSessionTest, AMoveOfThreeObjectsOverTwentyStepsIsOneUndoStep) {
    std::vector<std::shared_ptr<Edit::Object>> selection = {place(0, 100, 149, true), place(1, 200, 249, true),
                                                            place(2, 300, 349, true)};
    place(3, 0, 2999, false); // full across the visible frames
    int sectionCloses = 0;
    owner.sectionSeams.updateTimeWindow = [&] { ++sectionCloses; };
    ObjectDragSession session(owner);
    DragRecord drag;
    drag.kind = DragKind::move;
    drag.startFrame = drag.currentFrame = 120;
    session.begin(drag, selection);
    for (int step = 0; step < 20; ++step) {
        // The frame argument is a step, not a total: twenty steps of 5 move the start from 100 to
        // 200 and the last end from 349 to 449.
        EXPECT_EQ(session.move(0, 2001, 100, 0, 5), (MoveDelta{0, 5}));
    }
    // The bottom object cannot go onto the full layer 3: the layer change is given up.
    EXPECT_EQ(session.move(0, 2001, 100, 1, 0), (MoveDelta{}));
    session.finish();
    // Twenty-one moves give twenty calls: the refused step, begin and finish add none.
    EXPECT_EQ(sectionCloses, 20);
    EXPECT_EQ(selection[0]->start, 200);
    EXPECT_EQ(selection[2]->end, 449);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(selection[0]->start, 100);
    EXPECT_EQ(selection[1]->start, 200);
    EXPECT_EQ(selection[2]->start, 300);
    EXPECT_EQ(selection[2]->end, 349);
    // One undo empties the history, so the twenty steps were merged and placing the objects
    // recorded nothing.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(ObjectDragSessionTest, EdgeAndMidpointStepsStayWithinTheirLimits) {
    auto left = place(0, 0, 49, false);
    auto object = place(0, 100, 199, true);
    object->midpoints = {50};
    ObjectDragSession session(owner);
    DragRecord drag;
    drag.kind = DragKind::startEdge;
    drag.startFrame = drag.currentFrame = 100;
    session.begin(drag, {object});
    // The left neighbour ends at 49, so the start can go down to 50 and only -50 of the -80 is
    // applied. Midpoints count from the start: 50 after frame 100 becomes 100 after frame 50,
    // which is frame 150 both times.
    EXPECT_EQ(session.resizeStart(-80), -50);
    EXPECT_EQ(object->start, 50);
    EXPECT_EQ(object->midpoints, std::vector<int>{100});
    EXPECT_EQ(session.resizeStart(-1), 0); // the arrow key meets the object on the left
    EXPECT_EQ(session.resizeStart(1), 1);
    session.finish();
    undo.undo();
    EXPECT_EQ(object->start, 100);
    EXPECT_EQ(object->midpoints, std::vector<int>{50});

    drag.kind = DragKind::midpoint;
    drag.side = 2;
    session.begin(drag, {object}, 1);
    // Undo has restored 100 to 199 with the midpoint at 50. Dragging by 10 puts the midpoint at 60
    // and takes the end along to 209.
    EXPECT_EQ(session.dragMidpoint(10), 10);
    EXPECT_EQ(object->midpoints, std::vector<int>{60});
    EXPECT_EQ(object->end, 209);
    session.finish();
    EXPECT_TRUE(undo.canUndo());
}

TEST_F(ObjectDragSessionTest, AnEdgeDragTellsTheSourceWhereTheEdgeWas) {
    auto object = place(0, 70, 99, true);
    auto source = std::make_shared<RecordingSource>();
    object->effects.push_back(source);
    ObjectDragSession session(owner);
    struct Case {
        DragKind kind;
        std::pair<int, int> expected;
    };
    // The expected frame is the edge before the drag, 70 or 99, and not the 75 or 104 it is
    // dragged to.
    const Case cases[] = {{DragKind::startEdge, {Effect::EditEventKind::StartChanged, 70}},
                          {DragKind::endEdge, {Effect::EditEventKind::EndChanged, 99}}};
    for (const auto& c : cases) {
        DragRecord drag;
        drag.kind = c.kind;
        session.begin(drag, {object});
        EXPECT_NE(c.kind == DragKind::startEdge ? session.resizeStart(5) : session.resizeEnd(5), 0);
        session.finish();
        ASSERT_FALSE(source->events.empty());
        EXPECT_EQ(source->events.back(), c.expected);
        // Puts the object back to 70 to 99, which the next case's expected frame depends on.
        undo.undo();
    }
    // A move and a drag of two objects tell nothing.
    auto other = place(1, 0, 9, true);
    // Earlier cases have left events in the list, so the check compares its size instead of
    // expecting it to be empty.
    const size_t before = source->events.size();
    DragRecord drag;
    drag.kind = DragKind::endEdge;
    session.begin(drag, {object, other});
    session.resizeEnd(3);
    session.finish();
    drag.kind = DragKind::move;
    session.begin(drag, {object});
    session.finish();
    EXPECT_EQ(source->events.size(), before);
}

TEST_F(ObjectDragSessionTest, ArrowKeysStepOneFrameWithinTheLimits) {
    auto object = place(0, 70, 99, true);
    // Leaves exactly one free frame, 100, to the right of the object: a first step right is
    // applied and a second one returns 0.
    place(0, 101, 120, false);
    ObjectDragSession session(owner);
    struct Case {
        DragKind kind;
        std::vector<int> keys;
        std::vector<int> applied;
        int start, end;
    };
    // The applied steps of each case add up to 0, for example 1 + 0 - 1, so every case starts from
    // 70 to 99 without an undo between them.
    const Case cases[] = {
        {DragKind::endEdge, {1, 1, -1}, {1, 0, -1}, 70, 99},
        {DragKind::startEdge, {-1, 1}, {-1, 1}, 70, 99},
        {DragKind::move, {1, 1, -1}, {1, 0, -1}, 70, 99},
        {DragKind::pan, {1}, {0}, 70, 99},
    };
    for (const auto& c : cases) {
        DragRecord drag;
        drag.kind = c.kind;
        drag.startFrame = drag.currentFrame = 80;
        session.begin(drag, {object});
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(session.keyStep(c.keys[i], 0, 1001, 100), c.applied[i]) << static_cast<int>(c.kind) << " " << i;
        }
        session.finish();
        EXPECT_EQ(object->start, c.start);
        EXPECT_EQ(object->end, c.end);
    }
}

} // namespace
} // namespace Component
