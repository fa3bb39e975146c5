// The one-word list of the numeric items behaves as a vector across the move from its word to
// the heap and back, for values that fit beside the tag and for values that never do.
#include "effect/compact_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Effect {
namespace {

static_assert(sizeof(CompactList<int>) == 8);
static_assert(sizeof(CompactList<double>) == 8);

// One operation applied alike to the list and to a vector that stands as the oracle.
template <typename T>
struct Step {
    std::string name;
    std::function<void(CompactList<T>&)> onList;
    std::function<void(std::vector<T>&)> onVector;
};

template <typename T, typename F>
Step<T> step(std::string name, F f) {
    return {std::move(name), f, f};
}

template <typename T>
void followVector() {
    const std::vector<Step<T>> steps = {
        step<T>("push to empty", [](auto& l) { l.push_back(1); }),
        step<T>("push onto the heap", [](auto& l) { l.push_back(2); }),
        step<T>("push again", [](auto& l) { l.push_back(3); }),
        step<T>("insert at the front", [](auto& l) { l.insert(l.begin(), 9); }),
        step<T>("insert an own element", [](auto& l) { l.insert(l.begin() + 1, l.back()); }),
        step<T>("erase before the end", [](auto& l) { l.erase(l.end() - 2); }),
        step<T>("resize larger", [](auto& l) { l.resize(7, -4); }),
        step<T>("resize smaller", [](auto& l) { l.resize(2); }),
        step<T>("assign an own element", [](auto& l) { l.assign(5, l.front()); }),
        step<T>("write through index", [](auto& l) { l[3] = 42; }),
        step<T>("insert a range",
                [](auto& l) {
                    const T more[] = {7, 8};
                    l.insert(l.end(), std::begin(more), std::end(more));
                }),
        step<T>("erase a range", [](auto& l) { l.erase(l.begin() + 1, l.begin() + 5); }),
        step<T>("clear", [](auto& l) { l.clear(); }),
        step<T>("push after clear", [](auto& l) { l.push_back(5); }),
        step<T>("list assign", [](auto& l) { l = {1, 2, 3, 4, 5, 6}; }),
        step<T>("short list assign", [](auto& l) { l = {8}; }),
        Step<T>{"move in a one-value list", [](CompactList<T>& l) { l = CompactList<T>{-6}; },
                [](std::vector<T>& v) { v = {-6}; }},
        step<T>("write the one value", [](auto& l) { l.front() = -1; }),
        step<T>("erase the one value", [](auto& l) { l.erase(l.begin()); }),
        step<T>("insert into the empty list", [](auto& l) { l.insert(l.end(), 4); }),
        step<T>("resize to none", [](auto& l) { l.resize(0); }),
        step<T>("resize to one", [](auto& l) { l.resize(1, 11); }),
        step<T>("vector assign",
                [](auto& l) {
                    l = std::vector<T>{3, 2, 1};
                }),
    };
    CompactList<T> list;
    std::vector<T> oracle;
    for (const auto& s : steps) {
        s.onList(list);
        s.onVector(oracle);
        ASSERT_EQ(list, oracle) << s.name;
        ASSERT_EQ(list.size(), oracle.size()) << s.name;
        ASSERT_EQ(list.empty(), oracle.empty()) << s.name;
        ASSERT_GE(list.capacity(), list.size()) << s.name;
        // Copies and moves keep the values, from the word and from heap space alike.
        CompactList<T> copy = list;
        EXPECT_EQ(copy, oracle) << s.name;
        CompactList<T> moved = std::move(copy);
        EXPECT_EQ(moved, oracle) << s.name;
        EXPECT_TRUE(copy.empty()) << s.name;
        copy = moved; // a moved-from list takes values again
        EXPECT_EQ(copy, oracle) << s.name;
        EXPECT_EQ(list.toVector(), oracle) << s.name;
    }
}

TEST(CompactList, FollowsAVectorThroughEveryEdit) {
    followVector<int>();
    followVector<double>();
}

TEST(CompactList, KeepsOneSmallValueInsideItsWord) {
    CompactList<int> ints{-7};
    EXPECT_EQ(ints.capacity(), 1u);
    const auto* inside = reinterpret_cast<const char*>(ints.data());
    EXPECT_TRUE(inside >= reinterpret_cast<const char*>(&ints) && inside < reinterpret_cast<const char*>(&ints + 1));
    // Every bit of the value survives beside the tag.
    for (int value : {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        ints.front() = value;
        EXPECT_EQ(ints, std::vector<int>{value});
        EXPECT_EQ(CompactList<int>(ints).front(), value);
    }
    ints.push_back(2);
    EXPECT_GT(ints.capacity(), 1u);
    EXPECT_EQ(ints, (std::vector<int>{std::numeric_limits<int>::max(), 2}));
    // A double never fits: an empty list holds no block and one value takes one.
    CompactList<double> doubles;
    EXPECT_EQ(doubles.capacity(), 0u);
    EXPECT_EQ(doubles.begin(), doubles.end());
    doubles.push_back(0.5);
    EXPECT_EQ(doubles, std::vector<double>{0.5});
}

// A list that carries its owner's rare record keeps that record through every edit of its values,
// also the ones that move the values from the word to the heap or to a larger block; copies and
// moves carry the values alone.
TEST(CompactList, KeepsItsExtraRecordThroughEveryEditOfItsValues) {
    struct Record {
        std::string text;
    };
    using List = CompactList<int, Record>;
    static_assert(sizeof(List) == 8);
    const struct {
        const char* name;
        std::function<void(List&)> edit;
        std::vector<int> expected;
    } cases[] = {
        {"push onto the heap", [](List& l) { l.push_back(2); }, {7, 2}},
        {"assign more", [](List& l) { l = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"resize larger", [](List& l) { l.resize(20, 3); },
         [] {
             std::vector<int> values(20, 3);
             values[0] = 7;
             return values;
         }()},
        {"clear", [](List& l) { l.clear(); }, {}},
        {"copy a plain list in",
         [](List& l) {
             l = List{1, 2, 3, 4, 5};
         },
         {1, 2, 3, 4, 5}},
        {"move a plain list in",
         [](List& l) {
             List other{4, 5, 6, 7, 8, 9, 10, 11, 12};
             l = std::move(other);
         },
         {4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        List list{7};
        EXPECT_EQ(list.extra(), nullptr);
        list.makeExtra().text = "own";
        EXPECT_EQ(list, std::vector<int>{7}); // the value moved out of the word
        c.edit(list);
        EXPECT_EQ(list, c.expected);
        ASSERT_NE(list.extra(), nullptr);
        EXPECT_EQ(list.extra()->text, "own");
        List copy = list;
        EXPECT_EQ(copy, list);
        EXPECT_EQ(copy.extra(), nullptr);
        List moved = std::move(copy);
        EXPECT_EQ(moved, list);
        EXPECT_EQ(moved.extra(), nullptr);
        ASSERT_NE(list.extra(), nullptr);
        list.dropExtra();
        EXPECT_EQ(list.extra(), nullptr);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(CompactList, ComparesElementByElement) {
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
        const CompactList<double> a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a.size() << " " << c.b.size();
        EXPECT_EQ(a == c.b, c.equal);
        EXPECT_EQ(c.b == a, c.equal);
    }
    EXPECT_THROW(CompactList<int>{}.at(0), std::out_of_range);
    EXPECT_THROW(CompactList<double>{}.at(0), std::out_of_range);
}

} // namespace
} // namespace Effect
