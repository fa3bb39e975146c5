/*
 * Checks how timeline objects are cut, joined, resized, pasted and selected, and what happens to
 * their effect values meanwhile. An object covers the frames from start to end inclusive, and its
 * midpoints are offsets from start that divide it into sections. The first tests use bare objects
 * without effects and look at frames alone. Those on the effect fixture add real effects, where a
 * moving value holds one entry per point: start, midpoints, end. Pastes run through an owner with
 * an undo service, and the selection tests work on a scene of their own.
 */
#include "model/group.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/object_copy_list.h"
#include "model/scene.h"
#include "model/selection.h"

#include "tests/model/effect_service_fixture.h"
#include "tests/model/section_fixture.h"

#include "effect/effect_context.h"
#include "effect/effect_environment.h"
#include "foundation/string_util.h"
#include "tests/test_support.h"

#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using ModelTest::EffectServiceFixture;

// The midpoints are offsets from start, not frames: an object from 10 to 20 with the midpoint 1
// has its second section begin at frame 11. The object has no effects and is in no scene.
std::shared_ptr<Edit::Object> plainObject(int start, int end, std::vector<int> midpoints = {}) {
    auto object = std::make_shared<Edit::Object>(nullptr);
    object->start = start;
    object->end = end;
    object->midpoints = std::move(midpoints);
    return object;
}

// With the midpoint 30, frames 0 to 29 are section 0 and 30 to 59 section 1. A frame that already
// holds a point cannot be split: 0 is the start, 30 the midpoint, and 59 the end point, which sits
// on the last frame itself. Frame 29 holds none, so it can.
TEST(ObjectSections, SectionIndexAndSplitPoints) {
    auto object = plainObject(0, 59, {30});
    struct Case {
        int frame;
        int section;
        bool splittable;
    };
    const Case cases[] = {{0, 0, false}, {1, 0, true},  {29, 0, true}, {30, 1, false},
                          {31, 1, true}, {58, 1, true}, {59, 1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Edit::findSectionIndex(*object, c.frame), c.section) << c.frame;
        EXPECT_EQ(object->canSplitSectionAt(c.frame), c.splittable) << c.frame;
    }
}

// A midpoint needs a frame strictly between the two points of its section. Frames 0 to 1 have
// none, so the insertion does nothing; frames 0 to 2 have just frame 1, and any of the asked
// frames, even 7 behind the end, is moved onto it.
TEST(ObjectSections, MidpointsNeedRoomInASection) {
    auto tight = plainObject(0, 1);
    EXPECT_FALSE(tight->canAddSection(0));
    tight->insertMidpoint(0);
    EXPECT_TRUE(tight->midpoints.empty());

    for (int asked : {0, 1, 2, 7}) {
        auto small = plainObject(0, 2);
        small->insertMidpoint(asked);
        EXPECT_EQ(small->midpoints, std::vector<int>{1}) << asked;
    }

    // A section without room passes the point on to the next one that has it.
    auto object = plainObject(10, 20, {1});
    // Frame 10 lies in the section from offset 0 to 1, which is full. The next section runs from
    // offset 1 to 10, and its first free offset is 2.
    object->insertMidpoint(10);
    EXPECT_EQ(object->midpoints, (std::vector<int>{1, 2}));
}

// The cut frame becomes the first frame of the right part and the left part ends one before it. A
// midpoint on the cut turns into the right part's start and vanishes from both lists; one behind
// it is rebased, so a cut at 39 leaves the midpoint 40 as offset 40 - 39 = 1. A cut at 59 gives a
// right part of a single frame.
TEST(ObjectSections, SplitAtFrames) {
    struct Case {
        int frame;
        bool split;
        int leftEnd;
        std::vector<int> leftMidpoints;
        int rightStart;
        std::vector<int> rightMidpoints;
    };
    const Case cases[] = {
        {40, true, 39, {20}, 40, {}},     {39, true, 38, {20}, 39, {1}}, {0, false, 0, {}, 0, {}}, // at the start
        {60, false, 0, {}, 0, {}}, // behind the end
        {59, true, 58, {20, 40}, 59, {}},
    };
    for (const auto& c : cases) {
        Edit::Scene scene(0, 0);
        auto object = plainObject(0, 59, {20, 40});
        object->layer = 2;
        auto left = plainObject(0, 0);
        auto right = plainObject(0, 0);
        ASSERT_EQ(object->splitAt(c.frame, *left, *right, scene), c.split) << c.frame;
        if (!c.split) {
            // A refused split leaves the outputs as they were passed in; here left still ends at
            // 0.
            EXPECT_EQ(left->end, 0);
            continue;
        }
        EXPECT_EQ(left->start, 0);
        EXPECT_EQ(left->end, c.leftEnd) << c.frame;
        EXPECT_EQ(left->midpoints, c.leftMidpoints) << c.frame;
        EXPECT_EQ(right->start, c.rightStart) << c.frame;
        EXPECT_EQ(right->end, 59);
        EXPECT_EQ(right->midpoints, c.rightMidpoints) << c.frame;
        EXPECT_EQ(left->layer, 2);
        EXPECT_EQ(right->layer, 2);
    }
}

