/*
 * Checks the container that carries anchors from the code that makes them to the code that shows
 * them. Items are built inside the list and filled in through the returned reference, then a
 * finished list is swapped to the receiver and the other one cleared and filled again. Identity is
 * kept apart from appearance, so an anchor can be found again in a later frame. The spare item for
 * adds that yield nothing lives outside the lists, one per thread.
 */
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "tests/effect/stub_types.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

namespace {

using Anchor::AnchorItem;
using Anchor::AnchorList;

// Gives the tests an effect with an address and a shared handle; nothing in it is run.
class AnchoringEffect : public Effect::EffectBase {};

static_assert(!std::is_copy_constructible_v<AnchorItem> && std::is_nothrow_move_constructible_v<AnchorItem>,
              "a growing list moves its large items and never copies them");

TEST(AnchorList, ItemsAreBuiltInPlaceAndTheListIsClearedForTheNextFrame) {
    auto object = std::make_shared<Edit::Object>();
    auto effect = std::make_shared<AnchoringEffect>();
    AnchorList list;
    // The reference is used up before the appends below, because growth moves the items and would
    // leave it dangling.
    auto& item = list.append(9, object, effect, 100000000, 0x8000);
    item.name = "pos";
    item.points.push_back({0.5f, -0.25f});
    EXPECT_EQ(item.owner, effect.get());
    // A display-only anchor keeps empty handles; its owner is set by the adder.
    list.append(2, nullptr, nullptr, 0, 0).owner = effect.get();
    for (int i = 0; i < 100; ++i) list.append(12, nullptr, nullptr, 0, 0); // grows by moving
    ASSERT_EQ(list.size(), 102u);
    EXPECT_EQ(list[0].name, "pos");
    EXPECT_EQ(list[0].points.size(), 1u);
    EXPECT_EQ(list[0].object, object);
    EXPECT_EQ(list[1].owner, effect.get());

    // Clearing destroys the items but keeps their storage, so filling the list again to the same
    // size needs no new allocation.
    const auto capacity = list.capacity();
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), capacity);
    EXPECT_EQ(object.use_count(), 1); // the items let go of their handles
}

// Kind and points are left out of the comparison: the first case differs in both and still
// matches. The four other cases change one part each, so a part missing from the comparison fails
// under its own name.
TEST(AnchorList, TheSameAnchorHasTheSameObjectEffectIndexAndFlags) {
    auto object = std::make_shared<Edit::Object>();
    auto effect = std::make_shared<AnchoringEffect>();
    const AnchorItem anchor(8, object, effect, 3, 0x8000);
    struct Case {
        const char* name;
        AnchorItem other;
        bool same;
    };
    Case cases[] = {
        {"equal, other kind and points", AnchorItem(6, object, effect, 3, 0x8000), true},
        {"other object", AnchorItem(8, std::make_shared<Edit::Object>(), effect, 3, 0x8000), false},
        {"other effect", AnchorItem(8, object, std::make_shared<AnchoringEffect>(), 3, 0x8000), false},
        {"other index", AnchorItem(8, object, effect, 4, 0x8000), false},
        {"other flags", AnchorItem(8, object, effect, 3, 0x8001), false},
    };
    cases[0].other.points.push_back({1, 1});
    for (const auto& c : cases) EXPECT_EQ(anchor.isSameAnchor(c.other), c.same) << c.name;
}

// Both sides are checked because a swap, unlike a plain move, also hands the receiver's two old
// items back to the worker, where they stay until it clears them.
TEST(AnchorList, TheSwapHandsAFinishedFrameToTheReceiver) {
    AnchorList worker, preview;
    worker.append(9, nullptr, nullptr, 1, 0);
    preview.append(9, nullptr, nullptr, 2, 0);
    preview.append(9, nullptr, nullptr, 3, 0);
    worker.swap(preview);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].index, 1);
    EXPECT_EQ(worker.size(), 2u);
}

// Callers may write to the empty item without checking whether an add succeeded. That works across
// threads because it is thread-local, and what is written there does not reach an item in a list.
TEST(AnchorList, TheEmptyItemIsNeverInAListAndEachThreadWritesItsOwn) {
    AnchorList list;
    auto& empty = AnchorList::emptyItem();
    empty.name = "written";
    list.append(9, nullptr, nullptr, 0, 0);
    EXPECT_NE(&list[0], &empty);
    AnchorItem* other = nullptr;
    std::thread([&] { other = &AnchorList::emptyItem(); }).join();
    EXPECT_NE(other, &empty);
}

} // namespace
