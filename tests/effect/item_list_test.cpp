#include "effect/effect_item_value.h"
#include "effect/item_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace Effect;

// An effect's shape: the list, then items that are members and register in order.
struct Members {
    ItemList items;
    EffectItemInteger width{&items, ItemType::Integer, "幅"};
    EffectItemCheck invert{&items, ItemType::Check, "反転"};
    EffectItemString label{&items, ItemType::String, "名前"};

    std::vector<EffectItem*> own() { return {&width, &invert, &label}; }
};

std::vector<EffectItem*> listed(const ItemList& list) { return {list.begin(), list.end()}; }

TEST(ItemList, InstancesOfOneShapeShareTheirPrototypesTableAndReadTheirOwnItems) {
    Members prototype;
    auto first = std::make_unique<Members>();
    auto second = std::make_unique<Members>();
    first->items.shareLayout(prototype.items);
    second->items.shareLayout(prototype.items);
    EXPECT_FALSE(prototype.items.sharesLayout());
    ASSERT_TRUE(first->items.sharesLayout());
    ASSERT_TRUE(second->items.sharesLayout());
    EXPECT_EQ(listed(first->items), first->own());
    EXPECT_EQ(listed(second->items), second->own());
    EXPECT_EQ(listed(prototype.items), prototype.own());
    EXPECT_EQ(first->items.size(), 3u);
    EXPECT_EQ(first->items.back(), &first->label);
    EXPECT_EQ(first->items.at(1), &first->invert);
    EXPECT_THROW((void)first->items.at(3), std::out_of_range);
}

// Items that are not members of the list's owner (a script's items, made one by one) lie at
// other distances in every instance: such a list keeps its pointers.
TEST(ItemList, ItemsOutsideTheOwnerKeepABlockOfTheirOwn) {
    struct Loose {
        ItemList items;
        std::vector<std::unique_ptr<EffectItemInteger>> held;
        Loose() {
            for (int i = 0; i < 3; ++i)
                held.push_back(std::make_unique<EffectItemInteger>(&items, ItemType::Integer, "値"));
        }
    };
    Loose prototype;
    Loose instance;
    instance.items.shareLayout(prototype.items);
    EXPECT_FALSE(instance.items.sharesLayout());
    ASSERT_EQ(instance.items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(instance.items[i], instance.held[i].get());
    // A list of another length never takes the table.
    Members members;
    ItemList shorter;
    EffectItemInteger only(&shorter, ItemType::Integer, "幅");
    shorter.shareLayout(members.items);
    EXPECT_FALSE(shorter.sharesLayout());
    EXPECT_EQ(listed(shorter), std::vector<EffectItem*>{&only});
}

// Every change to a shared list leaves it a block of its own holding what it held.
TEST(ItemList, AChangedSharedListHoldsItsItemsInABlockOfItsOwn) {
    Members prototype;
    EffectItemCheck extra(nullptr, ItemType::Check, "追加");
    struct Case {
        const char* name;
        void (*change)(ItemList& list, EffectItem* extra);
        std::vector<int> expected; // indices into the members; -1 the extra item, -2 null
    };
    const Case cases[] = {
        {"push_back", [](ItemList& l, EffectItem* e) { l.push_back(e); }, {0, 1, 2, -1}},
        {"pop_back", [](ItemList& l, EffectItem*) { l.pop_back(); }, {0, 1}},
        {"resize down", [](ItemList& l, EffectItem*) { l.resize(1); }, {0}},
        {"resize up", [](ItemList& l, EffectItem*) { l.resize(5); }, {0, 1, 2, -2, -2}},
        {"insert",
         [](ItemList& l, EffectItem* e) {
             l.insert(l.begin() + 1, {e, e});
         },
         {0, -1, -1, 1, 2}},
        {"clear", [](ItemList& l, EffectItem*) { l.clear(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Members instance;
        instance.items.shareLayout(prototype.items);
        ASSERT_TRUE(instance.items.sharesLayout());
        c.change(instance.items, &extra);
        EXPECT_FALSE(instance.items.sharesLayout());
        std::vector<EffectItem*> expected;
        for (int index : c.expected)
            expected.push_back(index == -1 ? &extra : index == -2 ? nullptr : instance.own()[index]);
        EXPECT_EQ(listed(instance.items), expected);
        EXPECT_EQ(instance.items.empty(), expected.empty());
    }
}

// The table a prototype gave is its list as it was: once the prototype's list changed, an
// instance of the old shape no longer takes it, and one of the new shape does.
TEST(ItemList, APrototypeThatChangedGivesTheTableOfItsNewShape) {
    struct Grown : Members {
        EffectItemCheck more{nullptr, ItemType::Check, "追加"};
    };
    Grown prototype;
    Members before;
    before.items.shareLayout(prototype.items);
    EXPECT_TRUE(before.items.sharesLayout());
    prototype.items.push_back(&prototype.more);
    Members old;
    old.items.shareLayout(prototype.items);
    EXPECT_FALSE(old.items.sharesLayout());
    Grown grown;
    grown.items.push_back(&grown.more);
    grown.items.shareLayout(prototype.items);
    ASSERT_TRUE(grown.items.sharesLayout());
    EXPECT_EQ(grown.items.back(), &grown.more);
}

// Projects load on several threads, each building instances of the same prototypes.
TEST(ItemList, InstancesBuiltOnSeveralThreadsAtOnceShareOneTable) {
    Members prototype;
    constexpr int perThread = 200;
    std::vector<std::unique_ptr<Members>> built[4];
    std::vector<std::thread> threads;
    for (auto& list : built)
        threads.emplace_back([&prototype, &list] {
            for (int i = 0; i < perThread; ++i) {
                list.push_back(std::make_unique<Members>());
                list.back()->items.shareLayout(prototype.items);
            }
        });
    for (auto& thread : threads) thread.join();
    for (auto& list : built)
        for (auto& members : list) {
            ASSERT_TRUE(members->items.sharesLayout());
            EXPECT_EQ(listed(members->items), members->own());
        }
}

} // namespace
