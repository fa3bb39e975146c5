/*
 * Exercises a numeric effect item from its declaration through reading, editing and writing to its
 * value at a frame. Values are held as whole numbers, the shown value times a scale taken from the
 * step: with step 0.01 the scale is 100 and 12.5 is held as 1250. The text form lists the values,
 * then the movement's name, the option bits and, after a bar, parameters or a time curve. Most
 * tests load an item from such a text, change it, and compare the raw numbers or the text written
 * back. The movement decides how many values an item holds, so tests that need several set one
 * first.
 */
#include "effect/effect_item_number.h"
#include "foundation/exception.h"
#include "tests/captured_log.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace Effect;
using MovementTest::Registry;

// Adds nothing to the registry fixture but the name of the suite.
class NumberItem : public Registry {};

// The item of the examples: step 0.01, default 100, range 0 to 1000.
EffectItemNumber makeZoom(ItemList* owner = nullptr) { return EffectItemNumber(owner, "拡大率", 100, 0, 1000, 0.01); }

// An item made with an owner enters the owner's list by address. The default and the limits are
// stored scaled as well: 1000 x 100 = 100000.
TEST_F(NumberItem, ANewItemHoldsItsDefaultWithoutMovement) {
    ItemList items;
    EffectItemNumber item(&items, "拡大率", 100, 0, 1000, 0.01);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], &item);
    EXPECT_EQ(item.typeCode, ItemType::Number);
    EXPECT_EQ(item.values, std::vector<int>{10000});
    EXPECT_EQ(item.scale(), 100);
    EXPECT_EQ(item.minValue(), 0);
    EXPECT_EQ(item.maxValue(), 100000);
    EXPECT_EQ(item.movement(), noMoveMovement);
    EXPECT_EQ(item.toString(), "100.00");
}

// The text read, the text expected back, and the raw values held in between.
struct TextCase {
    const char* text;
    const char* written;
    std::vector<int> values;
};

// Reading rounds to the scale and clamps to the range: 12.345 is 1234.5, held as 1235, and -5
// becomes 0. Without a movement only the first number counts.
TEST_F(NumberItem, TextFormReadsAndWritesBack) {
    const TextCase cases[] = {
        {"12.345", "12.35", {1235}}, // half away from zero
        {"-5", "0.00", {0}}, // clamped to the minimum
        {"2000", "1000.00", {100000}},
        {"0.05", "0.05", {5}},
        {"  7", "7.00", {700}},
        {"1,2,3,移動無し,0", "1.00", {100}}, // the fixed point count keeps the first value
        {"0,50,直線移動,0", "0.00,50.00,直線移動,0", {0, 5000}},
        {"0.00,100.00,直線移動,3", "0.00,100.00,直線移動,3", {0, 10000}},
        {"0,100,ランダム移動,4|15", "0.00,100.00,ランダム移動,4|15", {0, 10000}},
        {"0,100,ランダム移動,4|0.5", "0.00,100.00,ランダム移動,4|0.5", {0, 10000}},
        {"0,100,ランダム移動,4|-0.0", "0.00,100.00,ランダム移動,4|-0", {0, 10000}},
        {"0,10,110,直線移動(時間制御),0|0.25,0.1,0.25,1",
         "0.00,10.00,110.00,直線移動(時間制御),0|0.25,0.1,0.25,1",
         {0, 1000, 11000}},
        // A movement without time curve ignores a curve part.
        {"0,100,直線移動,0|0.25,0.1,0.25,1", "0.00,100.00,直線移動,0", {0, 10000}},
        // Only the three known option bits are kept, so that the text written reads back.
        {"0,100,直線移動,-1", "0.00,100.00,直線移動,7", {0, 10000}},
        {"0,100,直線移動,4294967295", "0.00,100.00,直線移動,7", {0, 10000}},
        {"0,100,直線移動,-2", "0.00,100.00,直線移動,6", {0, 10000}},
        {"0,100,直線移動,11", "0.00,100.00,直線移動,3", {0, 10000}},
        {"0,100,直線移動,8", "0.00,100.00,直線移動,0", {0, 10000}},
    };
    for (const auto& entry : cases) {
        auto item = makeZoom();
        item.fromString(entry.text);
        EXPECT_EQ(item.values, entry.values) << entry.text;
        EXPECT_EQ(item.toString(), entry.written) << entry.text;
        // The written text must be readable and give an equal item, also where it differs from the
        // text first read.
        auto again = makeZoom();
        EXPECT_NO_THROW(again.fromString(item.toString())) << entry.text;
        EXPECT_TRUE(again.equals(item)) << entry.text;
    }
}