// The argument is the object that grows: it takes over the end of the one that joins it, and the
// seam becomes a midpoint at offset 30. Both must lie on one layer, with no frame between them.
TEST(ObjectSections, JoinOnlyNeighbours) {
    auto first = plainObject(0, 29);
    auto second = plainObject(30, 59);
    first->layer = second->layer = 1;
    ASSERT_TRUE(second->joinTo(*first));
    EXPECT_EQ(first->end, 59);
    EXPECT_EQ(first->midpoints, std::vector<int>{30});

    auto apart = plainObject(0, 29);
    auto later = plainObject(31, 59);
    apart->layer = later->layer = 1;
    EXPECT_FALSE(later->joinTo(*apart));
    // After a refusal the target is unchanged, so it can serve again below, where the frames do
    // adjoin and only the layer differs.
    EXPECT_EQ(apart->end, 29);

    auto other = plainObject(30, 59);
    other->layer = 2;
    EXPECT_FALSE(other->joinTo(*apart));
}

// Lengths count frames, so a start of 10 and a length of 20 end at 29. Midpoints scale with the
// last offset rather than the frame count: from 100 to 50 frames, 10 becomes 10 * 49 / 99 = 4.9,
// cut to 4, and 50 becomes 24. When scaling would push points together, each keeps at least one
// frame of distance, so three midpoints force the end to 4 although only two frames were asked
// for.
TEST(ObjectLengths, ChangeObjectLengthScalesMidpoints) {
    struct Case {
        int start, end;
        std::vector<int> midpoints;
        int length;
        int newEnd;
        std::vector<int> newMidpoints;
    };
    const Case cases[] = {
        {0, 99, {10, 50}, 50, 49, {4, 24}},
        {0, 99, {}, 1, 1, {}}, // two frames at least
        {10, 19, {}, 20, 29, {}},
        {0, 9, {1, 2, 3}, 2, 4, {1, 2, 3}}, // offsets stay apart, with room behind the last
        {0, 9, {5}, 10, 9, {5}}, // unchanged
    };
    for (const auto& c : cases) {
        Edit::Scene scene(0, 0);
        auto object = scene.addObject(0, c.start, c.end);
        object->midpoints = c.midpoints;
        scene.flushLayers();
        scene.changeObjectLength(*object, c.length);
        EXPECT_EQ(object->end, c.newEnd) << c.length;
        EXPECT_EQ(object->midpoints, c.newMidpoints) << c.length;
    }
}

// The free room around the object is frames 10 to 39, between neighbours ending at 9 and starting
// at 40. Growth beyond that is cut off at the neighbour instead of being refused.
TEST(ObjectLengths, NeighboursLimitGrowth) {
    Edit::Scene scene(0, 0);
    auto before = scene.addObject(0, 0, 9);
    auto object = scene.addObject(0, 20, 29);
    auto after = scene.addObject(0, 40, 49);
    scene.flushLayers();

    scene.changeObjectLength(*object, 100);
    EXPECT_EQ(object->end, 39);

    // Put back by hand, so that the next call has to grow the object again.
    object->end = 29;
    scene.resizeObject(*object, 100, false);
    EXPECT_EQ(object->end, 39);
    // The last argument chooses the side that moves: true keeps the end and moves the start, here
    // down to 10, right behind the neighbour.
    scene.resizeObject(*object, 100, true);
    EXPECT_EQ(object->start, 10);
    EXPECT_EQ(object->end, 39);
    // The end 39 stays, so five frames start at 39 - 5 + 1 = 35. The next call keeps that start
    // and gives 35 to 36.
    scene.resizeObject(*object, 5, true); // shrinking keeps the end
    EXPECT_EQ(object->start, 35);
    scene.resizeObject(*object, 2, false);
    EXPECT_EQ(object->end, 36);

    // An object with a midpoint is left alone by this method: the end stays at 36 although frame
    // 37 is free.
    object->midpoints = {1};
    scene.resizeObject(*object, 3, false);
    EXPECT_EQ(object->end, 36);

    // One section grows, the later points and the end move, the next object stops it.
    auto sections = scene.addObject(1, 0, 29);
    sections->midpoints = {10, 20};
    scene.addObject(1, 35, 40);
    scene.flushLayers();
    // Section 1 runs from 10 to 20. Giving it 13 frames moves the point 20 to 23 and the end from
    // 29 to 32.
    scene.changeSectionLength(*sections, 1, 13);
    EXPECT_EQ(sections->midpoints, (std::vector<int>{10, 23}));
    EXPECT_EQ(sections->end, 32);
    // The next object starts at 35, so the end can gain only two frames, 32 to 34. Section 0 grows
    // by those two and the points behind it shift alike: 10 to 12 and 23 to 25.
    scene.changeSectionLength(*sections, 0, 100);
    EXPECT_EQ(sections->end, 34);
    EXPECT_EQ(sections->midpoints, (std::vector<int>{12, 25}));
    (void)before;
    (void)after;
}

