/*
 * Tests how a scene keeps its layers, each entry pairing a layer record with the objects on it.
 * Adding or moving an object changes the lists at once, but they are sorted, cleared of moved
 * objects and measured by flushLayers, so most tests flush before they look. The later tests move,
 * delete and insert whole layers, checking that records, names and objects stay together. The last
 * two cover the searches within one layer, which rely on sorted objects.
 */
#include "model/layer.h"
#include "model/layer_object_manager.h"
#include "model/object.h"
#include "model/scene.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

namespace {

// Keeps the list's own order, so comparing the result also checks the sorting.
std::vector<int> startsOf(const Edit::LayerEntry& entry) {
    std::vector<int> starts;
    for (const auto& object : entry.objects) starts.push_back(object->start);
    return starts;
}

TEST(Layers, FlushSortsTheListsAndFindsTheLastLayerAndFrame) {
    Edit::Scene scene(0, 0);
    scene.addObject(5, 50, 80);
    scene.addObject(5, 10, 20);
    scene.addObject(1, 0, 99);
    scene.flushLayers();
    // The objects were added as 50, then 10; the flush puts them in order of start.
    EXPECT_EQ(startsOf(scene.getLayerEntry(5)), (std::vector<int>{10, 50}));
    EXPECT_EQ(scene.getLastLayer(), 5);
    // The largest end over the whole scene. It comes from layer 1, not from the last layer, whose
    // objects end at 80.
    EXPECT_EQ(scene.getLastFrame(), 99);
    // Using layer 5 creates layers 0 to 5, including empty ones such as 3.
    EXPECT_EQ(scene.getLayerCount(), 6);
    EXPECT_EQ(scene.getLayerEntry(3).layer->number, 3);
}

TEST(Layers, EmptySceneHasLastLayerAndFrameZero) {
    Edit::Scene scene(0, 0);
    // The argument is an index, not a count: 4 gives the five layers 0 to 4. Being empty, they do
    // not raise the last layer.
    scene.extendLayers(4);
    scene.flushLayers();
    EXPECT_EQ(scene.getLastLayer(), 0);
    EXPECT_EQ(scene.getLastFrame(), 0);
    EXPECT_EQ(scene.getLayerCount(), 5);
}

TEST(Layers, LookUpsOutsideTheListAnswerTheSharedEmptyLayer) {
    Edit::Scene scene(0, 0);
    // A new scene has layer 0 alone, so index 1 is already outside.
    for (int index : {-1, 1, 100000}) {
        const auto& entry = scene.getLayerEntry(index);
        EXPECT_TRUE(entry.objects.empty());
        EXPECT_EQ(entry.layer->number, -1);
        EXPECT_FALSE(entry.layer->hide);
        EXPECT_FALSE(entry.layer->lock);
        EXPECT_EQ(scene.findLayerObject(index, 0, Effect::EffectMedia::Any), nullptr);
    }
    // Compares addresses: two different scenes answer with the same entry, which therefore belongs
    // to neither of them.
    EXPECT_EQ(&scene.getLayerEntry(-1), &Edit::Scene(1, 0).getLayerEntry(7));
}

TEST(Layers, SetObjectLayerKeepsTheObjectInBothListsUntilTheFlush) {
    Edit::Scene scene(0, 0);
    auto object = scene.addObject(2, 0, 9);
    scene.flushLayers();
    scene.setObjectLayer(object, 4);
    // The object's own layer number changes at once, while the old list still holds it. Until the
    // flush, the lists alone do not tell where an object is.
    EXPECT_EQ(object->layer, 4);
    EXPECT_EQ(scene.getLayerEntry(2).objects.size(), 1u);
    EXPECT_EQ(scene.getLayerEntry(4).objects.size(), 1u);
    scene.flushLayers();
    EXPECT_TRUE(scene.getLayerEntry(2).objects.empty());
    EXPECT_EQ(scene.getLayerEntry(4).objects.size(), 1u);
}

TEST(Layers, SetObjectLayerNeverListsAnObjectTwice) {
    // Moving back before the flush, or to the object's own layer, used to append a second copy.
    Edit::Scene scene(0, 0);
    auto object = scene.addObject(2, 0, 9);
    scene.flushLayers();
    scene.setObjectLayer(object, 4);
    // The list of layer 2 still holds the object from before the first move, so it must not be
    // added again. The flush then drops it from layer 4, which no longer matches its layer number.
    scene.setObjectLayer(object, 2);
    scene.setObjectLayer(object, 2);
    scene.flushLayers();
    EXPECT_EQ(scene.getLayerEntry(2).objects.size(), 1u);
    EXPECT_TRUE(scene.getLayerEntry(4).objects.empty());
}

// Scene with one object per listed layer, each layer named after its index.
struct LayerFixture {
    Edit::Scene scene{0, 0};
    std::vector<std::shared_ptr<Edit::Object>> objects;
    // Objects are indexed in the order of the given layers, not by layer number: with {1, 2, 3},
    // objects[0] is on layer 1. The frames differ by layer, so layer 2 holds 200 to 209. The layer
    // is named after addObject, which has grown the list far enough by then.
    explicit LayerFixture(std::initializer_list<int> layers) {
        for (int layer : layers) {
            objects.push_back(scene.addObject(layer, layer * 100, layer * 100 + 9));
            scene.layerEntryAt(layer).layer->name = "L" + std::to_string(layer);
        }
        scene.flushLayers();
    }
    std::string nameOf(int layer) const { return scene.getLayerEntry(layer).layer->name; }
};

TEST(Layers, MoveLayerCarriesObjectsAndNames) {
    LayerFixture f({1, 2, 3});
    EXPECT_TRUE(f.scene.moveLayer(1, 3));
    struct Case {
        int object;
        int layer;
    };
    // Layer 1 goes to 3, and the layers between close up: 2 becomes 1 and 3 becomes 2.
    const Case cases[] = {{0, 3}, {1, 1}, {2, 2}};
    for (const auto& c : cases) EXPECT_EQ(f.objects[c.object]->layer, c.layer) << c.object;
    EXPECT_EQ(f.nameOf(1), "L2");
    EXPECT_EQ(f.nameOf(2), "L3");
    EXPECT_EQ(f.nameOf(3), "L1");
    // The rule that moves must keep: each record's number equals its index, and so does the layer
    // of each object listed there.
    for (int i = 0; i < f.scene.getLayerCount(); ++i) {
        EXPECT_EQ(f.scene.getLayerEntry(i).layer->number, i);
        for (const auto& object : f.scene.getLayerEntry(i).objects) EXPECT_EQ(object->layer, i);
    }
}

TEST(Layers, MoveLayerRefusals) {
    LayerFixture f({1, 2});
    struct Case {
        int from;
        int to;
    };
    // The scene has layers 0 to 2, so 3 is refused both as source and as target, and so is a move
    // onto itself.
    const Case cases[] = {{1, 1}, {-1, 1}, {1, -1}, {1, 3}, {3, 1}};
    for (const auto& c : cases) EXPECT_FALSE(f.scene.moveLayer(c.from, c.to)) << c.from << "->" << c.to;
    EXPECT_EQ(f.objects[0]->layer, 1);
}

TEST(Layers, DeleteLayerMovesTheLaterLayersUp) {
    LayerFixture f({1, 2, 3, 4, 5});
    // Held here so the object can still be examined after its layer is gone.
    auto removed = f.objects[1];
    auto newLayer = f.scene.deleteLayer(2);
    ASSERT_NE(newLayer, nullptr);
    // A layer of -1 marks an object that is on no layer.
    EXPECT_EQ(removed->layer, -1);
    struct Case {
        int object;
        int layer;
        const char* name;
    };
    // Objects 2 to 4 were on layers 3 to 5 and move up by one with their names. That frees index
    // 5, which gets the new, unnamed layer that deleteLayer returns.
    const Case cases[] = {{0, 1, "L1"}, {2, 2, "L3"}, {3, 3, "L4"}, {4, 4, "L5"}};
    for (const auto& c : cases) {
        EXPECT_EQ(f.objects[c.object]->layer, c.layer) << c.object;
        EXPECT_EQ(f.nameOf(c.layer), c.name);
    }
    EXPECT_EQ(f.scene.getLayerEntry(5).layer, newLayer);
    EXPECT_EQ(newLayer->number, 5);
    EXPECT_EQ(newLayer->name, "");
    EXPECT_TRUE(f.scene.getLayerEntry(5).objects.empty());
}

TEST(Layers, DeleteLayerBeyondTheLastUsedLayerIsRefused) {
    LayerFixture f({1, 2});
    f.scene.extendLayers(4);
    f.scene.layerEntryAt(4).layer->name = "L4";
    // Layers 3 and 4 exist, but the last used layer is 2. A refusal returns null and leaves the
    // name on layer 4 alone.
    for (int index : {3, 4, 9, -1}) EXPECT_EQ(f.scene.deleteLayer(index), nullptr) << index;
    EXPECT_EQ(f.nameOf(3), "");
    EXPECT_EQ(f.nameOf(4), "L4");
    EXPECT_EQ(f.objects[0]->layer, 1);
    EXPECT_EQ(f.objects[1]->layer, 2);
}

TEST(Layers, DeleteTheLastUsedLayerRenewsItInPlace) {
    LayerFixture f({1, 2});
    auto old = f.scene.getLayerEntry(2).layer;
    auto renewed = f.scene.deleteLayer(2);
    EXPECT_EQ(f.objects[1]->layer, -1);
    // The old record is not reused: it gets -1 and a different record takes index 2, so a holder
    // of the old one can tell that it is detached.
    EXPECT_EQ(old->number, -1);
    EXPECT_EQ(renewed->number, 2);
    EXPECT_EQ(f.nameOf(2), "");
    EXPECT_EQ(f.nameOf(1), "L1");
}

TEST(Layers, InsertLayerMovesTheLaterLayersDown) {
    LayerFixture f({1, 2});
    auto inserted = f.scene.insertLayer(1);
    EXPECT_EQ(inserted->number, 1);
    EXPECT_EQ(f.scene.getLayerEntry(1).layer, inserted);
    EXPECT_EQ(f.objects[0]->layer, 2);
    EXPECT_EQ(f.objects[1]->layer, 3);
    EXPECT_EQ(f.nameOf(2), "L1");
    EXPECT_EQ(f.nameOf(3), "L2");
}

TEST(Layers, InsertLayerRestoresAGivenRecord) {
    LayerFixture f({1, 2});
    auto record = std::make_shared<Edit::Layer>();
    record->name = "kept";
    // The given record itself goes into the list, not a copy. It keeps its name and gets its
    // number from the position.
    EXPECT_EQ(f.scene.insertLayer(0, record), record);
    EXPECT_EQ(record->number, 0);
    EXPECT_EQ(f.nameOf(0), "kept");
    // Beyond the list the entry behind the last used layer takes it.
    f.scene.flushLayers();
    // The insert at 0 moved the objects to layers 2 and 3, so the entry after the last used one is
    // 4. The flush above brings the last used layer up to date.
    auto far = f.scene.insertLayer(50);
    EXPECT_EQ(far->number, 4);
}

TEST(Layers, LayerIndexesAreCapped) {
    Edit::Scene scene(0, 0);
    for (int index : {2000000000, Edit::maxLayerIndex + 1, -1}) {
        EXPECT_THROW(scene.addObject(index, 0, 9), System::Exception) << index;
        // The index is refused before the list grows, so the one initial layer is still alone.
        EXPECT_EQ(scene.getLayerCount(), 1);
    }
    EXPECT_THROW(scene.extendLayers(2000000000), System::Exception);
    EXPECT_EQ(scene.getLayerCount(), 1);
    // The loop above has shown that this call throws; here the text is checked for both the reason
    // and the method.
    try {
        scene.addObject(2000000000, 0, 9);
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("layer index out of range."), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("Edit::LayerObjectManager::addObject"), std::string::npos);
    }
    // The limit itself is still a valid index, so the count can reach one more than it.
    auto object = scene.addObject(Edit::maxLayerIndex, 0, 9);
    EXPECT_EQ(scene.getLayerCount(), Edit::maxLayerIndex + 1);
    EXPECT_THROW(scene.setObjectLayer(object, Edit::maxLayerIndex + 1), System::Exception);
    // The refused move leaves the object where it was.
    EXPECT_EQ(object->layer, Edit::maxLayerIndex);
    scene.flushLayers();
    // With the last possible layer in use there is no room to insert one.
    EXPECT_THROW(scene.insertLayer(0), System::Exception);
    EXPECT_EQ(object->layer, Edit::maxLayerIndex);
}