// The number of decimals follows the scale and not the value. The small values need their zeros
// filled in (5 is 0.05, not 0.5), and -5 must keep its sign although its whole part is 0.
TEST_F(NumberItem, ValueTextsKeepTheScalesDecimals) {
    struct Case {
        double step;
        int value;
        const char* text;
    } const cases[] = {
        {0.01, 5, "0.05"}, {0.01, 150, "1.50"},  {0.01, 0, "0.00"},   {0.01, -5, "-0.05"},
        {1, 7, "7"},       {0.1, -123, "-12.3"}, {0.001, 1, "0.001"}, {0.01, -100000, "-1000.00"},
    };
    for (const auto& entry : cases) {
        EffectItemNumber item(nullptr, "v", 0, -100000, 100000, entry.step);
        // Assigned directly, so that writing is tested without reading.
        item.values = {entry.value};
        EXPECT_EQ(item.toString(), entry.text) << entry.value;
    }
}

// One unit is 0.02 here, so 3 is written from 0.06 and 4999 from 99.98, just under the limit of
// 5000. The text must carry enough digits to round back to the same count.
TEST_F(NumberItem, AScaleThatIsNoPowerOfTenWritesTextThatReadsBackTheSame) {
    EffectItemNumber item(nullptr, "v", 0, -100, 100, 0.02); // scale 50
    ASSERT_EQ(item.scale(), 50);
    for (int value : {0, 1, 3, -7, 49, 4999}) {
        item.values = {value};
        auto text = item.toString();
        EffectItemNumber copy(nullptr, "v", 0, -100, 100, 0.02);
        copy.fromString(text);
        EXPECT_EQ(copy.values, std::vector<int>{value}) << text;
    }
}

// A name in first place leaves no value to hold. The item starts with two values, a movement and
// option bits, so a partial overwrite would show in its text.
TEST_F(NumberItem, ATextWithAMovementButNoValueIsRefusedAndChangesNothing) {
    auto item = makeZoom();
    item.fromString("0,100,直線移動,3");
    auto before = item.toString();
    try {
        item.fromString("直線移動,0");
        FAIL() << "no exception";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("invalid effect parameter."), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("Effect::EffectItemNumber::fromString"), std::string::npos);
    }
    EXPECT_EQ(item.toString(), before);
}

TEST_F(NumberItem, AFailedReadLeavesTheItemAsItWas) {
    auto item = makeZoom();
    // Starts with values, a movement, option bits and a curve all set, because each failing text
    // below breaks off at a different part and none may be stored before the whole has been read.
    item.fromString("0,10,110,直線移動(時間制御),3|0.25,0.1,0.25,1");
    auto before = item.toString();
    auto movementBefore = item.movement();
    // A bad number after the movement was found, a bad flag, a bad curve, an unknown movement.
    EXPECT_THROW(item.fromString("1,x,直線移動,0"), std::invalid_argument);
    EXPECT_THROW(item.fromString("1,2,直線移動,z"), std::invalid_argument);
    EXPECT_THROW(item.fromString("1,2,直線移動(時間制御),0|0.5,oops"), std::invalid_argument);
    EXPECT_THROW(item.fromString("1,2,謎の移動,0"), System::Exception);
    EXPECT_THROW(item.fromString("abc"), std::invalid_argument);
    EXPECT_EQ(item.toString(), before);
    EXPECT_EQ(item.movement(), movementBefore);
}