class ObjectValues : public EffectServiceFixture {
protected:
    // An image object on layer 0 whose output's X moves in a straight line through the values.
    std::shared_ptr<Edit::Object> movingObject(Edit::Scene& scene, int start, int end, std::vector<int> midpoints,
                                               const std::vector<double>& xValues) {
        // The values must be one more than the sections, that is midpoints plus two, for each
        // point to get its own.
        auto object = scene.addObject(0, start, end);
        object->midpoints = std::move(midpoints);
        object->setEffectByDefine(registry->findEffect("画像ファイル"));
        auto& x = output(*object).x;
        x.useMovement(service->findMovement("直線移動").movement.get());
        x.resizeValues(static_cast<int>(xValues.size()));
        for (std::size_t i = 0; i < xValues.size(); ++i) x.setPointValue(xValues[i], static_cast<int>(i));
        return object;
    }
    // The image definition brings the source as effect 0 and the output as effect 1. The cast is
    // unchecked, so this fits only objects made from that definition.
    static ModelTest::PictureOutput& output(Edit::Object& object) {
        return static_cast<ModelTest::PictureOutput&>(*object.effects.at(1));
    }
    static std::vector<double> xValues(Edit::Object& object) {
        std::vector<double> values;
        const auto& x = output(object).x;
        for (std::size_t i = 0; i < x.values.size(); ++i) values.push_back(x.getPointValue(static_cast<int>(i)));
        return values;
    }
};

// The points lie at frames 0, 20, 40 and 59. The left part now ends at frame 39, where the line
// from 200 to 400 has covered 19 of 20 frames: 200 + 200 * 19 / 20 = 390. The right part starts on
// the old point and takes its 400 unchanged.
TEST_F(ObjectValues, SplitKeepsTheValuesAtTheCut) {
    Edit::Scene scene(0, 0);
    auto object = movingObject(scene, 0, 59, {20, 40}, {0, 200, 400, 590});
    auto left = std::make_shared<Edit::Object>();
    auto right = std::make_shared<Edit::Object>();
    ASSERT_TRUE(object->splitAt(40, *left, *right, scene));
    EXPECT_EQ(xValues(*left), (std::vector<double>{0, 200, 390}));
    EXPECT_EQ(xValues(*right), (std::vector<double>{400, 590}));
    EXPECT_EQ(xValues(*object), (std::vector<double>{0, 200, 400, 590})); // the original is untouched
}

TEST_F(ObjectValues, MidpointsCarryValues) {
    Edit::Scene scene(0, 0);
    auto object = movingObject(scene, 0, 10, {}, {0, 100});
    // Taken before the insertion, while frame 5 still lies halfway on the line from 0 to 100; the
    // new point then gets 50 and the movement looks the same.
    auto values = object->getNumberValuesAtFrame(scene, *object, 5, true);
    object->insertMidpoint(5, &values);
    EXPECT_EQ(object->midpoints, std::vector<int>{5});
    EXPECT_EQ(xValues(*object), (std::vector<double>{0, 50, 100}));
    object->insertMidpoint(8); // a new point without a map takes the default
    EXPECT_EQ(xValues(*object), (std::vector<double>{0, 50, 0, 100}));
    // Points are numbered from the start, which is 0, so 1 is the first midpoint: frame 5 goes,
    // together with its value 50.
    object->removeMidpoint(1);
    EXPECT_EQ(object->midpoints, std::vector<int>{8});
    EXPECT_EQ(xValues(*object), (std::vector<double>{0, 0, 100}));
    // Only one midpoint is left, so 2 would be the end point, which is not removable.
    object->removeMidpoint(2); // no such midpoint
    EXPECT_EQ(xValues(*object).size(), 3u);

    // Items of a fixed point count keep their values.
    EXPECT_EQ(output(*object).zoom.values.size(), 1u);
}

