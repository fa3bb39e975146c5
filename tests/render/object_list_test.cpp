// The object lists of the render section: which objects act on an object, and the walks over them.
#include "render/object_list.h"
#include "tests/render/render_doubles.h"

#include "media/render_buffer.h"
#include "render/placement.h"

#include <gtest/gtest.h>

namespace {

using namespace RenderTest;
using Calls = std::vector<std::string>;

// Each test puts at most one object on a layer, so the layer numbers identify the objects and show
// their order in the list.
std::vector<int> layersOf(const Effect::ObjectList& list) {
    std::vector<int> layers;
    for (const auto& object : list) layers.push_back(object->layer);
    return layers;
}

// Only compared with null by the render operations; the anchor list itself comes with the preview.
Anchor::AnchorList* someAnchorList() {
    // Only the address matters, and the object must never be used through the pointer. Being
    // static, it gives the same address at each call, so tests can compare the results of two
    // calls.
    static int storage;
    return reinterpret_cast<Anchor::AnchorList*>(&storage);
}

class ObjectLists : public RenderTestBase {
protected:
    // Builds the state an effect of this object would see at the given frame, with no object list
    // yet. The scene is a plain pointer into the fixture, so the context must not outlive it.
    Effect::EffectContext contextFor(const std::shared_ptr<Edit::Object>& object, int frame = 10) {
        Effect::EffectContext context;
        context.facts = Render::effectFacts();
        context.scene = &built.scene;
        context.layer = object->layer;
        context.frame = frame;
        context.time = frame;
        context.setObject(object);
        return context;
    }
    // A source together with an output makes an object that is drawn itself, and such an object
    // ends the run of filter objects belonging to the one before it.
    std::shared_ptr<Edit::Object> drawn(int layer, const std::string& tag) {
        return built.add(layer, {source(tag, &log), output(tag + ".out", &log)});
    }
};

// The list begins with the object itself and goes on through higher layers. From layer 2 it takes
// 3, passes the empty layer 4, takes 5 and ends at the drawn object on 6. The same start gives
// different lists for video and audio, as objects of the other medium are passed over and do not
// end the walk.
TEST_F(ObjectLists, FollowingFilterObjectsUpToTheNextDrawnObject) {
    auto two = drawn(2, "2");
    built.add(3, {filter("3", &log)});
    built.add(5, {filter("5", &log)});
    auto six = drawn(6, "6");
    built.add(7, {filter("7", &log)});
    built.add(8, {audioFilter("8", &log)}); // not a video object: passed over like an empty layer
    built.add(9, {filter("9", &log)});

    auto context = contextFor(two);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    EXPECT_EQ(layersOf(*context.objectList), (std::vector<int>{2, 3, 5}));

    context = contextFor(six);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    EXPECT_EQ(layersOf(*context.objectList), (std::vector<int>{6, 7, 9}));

    context = contextFor(six);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Audio);
    EXPECT_EQ(layersOf(*context.objectList), (std::vector<int>{6, 8}));
}

// The walk is the same as for video filters but picks camera effects. The blur on layer 3 is
// passed over without ending it, so the effect on layer 4 still joins.
TEST_F(ObjectLists, CameraEffectsFollowTheCameraControl) {
    auto camera = built.add(1, {std::make_shared<TestCameraControl>("camera", &log)});
    built.add(2, {cameraEffect("light", &log)});
    built.add(3, {filter("blur", &log)}); // a video filter is no camera object
    built.add(4, {cameraEffect("later", &log)});
    auto context = contextFor(camera);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Camera);
    EXPECT_EQ(layersOf(*context.objectList), (std::vector<int>{1, 2, 4}));
}

// The walk goes from a group control to the one enclosing it and appends those that carry a
// filter. It goes on only to a lower layer that holds a group control; anything else ends it
// without an error.
TEST_F(ObjectLists, GroupControlsWithFiltersJoinTheList) {
    struct Case {
        const char* name;
        int innerEnclosing; // the enclosing layer kept by the group control on layer 3
        bool innerHasFilter; // the group control on layer 3 carries a filter
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"filterless inner skipped, outer appended", 1, false, {5, 1}},
        {"both with filters", 1, true, {5, 3, 1}},
        {"no enclosing group", -1, true, {5, 3}},
        {"enclosing layer not below: the chain ends", 3, true, {5, 3}},
        {"enclosing layer below is no group control", 2, true, {5, 3}},
        {"enclosing layer below is empty", 0, true, {5, 3}},
    };
    for (const auto& c : cases) {
        // A new scene for each case, because the cases put different objects on the same layers.
        SceneBuilder scene;
        auto outer = groupControl("outer", &log);
        outer->enclosingLayer = 3; // not below its own layer: the walk ends at the outer control
        auto inner = groupControl("inner", &log);
        inner->enclosingLayer = c.innerEnclosing;
        auto outerObject = scene.add(1, {outer, filter("outer.blur", &log)});
        scene.add(2, {source("plain", &log), output("plain.out", &log)});
        std::vector<std::shared_ptr<Effect::EffectBase>> innerChain{inner};
        if (c.innerHasFilter) innerChain.push_back(filter("inner.blur", &log));
        auto innerObject = scene.add(3, innerChain);
        auto object = scene.add(5, {source("5", &log), output("5.out", &log)});
        (void)outerObject;

        Effect::EffectContext context;

        context.facts = Render::effectFacts();
        context.scene = &scene.scene;
        context.layer = 5;
        context.frame = 10;
        context.time = 10;
        context.setObject(object);
        // The walk appends to an existing list, so one holding just the drawn object is made
        // first; it stays at the head.
        context.objectList = std::make_shared<Effect::ObjectList>(Effect::ObjectList{object});
        // The walk begins at the group control named here, not by searching the layers around the
        // object.
        context.transform.groupControl = innerObject;
        Render::collectGroupControls(context);
        EXPECT_EQ(layersOf(*context.objectList), c.expected) << c.name;
    }
}