// None of these steps gives a usable scale: 0 has no inverse, 1/3 rounds to 0 and -0.01 would give
// -100. The item falls back to 1, with one warning each.
TEST_F(NumberItem, AStepWithoutScaleCountsInWholeUnitsAndWarns) {
    for (double step : {0.0, 3.0, -0.01}) {
        // Must exist before the item, because the warning comes from the constructor.
        TestSupport::CapturedLog log;
        EffectItemNumber item(nullptr, "段", 10, -50, 50, step);
        EXPECT_EQ(item.scale(), 1) << step;
        ASSERT_EQ(log.texts("WARN").size(), 1u) << step;
        EXPECT_EQ(item.values, std::vector<int>{10});
        EXPECT_EQ(item.minValue(), -50);
        EXPECT_EQ(item.maxValue(), 50);
        item.fromString("12.6");
        EXPECT_EQ(item.toString(), "13");
        EXPECT_DOUBLE_EQ(item.getPointValue(0), 13.0);
    }
    TestSupport::CapturedLog log;
    EffectItemNumber two(nullptr, "段", 10, 0, 50, 2.0); // 1/2 rounds to the scale 1
    EXPECT_EQ(two.scale(), 1);
    EXPECT_TRUE(log.texts("WARN").empty());
}

// One midpoint makes three points, 0 to 2. With a value for each point the index is direct; with
// only two values they belong to the first and last point. Indexes past either end go to the
// nearest end value.
TEST_F(NumberItem, SetValueFollowsThePointIndexRules) {
    // (values held, midpoints of the object, point index) -> values after storing 9
    struct Case {
        std::vector<int> values;
        int midpoints;
        int point;
        std::vector<int> expected;
    } const cases[] = {
        {{1, 2, 3}, 1, EffectItemNumber::EveryPoint, {900, 900, 900}},
        {{1}, 3, 2, {900}}, // a single value answers every point
        {{1}, 3, 100, {900}},
        {{1, 2}, 1, 1, {1, 2}}, // two values on three points: the middle one has none
        {{1, 2}, 1, 0, {900, 2}},
        {{1, 2}, 1, 2, {1, 900}},
        {{1, 2}, 1, 7, {1, 900}}, // beyond the end: the last value
        {{1, 2}, 1, -3, {900, 2}},
        {{1, 2, 3}, 1, 1, {1, 900, 3}}, // one value per point
    };
    for (const auto& entry : cases) {
        auto item = makeZoom();
        // Sets a movement that allows several values; the values themselves are then replaced by
        // the case's.
        item.fromString("0,0,直線移動,0");
        item.values = entry.values;
        item.setValue(entry.point, entry.midpoints, 9.0);
        EXPECT_EQ(item.values, entry.expected) << "point " << entry.point;
    }
}

// The amount is added in shown units and clamped: 99990 + 500 stops at 100000. The result tells
// whether the stored number changed, so the second call, already at the limit, returns false.
TEST_F(NumberItem, UpdateValueAtTheMaximumChangesOnce) {
    auto item = makeZoom();
    item.values = {99990};
    EXPECT_TRUE(item.updateValue(0, 0, 5.0));
    EXPECT_EQ(item.values, std::vector<int>{100000});
    EXPECT_FALSE(item.updateValue(0, 0, 5.0));
    EXPECT_EQ(item.values, std::vector<int>{100000});
    // Every point: true when any of them changed.
    item.fromString("1000,0,直線移動,0");
    // The first value is already at the maximum and only the second moves, which is enough for
    // true.
    EXPECT_TRUE(item.updateValue(EffectItemNumber::EveryPoint, 0, 1.0));
    EXPECT_EQ(item.values, (std::vector<int>{100000, 100}));
    // A point without a value of its own changes nothing.
    item.values = {0, 0};
    // Two values on three points: the middle one has nothing to change.
    EXPECT_FALSE(item.updateValue(1, 1, 1.0));
}