// The seam keeps the end value of the first object, 290, and not the 300 the second starts with.
// The second object's own midpoint and its 400 are dropped, so the result has three points: 0, 30
// and 59.
TEST_F(ObjectValues, JoinTakesTheEndValuesOfBoth) {
    Edit::Scene scene(0, 0);
    auto first = movingObject(scene, 0, 29, {}, {0, 290});
    auto second = movingObject(scene, 30, 59, {10}, {300, 400, 590});
    ASSERT_TRUE(second->joinTo(*first));
    EXPECT_EQ(first->midpoints, std::vector<int>{30});
    EXPECT_EQ(xValues(*first), (std::vector<double>{0, 290, 590}));
}

// Default settings saved from an object of three points, for the blur filter and the output.
class SavedDefaults : public EffectServiceFixture {
protected:
    void SetUp() override {
        data.write("Default/ぼかし.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n範囲=1,2,3,直線移動,0\r\n");
        data.write("Default/標準描画.effect", "[Effect.0]\r\neffect.name=標準描画\r\nX=10,20,30,直線移動,0\r\n");
    }

    // Gives the stored values, without conversion. The index depends on the object: the blur is
    // effect 0 when it stands alone and effect 2 behind an image source and its output.
    static const Effect::EffectItemNumber::ValueList& range(const Edit::Object& object, std::size_t effect) {
        return static_cast<const ModelTest::BlurFilter&>(*object.effects.at(effect)).range.values;
    }

    TestSupport::DataFolder data;
    TestSupport::TempDir folder;
};

TEST_F(SavedDefaults, NewObjectsAndAddedEffectsHoldOneValuePerPoint) {
    Edit::Scene scene(0, 0);
    auto filter = scene.createObject("ぼかし", 0, 0, 59);
    // The saved default has three values and the new object two points: the first and the last
    // survive, the middle one goes.
    EXPECT_EQ(range(*filter, 0), (std::vector<int>{1, 3}));

    auto image = scene.createObject("画像ファイル", 1, 0, 59);
    image->insertMidpoint(20);
    image->insertMidpoint(40);
    image->addEffectByName("ぼかし");
    // Four points against three saved values: the last value is repeated for the point that has
    // none.
    EXPECT_EQ(range(*image, 2), (std::vector<int>{1, 2, 3, 3}));

    // Adding the output the chain already has applies the output's default to it: sized too.
    image->addEffectByName("標準描画");
    const auto& x = static_cast<const ModelTest::PictureOutput&>(*image->effects.at(1)).x;
    // X is stored in hundredths, so the saved 10 reads 1000 here. The output is still effect 1: it
    // was updated in place.
    EXPECT_EQ(x.values, (std::vector<int>{1000, 2000, 3000, 3000}));
}

TEST_F(SavedDefaults, PointsComeAndGoAndTheFileKeepsEveryValue) {
    Edit::Project project;
    auto scene = project.getScene(0);
    auto object = scene->createObject("ぼかし", 0, 0, 59);
    object->insertMidpoint(20);
    object->insertMidpoint(40);
    object->removeMidpoint(1);
    EXPECT_EQ(object->midpoints, std::vector<int>{40});
    const std::vector<int> kept = range(*object, 0).toVector();
    // Each inserted point takes the item's default 5, not a value of the saved settings, giving 1,
    // 5, 5, 3 before the first midpoint is removed with its value.
    EXPECT_EQ(kept, (std::vector<int>{1, 5, 3}));
    scene->flushLayers();

    const std::string file = (folder.path() / "points.lmp2").string();
    project.saveProjectFile(file);
    Edit::Project loaded;
    loaded.loadProjectFile(file);
    const auto& objects = loaded.findScene(0)->getLayerEntry(0).objects;
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(range(*objects[0], 0), kept);
}

// Pastes go through edit sections of an owner whose current scene is the root scene.
// A source that records the edit events it is handed.
class ListeningSource : public ModelTest::ImageSource {
public:
    // Keeps plain pointers to the objects, which the test compares but does not follow.
    bool editEvent(Effect::EditEvent& event) override {
        kinds.push_back(event.kind);
        objects.push_back(event.object);
        return true;
    }
    std::vector<int> kinds;
    std::vector<Edit::Object*> objects;
};