TEST_F(ObjectLists, AGroupChainPointingBackEnds) {
    // Two group controls naming each other: the walk stops instead of going round.
    auto upper = groupControl("upper", &log);
    auto lower = groupControl("lower", &log);
    // From layer 4 the walk goes down to 1, whose link names layer 4 again. As 4 is not below 1,
    // the walk ends there. Since each step must go down, no chain can visit a layer twice.
    upper->enclosingLayer = 4;
    lower->enclosingLayer = 1;
    built.add(1, {upper, filter("u", &log)});
    auto lowerObject = built.add(4, {lower, filter("l", &log)});
    auto object = drawn(6, "6");
    auto context = contextFor(object);
    context.objectList = std::make_shared<Effect::ObjectList>(Effect::ObjectList{object});
    context.transform.groupControl = lowerObject;
    Render::collectGroupControls(context);
    EXPECT_EQ(layersOf(*context.objectList), (std::vector<int>{6, 4, 1}));
}

// The filters of the head object run first, then those of each following object, in the order of
// their chains. The disabled filter and the audio filter are passed over, and so are the head's
// source and output.
TEST_F(ObjectLists, FilterWalkRunsEveryVideoFilterInListOrder) {
    auto head = built.add(1, {source("src", &log), output("out", &log), filter("a", &log)});
    auto disabled = filter("off", &log);
    disabled->disable = true;
    built.add(2, {filter("b", &log), disabled, audioFilter("audio", &log), filter("c", &log)});
    built.add(3, {filter("d", &log)});
    auto context = contextFor(head);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    // The walk points the context at each object in turn, as the layer after each @ shows. A copy
    // is kept here to check that the section is put back.
    const auto before = context.section;

    auto image = Render::processObjectImage(context, makeImage());
    EXPECT_TRUE(image);
    EXPECT_EQ(log.calls, (Calls{"filter a@1", "filter b@2", "filter c@2", "filter d@3"}));
    // The caller goes on using the context after the walk, so it must name the head object again
    // and not the last one visited.
    EXPECT_EQ(context.object, head);
    EXPECT_EQ(context.section.index, before.index);
}

// With a start-after effect, that effect and all before it are skipped, across object borders:
// after `c` only `d` runs. If a filter gives back no image the walk ends at once with none, so `c`
// and `d` do not run after `b`.
TEST_F(ObjectLists, FilterWalkStartsAfterTheGivenEffectAndStopsWithoutImage) {
    auto a = filter("a", &log);
    auto b = filter("b", &log);
    auto c = filter("c", &log);
    auto d = filter("d", &log);
    auto head = built.add(1, {source("src", &log), output("out", &log), a, b});
    built.add(2, {c, d});
    auto context = contextFor(head);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);

    // The start-after effect may stand on a following object.
    EXPECT_TRUE(Render::processObjectImage(context, makeImage(), c.get()));
    EXPECT_EQ(log.calls, (Calls{"filter d@2"}));

    log.calls.clear();
    b->dropsImage = true;
    EXPECT_FALSE(Render::processObjectImage(context, makeImage(), a.get()));
    EXPECT_EQ(log.calls, (Calls{"filter b@1"}));

    // Without a list the image passes untouched.
    log.calls.clear();
    context.objectList.reset();
    EXPECT_TRUE(Render::processObjectImage(context, makeImage()));
    EXPECT_TRUE(log.calls.empty());
}

// Prefetching reaches the source and the filters but not the output, while the control walk
// reaches the filters alone. Both go through the whole list and then put the context back on the
// head.
TEST_F(ObjectLists, PrefetchAndControlWalksPickTheirEffects) {
    auto head = built.add(1, {source("src", &log), output("out", &log), filter("a", &log)});
    built.add(2, {filter("b", &log)});
    auto context = contextFor(head);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    Render::prefetchObjectList(context);
    EXPECT_EQ(log.calls, (Calls{"prefetch src@1", "prefetch a@1", "prefetch b@2"}));
    log.calls.clear();
    Render::controlObjectList(context);
    EXPECT_EQ(log.calls, (Calls{"control a@1", "control b@2"}));
    EXPECT_EQ(context.object, head);
}