TEST_F(NumberItem, InsertPointUnderEachCondition) {
    // Keyed by the item's address, each entry a value in shown units and a point, where -1 leaves
    // the position to the caller. It is filled step by step, so entries of earlier items stay in
    // it.
    EffectItemNumber::PointValueMap map;
    // The default movement has a fixed point count: nothing is inserted.
    auto fixed = makeZoom();
    fixed.insertPoint(0, &map);
    EXPECT_EQ(fixed.values, std::vector<int>{10000});

    // Ignore midpoints: nothing.
    auto ignoring = makeZoom();
    ignoring.fromString("0,100,直線移動,4");
    ignoring.insertPoint(0);
    EXPECT_EQ(ignoring.values, (std::vector<int>{0, 10000}));

    // Without a map: the default after point p.
    auto plain = makeZoom();
    plain.fromString("0,50,100,直線移動,0");
    plain.insertPoint(0);
    EXPECT_EQ(plain.values, (std::vector<int>{0, 10000, 5000, 10000}));

    // A map without this item: the default.
    auto other = makeZoom();
    other.fromString("0,100,直線移動,0");
    map[&plain] = {3.0, -1};
    other.insertPoint(0, &map);
    EXPECT_EQ(other.values, (std::vector<int>{0, 10000, 10000}));

    // The mapped value, not clamped, at p + 1 when the mapped point is -1.
    auto mapped = makeZoom();
    mapped.fromString("0,100,直線移動,0");
    map[&mapped] = {2500.5, -1};
    mapped.insertPoint(0, &map);
    EXPECT_EQ(mapped.values, (std::vector<int>{0, 250050, 10000}));

    // The mapped point decides the position.
    auto placed = makeZoom();
    placed.fromString("0,10,20,直線移動,0");
    // The caller says point 0 but the entry says 1, so 7.00 lands at index 2, after the value 10.
    map[&placed] = {7.0, 1};
    placed.insertPoint(0, &map);
    EXPECT_EQ(placed.values, (std::vector<int>{0, 1000, 700, 2000}));
}

// Overwrites a value where inserting would add one. -3 x 100 = -300 is kept although the minimum
// is 0, index 7 falls on the last value, and without a map the default of 100 is stored. An item
// with a fixed point count is left alone.
TEST_F(NumberItem, RestorePointTakesTheMappedValueOrTheDefault) {
    auto item = makeZoom();
    item.fromString("0,10,20,直線移動,0");
    EffectItemNumber::PointValueMap map{{&item, {-3.0, -1}}};
    item.restorePoint(2, &map);
    EXPECT_EQ(item.values, (std::vector<int>{0, 1000, -300})); // not clamped
    item.restorePoint(7);
    EXPECT_EQ(item.values, (std::vector<int>{0, 1000, 10000}));
    auto fixed = makeZoom();
    fixed.values = {5};
    fixed.restorePoint(0);
    EXPECT_EQ(fixed.values, std::vector<int>{5});
}

// Without a curve the position passes through unchanged. Only the movement with time control
// applies one.
TEST_F(NumberItem, ApplyEasingWithOneCurveAndWithKeyPoints) {
    auto item = makeZoom();
    item.fromString("0,100,直線移動(時間制御),0");
    for (double x : {0.0, 0.3, 0.5, 1.0}) EXPECT_DOUBLE_EQ(item.applyEasing(x), x) << "no curve";

    // The second pair is measured back from the end, so four zeros put the handles on the ends
    // themselves, at (0, 0) and (1, 1), and the curve is the diagonal.
    item.setTimeCurve({0, 0, 0, 0}); // a straight line
    for (double x : {0.1, 0.3, 0.77}) EXPECT_NEAR(item.applyEasing(x), x, 1e-6);

    // The handles lie at (0.25, 0.1) and (1 - 0.25, 1 - 1) = (0.75, 0). At position 0.3 the
    // curve's parameter is about 0.32, which gives a height of about 0.077.
    item.setTimeCurve({0.25, 0.1, 0.25, 1});
    EXPECT_NEAR(item.applyEasing(0.3), 0.0770366075128414, 1e-9);
    EXPECT_NEAR(item.applyEasing(0.7), 0.3358194817756565, 1e-9);

    // Three keys of four numbers: position, height and a handle, which is added on the way out of
    // a key and subtracted on the way in. The first section runs from (0, 0) to (0.5, 0.8) with
    // handles at (0.2, 0.3) and (0.4, 0.7). At 0.5 the result is that key's own height.
    item.setTimeCurve({0, 0, 0.2, 0.3, 0.5, 0.8, 0.1, 0.1, 1, 1, 0.2, 0});
    EXPECT_NEAR(item.applyEasing(0.2), 0.32483946264561475, 1e-9);
    EXPECT_NEAR(item.applyEasing(0.5), 0.8, 1e-9);
    EXPECT_NEAR(item.applyEasing(0.75), 0.952499120254531, 1e-9);
    EXPECT_DOUBLE_EQ(item.applyEasing(1.5), 1.0); // beyond the last key: its height

    // Three and six numbers are neither one curve nor whole keys; the item then eases as if it had
    // none.
    for (auto curve : {std::vector<double>{0.1, 0.2, 0.3}, std::vector<double>{0, 0, 0.2, 0.3, 0.5, 0.8}}) {
        item.setTimeCurve(curve);
        EXPECT_DOUBLE_EQ(item.applyEasing(0.3), 0.3) << curve.size() << " entries";
    }
    // A movement without time curve never eases.
    item.fromString("0,100,直線移動,0");
    item.setTimeCurve({0.25, 0.1, 0.25, 1});
    EXPECT_DOUBLE_EQ(item.applyEasing(0.3), 0.3);
}