TEST_F(ObjectValues, InputEffectsHearEditEvents) {
    auto source = std::make_shared<ListeningSource>();
    Edit::Object object(nullptr);
    object.effects.push_back(source);
    Effect::EditEvent event;
    event.kind = Effect::EditEventKind::StartChanged;
    // Fills in the event's object and effect itself; the caller sets only the kind.
    object.notifyInputEffect(event);
    EXPECT_EQ(source->kinds, std::vector<int>{Effect::EditEventKind::StartChanged});
    EXPECT_EQ(source->objects, std::vector<Edit::Object*>{&object});
    EXPECT_EQ(event.effect, source);

    Edit::Object filters(nullptr);
    filters.setEffectByDefine(registry->findEffect("ぼかし"));
    filters.notifyInputEffect(event); // no source: nothing to tell
    EXPECT_EQ(source->kinds.size(), 1u);
}

class Paste : public EffectServiceFixture {
protected:
    // The order matters: the owner keeps pointers to both services and `scene` refers into the
    // owner, so the services are built first and destroyed last.
    Event::EventService events;
    Undo::UndoService undo;
    SectionTest::TestOwner owner{&events, &undo};
    Edit::Scene& scene = *owner.scene;
};

TEST_F(Paste, LandsBehindAnObstacleOnTheRequestedLayers) {
    auto a = scene.addObject(3, 100, 109);
    auto b = scene.addObject(4, 100, 119);
    a->setEffectByDefine(registry->findEffect("画像ファイル"));
    b->setEffectByDefine(registry->findEffect("ぼかし"));
    scene.addObject(1, 0, 19)->setEffectByDefine(registry->findEffect("ぼかし"));
    scene.flushLayers();

    Edit::ObjectCopyList list;
    list.pushCopy(*a);
    list.pushCopy(*b);
    // The copies span layers 3 and 4 and land on 0 and 1. Layer 0 is free at frame 0, but layer 1
    // is taken up to 19, so the whole set moves to 20 and the two keep their places relative to
    // each other.
    auto pasted = Edit::pasteObjectsAtFreePosition(owner, list, 0, 0, true);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0]->layer, 0);
    EXPECT_EQ(pasted[0]->start, 20);
    EXPECT_EQ(pasted[0]->end, 29);
    EXPECT_EQ(pasted[1]->layer, 1);
    EXPECT_EQ(pasted[1]->start, 20);
    EXPECT_EQ(pasted[1]->end, 39);
    EXPECT_EQ(pasted[0]->effects.size(), 2u);
    EXPECT_EQ(scene.focusObject, pasted[0]);
    EXPECT_EQ(scene.getLayerEntry(1).objects.size(), 2u); // flushed, sorted
    EXPECT_EQ(scene.getLayerEntry(1).objects[1], pasted[1]);

    // Shifting by -80 frames and -3 layers asks for frame 20 on layers 0 and 1, where the paste
    // now lies. The shift is passed by reference: a failed try advances it to -2, the next one to
    // test. At the original frame 100, layers 1 and 2 are free.
    int layerShift = -3;
    list.computeBounds();
    EXPECT_FALSE(list.fitsAt(scene, -80, layerShift)); // layers 0 and 1 at 20.. are taken now
    EXPECT_EQ(layerShift, -2);
    EXPECT_TRUE(list.fitsAt(scene, 0, layerShift));

    // One step takes the whole paste back.
    undo.undo();
    // An object taken out of the scene has the layer -1; it is still alive here because the result
    // list shares it.
    EXPECT_EQ(pasted[0]->layer, -1);
    EXPECT_EQ(pasted[1]->layer, -1);
    EXPECT_EQ(scene.getLayerEntry(1).objects.size(), 1u);
}