TEST(Layers, ClearLayersTakesEveryObjectOff) {
    Edit::Scene scene(0, 0);
    auto a = scene.addObject(0, 0, 9);
    auto b = scene.addObject(3, 0, 9);
    scene.clearLayers();
    // The objects outlive the clearing because the test holds them; they only lose their layer.
    // The scene is back to one layer numbered 0, like a new one.
    EXPECT_EQ(a->layer, -1);
    EXPECT_EQ(b->layer, -1);
    EXPECT_EQ(scene.getLayerCount(), 1);
    EXPECT_EQ(scene.getLayerEntry(0).layer->number, 0);
}

TEST(Layers, BoundLookUps) {
    Edit::Scene scene(0, 0);
    scene.addObject(0, 0, 9);
    scene.addObject(0, 20, 29);
    scene.flushLayers();
    const auto& entry = scene.getLayerEntry(0);
    struct Case {
        int frame;
        int lowerByEnd;
        int upperByStart;
    };
    // The first search finds the first object that ends at or after the frame, the second the
    // first that starts after it. An object covers the frame when the first index is the smaller:
    // 9 gives 0 and 1, while 10, in the gap, gives 1 and 1. An index of 2 is the end of the list.
    const Case cases[] = {{-5, 0, 0}, {0, 0, 1}, {9, 0, 1}, {10, 1, 1}, {20, 1, 2}, {29, 1, 2}, {30, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(Edit::lowerBoundLayerObjectByEnd(entry, c.frame) - entry.objects.begin(), c.lowerByEnd) << c.frame;
        EXPECT_EQ(Edit::upperBoundLayerObjectByStart(entry, c.frame) - entry.objects.begin(), c.upperByStart)
            << c.frame;
    }
}

TEST(Layers, FindNearestLayerObject) {
    struct Case {
        int secondStart;
        int a;
        int b;
        int found;
    }; // found: 0 none, 1 first, 2 second
    // The range 5-25 shares 5 frames with the first object (5 to 9) and 6 with the second (20 to
    // 25), and the second is found. With 5-24, or a second start of 21, both share 5 and the first
    // is found. A range that touches neither object finds none, even right behind the last one.
    const Case cases[] = {
        {20, 5, 25, 2}, {20, 5, 24, 1},  {20, 12, 18, 0}, {21, 5, 25, 1},
        {20, 3, 3, 1},  {20, 25, 25, 2}, {20, 15, 15, 0}, {20, 30, 40, 0},
    };
    for (const auto& c : cases) {
        Edit::Scene scene(0, 0);
        auto first = scene.addObject(0, 0, 9);
        auto second = scene.addObject(0, c.secondStart, 29);
        scene.flushLayers();
        auto found = Edit::findNearestLayerObject(scene.getLayerEntry(0), c.a, c.b);
        // Indexed by the found number of the case, so 0 stands for a null result.
        const std::shared_ptr<Edit::Object> expected[] = {nullptr, first, second};
        EXPECT_EQ(found, expected[c.found]) << c.secondStart << " " << c.a << "-" << c.b;
    }
}

} // namespace