// The twin has another owner and another default but the same seed, so neither takes part. The
// wide item has the same name and another range, and its seed differs. The literal numbers pin the
// hash itself, not just its equality.
TEST_F(NumberItem, RandomSeedHashesTheNameAsUtf16) {
    auto zoom = makeZoom();
    EXPECT_EQ(zoom.getRandomSeed(), -1531431360);
    ItemList otherEffect;
    EffectItemNumber twin(&otherEffect, "拡大率", 50, 0, 1000, 0.01);
    EXPECT_EQ(twin.getRandomSeed(), zoom.getRandomSeed());
    EffectItemNumber wide(nullptr, "拡大率", 0, -100000, 100000, 0.01);
    EXPECT_EQ(wide.getRandomSeed(), -1026588736);
}

TEST_F(NumberItem, CopyCloneAndEqualityCoverTheValueNotTheLinks) {
    auto a = makeZoom();
    a.fromString("0,100,ランダム移動,4|20");
    // Items keep a pointer to their group, so it is declared before the linked item and outlives
    // it.
    EffectItemNumber::LinkedItems group;
    auto b = makeZoom();
    EffectItemNumber::linkItems(group, {&b});
    EXPECT_FALSE(a.equals(b));
    b.copyValue(a);
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(b.linkedItems(), &group);
    auto clone = b.clone();
    EXPECT_TRUE(clone->equals(a));
    EXPECT_EQ(static_cast<EffectItemNumber&>(*clone).linkedItems(), &group);
    EXPECT_EQ(static_cast<EffectItemNumber&>(*clone->clone()).linkedItems(), &group);
    // The clone copies back the value alone: the original keeps its own group.
    b.copyValue(*clone);
    EXPECT_EQ(b.linkedItems(), &group);
    // Both items now hold the same NaN parameter and are equal otherwise, so the comparison fails
    // on the NaN alone.
    b.setMovementParams({std::nan("")});
    a.setMovementParams(b.movementParams());
    EXPECT_FALSE(a.equals(b)); // a NaN never equals
}

// The raw number means nothing without its scale: 7.5 at step 0.5 is held as 15, which at the
// angle's scale of 100 would read as 0.15. Copying therefore brings the default, limits and scale
// along (1, -5 and 10 become 2, -10 and 20), while the zero label and the movement provider stay.
TEST_F(NumberItem, CopyTakesTheNumbersOfTheOtherDeclarationAndKeepsTheControlsOwnSettings) {
    EffectItemNumber angle(nullptr, "視野角", 0, 0, 120, 0.01);
    angle.setZeroLabel("既定値");
    const auto provider = [](std::vector<MovementDefine*>&) {};
    angle.setMovementProvider(provider);
    EffectItemNumber speed(nullptr, "速さ", 1, -5, 10, 0.5);
    speed.fromString("7.5");
    angle.copyValue(speed);
    EXPECT_TRUE(angle.equals(speed));
    EXPECT_EQ(angle.getPointValue(0), 7.5);
    EXPECT_EQ(angle.defaultValue(), 2);
    EXPECT_EQ(angle.minValue(), -10);
    EXPECT_EQ(angle.maxValue(), 20);
    EXPECT_EQ(angle.scale(), 2);
    EXPECT_STREQ(angle.zeroLabel(), "既定値");
    // The plus turns the lambda into a plain function pointer, the type the item holds, so that
    // the two can be compared.
    EXPECT_EQ(angle.movementProvider(), +provider);
    // The other item's declaration is untouched by the label of the first.
    EXPECT_EQ(speed.zeroLabel(), nullptr);
    EXPECT_EQ(makeZoom().zeroLabel(), nullptr);
}