TEST_F(Paste, GroupsAreMirroredByNewGroups) {
    auto group = std::make_shared<Edit::Group>();
    auto a = scene.addObject(0, 0, 9);
    auto b = scene.addObject(1, 0, 9);
    for (auto& object : {a, b}) {
        object->setEffectByDefine(registry->findEffect("画像ファイル"));
        Edit::addObjectToGroup(*object, group);
    }
    scene.flushLayers();
    Edit::ObjectCopyList list;
    list.pushCopy(*a);
    list.pushCopy(*b);

    // One list is pasted twice. The originals fill frames 0 to 9, so the first copy lands at 10
    // and the second at 20, and each paste must make a group of its own rather than reuse the
    // original or the previous one.
    auto first = Edit::pasteObjectsAtFreePosition(owner, list, 0, 0, false);
    auto second = Edit::pasteObjectsAtFreePosition(owner, list, 0, 0, false);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0]->start, 10);
    EXPECT_EQ(second[0]->start, 20);
    // Copies must not enroll in the original group, or moving one would drag the others along.
    EXPECT_EQ(group->members.size(), 2u);
    ASSERT_TRUE(first[0]->group);
    EXPECT_EQ(first[0]->group, first[1]->group);
    EXPECT_EQ(second[0]->group, second[1]->group);
    EXPECT_NE(first[0]->group, group);
    EXPECT_NE(second[0]->group, first[0]->group);
    EXPECT_EQ(first[0]->group->members.size(), 2u);
    EXPECT_EQ(second[0]->group->members.size(), 2u);
}

TEST(CopyList, BoundsAndSpans) {
    Edit::ObjectCopyList list;
    // An empty list gives zero bounds and no spans, not leftover extreme values.
    list.computeBounds();
    EXPECT_EQ(list.bounds.firstLayer, 0);
    EXPECT_EQ(list.bounds.lastFrame, 0);
    EXPECT_TRUE(list.spans.empty());

    for (auto [layer, start, end] : {std::tuple{4, 10, 19}, {2, 30, 39}, {4, 50, 55}}) {
        auto object = plainObject(start, end);
        object->layer = layer;
        list.objects.push_back(object);
    }
    list.computeBounds();
    EXPECT_EQ(list.bounds.firstLayer, 2);
    EXPECT_EQ(list.bounds.lastLayer, 4);
    EXPECT_EQ(list.bounds.firstFrame, 10);
    EXPECT_EQ(list.bounds.lastFrame, 55);
    // Spans are kept per layer, so three objects on two layers give two. The span of layer 4
    // reaches from 10 to 55 and covers the gap between 19 and 50.
    ASSERT_EQ(list.spans.size(), 2u);
    EXPECT_EQ(list.spans.at(4).firstStart, 10);
    EXPECT_EQ(list.spans.at(4).lastEnd, 55);
    EXPECT_EQ(list.spans.at(2).firstStart, 30);
}

TEST(Selection, GroupMembersOnLockedLayersStayOut) {
    Edit::Scene scene(0, 0);
    auto group = std::make_shared<Edit::Group>();
    auto a = scene.addObject(0, 0, 9);
    auto b = scene.addObject(1, 0, 9);
    auto c = scene.addObject(2, 0, 9);
    for (auto& object : {a, b, c}) Edit::addObjectToGroup(*object, group);
    scene.flushLayers();
    scene.layerEntryAt(1).layer->lock = true;

    // Clicking one member selects the group except for the member on the locked layer 1. A second
    // call returns false, since it adds nothing new.
    EXPECT_TRUE(Edit::selectObjectWithGroup(a, scene));
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(c->selected);
    EXPECT_EQ(scene.selection.objects.size(), 2u);
    EXPECT_EQ(scene.selection.highestLayer, 2);
    EXPECT_FALSE(Edit::selectObjectWithGroup(a, scene));

    // Selecting an object again only makes it the last clicked one; it is not listed twice.
    Edit::selectObject(c, scene); // clicked again
    EXPECT_EQ(scene.selection.lastClicked, c.get());
    EXPECT_EQ(scene.selection.objects.size(), 2u);

    EXPECT_TRUE(Edit::anyTargetObject(scene, [](const Edit::Object& object) { return object.layer == 2; }));
    // The selection decides here, so the unselected member on layer 1 is not seen although it is
    // in the scene.
    EXPECT_FALSE(Edit::anyTargetObject(scene, [](const Edit::Object& object) { return object.layer == 1; }));
}

TEST(Selection, FocusStandsInForAnEmptySelection) {
    Edit::Scene scene(0, 0);
    auto always = [](const Edit::Object&) { return true; };
    EXPECT_FALSE(Edit::anyTargetObject(scene, always));
    scene.focusObject = scene.addObject(0, 0, 9);
    EXPECT_TRUE(Edit::anyTargetObject(scene, always));
    // The layer -1 marks an object that is no longer in the scene; such a focus does not count as
    // a target.
    scene.focusObject->layer = -1;
    EXPECT_FALSE(Edit::anyTargetObject(scene, always));
}

} // namespace
