// The inline list of the numeric items behaves as a vector across the move from its own space to
// the heap and back.
#include "effect/small_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Effect {
namespace {

using Ints = SmallList<int, 2>;

// One operation applied alike to the list and to a vector that stands as the oracle.
struct Step {
    std::string name;
    std::function<void(Ints&)> onList;
    std::function<void(std::vector<int>&)> onVector;
};

// Stores one generic lambda twice, to be instantiated once for the list and once for the vector.
// An edit therefore has to compile for both types, and the two can't drift apart.
template <typename F>
Step step(std::string name, F f) {
    return {std::move(name), f, f};
}

TEST(SmallList, FollowsAVectorThroughEveryEdit) {
    // The steps build on each other, so their order matters. The first three give {1, 2, 3}, the
    // inserts {9, 3, 1, 2, 3}, the erase {9, 3, 1, 3}; after both resizes {9, 3} is left.
    // Assigning makes five nines, the index write puts 42 at position 3, the range adds 7 and 8,
    // and erasing positions 1 to 4 leaves {9, 7, 8}. The two steps with an own element pass a
    // reference into the storage being changed.
    const std::vector<Step> steps = {
        step("push to inline", [](auto& l) { l.push_back(1); }),
        step("push to full inline", [](auto& l) { l.push_back(2); }),
        step("push onto the heap", [](auto& l) { l.push_back(3); }),
        step("insert at the front", [](auto& l) { l.insert(l.begin(), 9); }),
        step("insert an own element", [](auto& l) { l.insert(l.begin() + 1, l.back()); }),
        step("erase before the end", [](auto& l) { l.erase(l.end() - 2); }),
        step("resize larger", [](auto& l) { l.resize(7, -4); }),
        step("resize smaller", [](auto& l) { l.resize(2); }),
        step("assign an own element", [](auto& l) { l.assign(5, l.front()); }),
        step("write through index", [](auto& l) { l[3] = 42; }),
        step("insert a range",
             [](auto& l) {
                 const int more[] = {7, 8};
                 l.insert(l.end(), std::begin(more), std::end(more));
             }),
        step("erase a range", [](auto& l) { l.erase(l.begin() + 1, l.begin() + 5); }),
        step("clear", [](auto& l) { l.clear(); }),
        step("push after clear", [](auto& l) { l.push_back(5); }),
        step("list assign", [](auto& l) { l = {1, 2, 3, 4, 5, 6}; }),
        step("short list assign", [](auto& l) { l = {8}; }),
    };
    Ints list;
    std::vector<int> oracle;
    for (const auto& s : steps) {
        s.onList(list);
        s.onVector(oracle);
        // ASSERT stops at the first difference, since later steps would start from unequal
        // contents and fail for no reason of their own.
        ASSERT_EQ(list, oracle) << s.name;
        ASSERT_EQ(list.size(), oracle.size()) << s.name;
        ASSERT_EQ(list.empty(), oracle.empty()) << s.name;
        // Copies and moves keep the values, from inline and from heap space alike.
        Ints copy = list;
        EXPECT_EQ(copy, oracle) << s.name;
        Ints moved = std::move(copy);
        EXPECT_EQ(moved, oracle) << s.name;
        // A vector's move constructor leaves its source empty, and the list must do so even when
        // its values sit inline and have to be copied over.
        EXPECT_TRUE(copy.empty()) << s.name;
        copy = moved; // a moved-from list takes values again
        EXPECT_EQ(copy, oracle) << s.name;
        EXPECT_EQ(list.toVector(), oracle) << s.name;
    }
}

TEST(SmallList, StaysWithinItsOwnSpaceUntilFull) {
    // Two ints or one double take 8 of the 16 bytes, which leaves 8 for the bookkeeping and any
    // heap pointer.
    static_assert(sizeof(SmallList<int, 2>) == 16);
    static_assert(sizeof(SmallList<double, 1>) == 16);
    Ints list{1, 2};
    EXPECT_EQ(list.capacity(), 2u);
    const int* inside = list.data();
    // Inline storage means that data() points into the object itself, between its first byte and
    // the byte past its end.
    EXPECT_TRUE(reinterpret_cast<const char*>(inside) >= reinterpret_cast<const char*>(&list) &&
                reinterpret_cast<const char*>(inside) < reinterpret_cast<const char*>(&list + 1));
    list.push_back(3);
    EXPECT_GT(list.capacity(), 2u);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
}

TEST(SmallList, ComparesElementByElement) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> a, b;
        bool equal;
    } cases[] = {
        {{}, {}, true},
        {{1.5}, {1.5}, true},
        {{1.5}, {1.5, 2.0}, false},
        {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.5}, false},
        {{nan}, {nan}, false}, // a NaN equals nothing, as in a vector
    };
    for (const auto& c : cases) {
        // With room for one inline element, the one-element cases compare inline storage and the
        // three-element case compares heap storage.
        const SmallList<double, 1> a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a.size() << " " << c.b.size();
        EXPECT_EQ(a == c.b, c.equal);
        EXPECT_EQ(c.b == a, c.equal);
    }
    EXPECT_THROW(Ints{}.at(0), std::out_of_range);
}

} // namespace
} // namespace Effect