// Without an anchor list both walks return without calling an effect. Filter anchors come from
// each object in the list, output anchors from the head's output alone.
TEST_F(ObjectLists, AnchorWalksRunOnlyWithAnAnchorList) {
    auto head = built.add(1, {source("src", &log), output("out", &log), filter("a", &log)});
    auto follower = built.add(2, {filter("b", &log)});
    auto context = contextFor(head);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    Render::addFilterAnchors(context, 8, 8);
    Render::addOutputAnchors(context, 8, 8);
    EXPECT_TRUE(log.calls.empty());

    context.anchorList = someAnchorList();
    // The current object is set to the follower to show that both walks still begin at the head of
    // the list, and that they restore the object they found and not the head.
    context.setObject(follower);
    Render::addFilterAnchors(context, 8, 8);
    Render::addOutputAnchors(context, 8, 8);
    EXPECT_EQ(log.calls, (Calls{"anchors a@1", "anchors b@2", "anchors out@1"}));
    EXPECT_EQ(context.object, follower);
}

// The filters run with the anchor list taken out of the context, and the list is put back
// afterwards. A filter's mark that anchors are done is passed to the outer context, so the caller
// still learns of it.
TEST_F(ObjectLists, TheFilterWalkWithoutAnchorsHidesTheListAndReportsOutward) {
    auto a = filter("a", &log);
    a->setsAnchorsDone = true;
    auto head = built.add(1, {source("src", &log), output("out", &log), a});
    auto context = contextFor(head);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    context.anchorList = someAnchorList();
    Effect::EffectContext outer;
    outer.facts = Render::effectFacts();
    // Starts as a non-null address, so finding null later proves both that the filter ran and that
    // it saw no list.
    Anchor::AnchorList* seen = someAnchorList();
    struct Peek : TestEffect {
        using TestEffect::TestEffect;
        Anchor::AnchorList** seen = nullptr;
        Effect::ImageHandle filterVideo(Effect::EffectContext& c, Effect::ImageHandle image) override {
            *seen = c.anchorList;
            return image;
        }
    };
    auto peek = std::make_shared<Peek>("ぼかし", Effect::EffectRole::Filter, Effect::EffectMedia::Video, "peek", &log);
    peek->seen = &seen;
    // Added after the list was collected: the list holds the objects, not copies of their chains,
    // so the walk meets this effect too.
    head->effects.push_back(peek);

    EXPECT_TRUE(Render::processObjectImageWithoutAnchors(context, makeImage(), nullptr, &outer));
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(context.anchorList, someAnchorList());
    EXPECT_TRUE(outer.anchorsDone);
}

TEST_F(ObjectLists, DrawingUsesTheHeadObjectsOutput) {
    useGpu();
    Media::RenderBuffer target;
    auto head = built.add(1, {source("src", &log), output("out", &log)});
    auto follower = built.add(2, {filter("b", &log)});
    auto context = contextFor(head);
    // The context keeps a plain pointer, so the target has to live as long as the drawing.
    context.transform.target = &target;
    auto image = makeImage();

    Render::drawObjectImage(context,
                            image.get()); // no list yet: nothing is drawn
    EXPECT_TRUE(log.calls.empty());

    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    // Drawing may be asked for while a filter object is current. The output used is still the
    // head's, and the follower is current again afterwards.
    context.setObject(follower);
    Render::drawObjectImage(context, nullptr);
    Render::drawObjectImage(context, image.get());
    // One entry for the two calls above: the call without an image draws nothing.
    EXPECT_EQ(log.calls, (Calls{"output out@1"}));
    EXPECT_EQ(context.object, follower);
}

// The placement of a drawn object comes from its output, even when an effect on a following filter
// object asks. A group control has no output and answers with its own view.
TEST_F(ObjectLists, ThePlacementComesFromTheHeadOutputOrTheControl) {
    auto out = output("out", &log);
    out->outputView.x = 12;
    auto head = built.add(1, {source("src", &log), out});
    auto follower = built.add(2, {filter("b", &log)});
    auto group = groupControl("group", &log);
    group->outputView.x = 34;
    auto control = built.add(3, {group});

    auto context = contextFor(head);
    Render::collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    Effect::ObjectTransformContext placement;
    context.setObject(follower); // a filter object's effect asks
    Render::getObjectTransformContext(context, placement);
    EXPECT_EQ(placement.x, 12);
    EXPECT_EQ(context.object, follower);

    // No list is collected for this context, so the control is found through the context's own
    // object. The same placement is passed again, and 34 replaces the earlier 12.
    auto controlContext = contextFor(control);
    Render::getObjectTransformContext(controlContext, placement);
    EXPECT_EQ(placement.x, 34);
    EXPECT_EQ(log.calls, (Calls{"view out@1", "view group@3"}));
}

} // namespace