TEST_F(NumberItem, ItemsDeclaredOnSeveralThreadsAtOnceEachKeepTheirOwnRange) {
    // Many declarations at once, as the threads that read a project make them; each thread
    // checks every item it made against what it declared.
    constexpr int threadCount = 6;
    constexpr int declarations = 300;
    // One counter per thread, each written by its own thread only, so no lock is needed; they are
    // read after the joins.
    std::vector<int> wrong(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 3; ++round) {
                for (int d = 0; d < declarations; ++d) {
                    // 7 and 300 share no factor, so every round visits each k from 0 to 299 once.
                    // The thread and the round shift the order, so equal declarations are made by
                    // several threads at different moments.
                    const int k = (d * 7 + t * 13 + round) % declarations;
                    EffectItemNumber item(nullptr, "n", k, -k - 1, k + 1, k % 2 ? 0.1 : 0.01);
                    const int scale = k % 2 ? 10 : 100;
                    // For k = 3 the scale is 10, the default 30 and the limits -40 and 40; numbers
                    // taken from another thread's declaration would not fit.
                    if (item.scale() != scale || item.defaultValue() != k * scale ||
                        item.minValue() != (-k - 1) * scale || item.maxValue() != (k + 1) * scale)
                        ++wrong[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(threadCount, 0));
}

// The argument is the number of midpoints, so 2 means four points. The random movement ignores
// midpoints and falls back to two values, with its default parameter of 15; the interpolating one
// keeps all four and sets both easing options. The straight movement must clear the options left
// by the one before.
TEST_F(NumberItem, UpdateMovementTakesTheMovementsOptionsAndDefaults) {
    auto item = makeZoom();
    item.useMovement(movement("ランダム移動"));
    item.resizeValues(4);
    item.updateMovement(2);
    EXPECT_EQ(item.flags, EffectItemNumber::IgnoreMidpoints);
    EXPECT_EQ(item.values.size(), 2u);
    EXPECT_EQ(item.movementParams(), std::vector<double>{15.0});

    item.useMovement(movement("補間移動"));
    item.resizeValues(4);
    item.updateMovement(2);
    EXPECT_EQ(item.flags, EffectItemNumber::Acceleration | EffectItemNumber::Deceleration);
    EXPECT_EQ(item.values.size(), 4u);
    EXPECT_TRUE(item.movementParams().empty());

    item.useMovement(movement("直線移動"));
    item.updateMovement(2);
    EXPECT_EQ(item.flags, 0u);
}

// A clone or copy starts with the same movement, curve and parameters, but changing them on one
// item must not reach the other.
TEST_F(NumberItem, MovementCurveAndParametersStayTheItemsOwn) {
    auto item = makeZoom();
    item.fromString("0,10,110,直線移動(時間制御),0|0.25,0.1,0.25,1");
    auto clone = item.clone();
    auto& copy = static_cast<EffectItemNumber&>(*clone);
    copy.setTimeCurve({0, 0, 0, 0});
    copy.useMovement(movement("直線移動"));
    EXPECT_EQ(item.toString(), "0.00,10.00,110.00,直線移動(時間制御),0|0.25,0.1,0.25,1");
    EXPECT_EQ(copy.timeCurve(), (std::vector<double>{0, 0, 0, 0}));

    auto other = makeZoom();
    other.copyValue(item);
    // The copy is edited in place and not given a new list, the way in which a list still shared
    // with the first item would show.
    other.editTimeCurve().front() = 0.5;
    EXPECT_DOUBLE_EQ(item.timeCurve().front(), 0.25);

    // Back to no movement with empty lists, an item reads and writes as one that never moved; a
    // parameter it keeps is still its own.
    struct Case {
        const char* text;
        const char* written;
        std::vector<double> params;
    };
    // Both texts come back as a plain 100.00, but the random movement's 15 stays in the item, so
    // only the first equals a new item.
    const Case cases[] = {
        {"0,100,直線移動,0", "100.00", {}},
        {"0,100,ランダム移動,4|15", "100.00", {15.0}},
    };
    for (const auto& c : cases) {
        auto plain = makeZoom();
        plain.fromString(c.text);
        plain.fromString("100");
        EXPECT_EQ(plain.toString(), c.written) << c.text;
        EXPECT_EQ(plain.movement(), noMoveMovement) << c.text;
        EXPECT_TRUE(plain.timeCurve().empty()) << c.text;
        EXPECT_EQ(plain.movementParams(), c.params) << c.text;
        EXPECT_EQ(plain.equals(makeZoom()), c.params.empty()) << c.text;
    }
}

// Shrinking drops the inner values and keeps the first and the last, 1 and 4 here. Growing repeats
// the last value.
TEST_F(NumberItem, ResizeKeepsTheEndValueLast) {
    auto item = makeZoom();
    item.fromString("1,2,3,4,直線移動,0");
    item.resizeValues(2);
    EXPECT_EQ(item.values, (std::vector<int>{100, 400}));
    item.resizeValues(4);
    EXPECT_EQ(item.values, (std::vector<int>{100, 400, 400, 400}));
}

TEST_F(NumberItem, MovementsKeepTheValueCountsTheyAsk) {
    auto item = makeZoom();
    item.resizeValues(5); // no movement: one value whatever the midpoints
    EXPECT_EQ(item.values, std::vector<int>{10000});

    // This movement has exactly two values: the second is filled from the first, and asking for
    // five changes nothing.
    item.setMovement(movieRangeMovement);
    EXPECT_EQ(item.values, (std::vector<int>{10000, 10000}));
    item.resizeValues(5);
    EXPECT_EQ(item.values.size(), 2u);

    // Parameters of another length are replaced by the movement's defaults.
    item.fromString("0,100,ランダム移動,4");
    // The random movement takes one parameter, so a list of two gives way to its default of 15
    // while a single 3 is accepted.
    item.setMovementParams({3.0, 4.0});
    EXPECT_EQ(item.getMovementParams(), std::vector<double>{15.0});
    item.setMovementParams({3.0});
    EXPECT_EQ(item.getMovementParams(), std::vector<double>{3.0});

    // The camera's target items take the movement but not the values.
    auto target = makeZoom();
    item.copyMovementTo(target);
    // The target keeps its own first value and gets a second one, a zero, to fit the movement; the
    // source's 0 and 100 do not come over.
    EXPECT_EQ(target.values, (std::vector<int>{10000, 0}));
    EXPECT_EQ(target.movement(), item.movement());
    EXPECT_EQ(target.flags, item.flags);
    EXPECT_EQ(target.movementParams(), std::vector<double>{3.0});
}

TEST_F(NumberItem, ValuesAtFramesUseTheObjectsSections) {
    // Frames 100 to 120 with a midpoint 10 frames in, so two sections that meet at frame 110.
    auto object = makeObject(100, 120, {10});
    auto item = makeZoom();
    item.fromString("0,100,50,直線移動,0");
    auto context = contextAt(object, 105);
    // Frame 105 is halfway from 0 to 100. Frame 115 is halfway through the second section, from
    // 100 down to 50, hence 75 and the position 1.5.
    EXPECT_DOUBLE_EQ(item.getValue(context), 50.0);
    EXPECT_DOUBLE_EQ(item.getValueAtFrame(context, 115), 75.0);
    EXPECT_DOUBLE_EQ(item.getSectionPosition(context, 115.0), 1.5);
    // Ignoring midpoints, the object is one section.
    item.fromString("0,100,直線移動,4");
    // Over the whole object frame 105 is 5 / 20 of the way and frame 115 is 15 / 20.
    EXPECT_DOUBLE_EQ(item.getValue(context), 25.0);
    EXPECT_DOUBLE_EQ(item.getSectionPosition(context, 115.0), 0.75);
}

TEST_F(NumberItem, PointEditableAtTheItemsOwnPoints) {
    auto object = makeObject(100, 120, {10});
    auto item = makeZoom();
    item.fromString("0,100,直線移動,0"); // two values on three points
    // The two values belong to the ends, frames 100 and 120. The midpoint at 110 has no value of
    // its own, and 104 is no point at all.
    EXPECT_TRUE(item.isPointEditable(contextAt(object, 100)));
    EXPECT_FALSE(item.isPointEditable(contextAt(object, 110)));
    EXPECT_FALSE(item.isPointEditable(contextAt(object, 104)));
    EXPECT_TRUE(item.isPointEditable(contextAt(object, 120)));
    // A third value gives the midpoint one of its own, so the same frame becomes editable.
    item.fromString("0,100,50,直線移動,0");
    EXPECT_TRUE(item.isPointEditable(contextAt(object, 110)));
    // With no items in the list there is none to forbid editing, even between points.
    EXPECT_TRUE(EffectItemNumber::isPointEditable(contextAt(object, 104), {}));
}

} // namespace
