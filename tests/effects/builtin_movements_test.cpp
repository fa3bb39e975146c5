#include "effect/curve.h"
#include "effects/builtin_movements.h"
#include "effects/hash_random.h"
#include "foundation/exception.h"
#include "foundation/message_box.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using namespace Effect;
using MovementTest::Registry;

class Movements : public Registry {
protected:
    // An item of the given text on the registry's movements.
    std::unique_ptr<EffectItemNumber> item(const char* text, const char* name = "値") {
        auto made = std::make_unique<EffectItemNumber>(nullptr, name, 0, -100000, 100000, 0.01);
        made->fromString(text);
        return made;
    }
};

TEST_F(Movements, TheEightRowsInTheirFixedOrder) {
    struct Row {
        const char* key;
        int pointCount, acceleration, deceleration, ignoreMidpoints;
        bool midpointAnchors, listed, usesTimeCurve;
        std::vector<double> params;
    } const rows[] = {
        {"移動無し", 1, -1, -1, 0, true, true, false, {}},
        {"再生範囲", 2, -1, -1, 0, true, false, false, {}},
        {"直線移動", -1, 0, 0, 0, true, true, false, {}},
        {"直線移動(時間制御)", -1, 0, 0, -1, false, true, true, {}},
        {"補間移動", -1, 1, 1, -1, true, true, false, {}},
        {"補間移動(時間制御)", -1, -1, -1, -1, false, true, true, {}},
        {"ランダム移動", -1, -1, -1, 2, true, true, false, {15.0}},
        {"瞬間移動", -1, -1, -1, -1, true, true, false, {}},
    };
    ASSERT_EQ(service->movementMap.size(), 8u);
    EXPECT_EQ(service->registrationCount, 8);
    for (int order = 0; order < 8; ++order) {
        const auto& row = rows[order];
        auto& define = service->findMovement(row.key);
        const auto& m = *define.movement;
        EXPECT_EQ(define.order, order) << row.key;
        EXPECT_EQ(define.label, "") << row.key;
        EXPECT_EQ(define.key, std::string("Movement.") + row.key);
        EXPECT_EQ(define.getName(), row.key);
        EXPECT_EQ(m.pointCount, row.pointCount) << row.key;
        EXPECT_EQ(m.acceleration, row.acceleration) << row.key;
        EXPECT_EQ(m.deceleration, row.deceleration) << row.key;
        EXPECT_EQ(m.ignoreMidpoints, row.ignoreMidpoints) << row.key;
        EXPECT_EQ(m.midpointAnchors, row.midpointAnchors) << row.key;
        EXPECT_EQ(m.listed, row.listed) << row.key;
        EXPECT_EQ(m.usesTimeCurve, row.usesTimeCurve) << row.key;
        EXPECT_EQ(m.defaultParams, row.params) << row.key;
        EXPECT_TRUE(m.defaultCurve.empty()) << row.key;
    }
    EXPECT_EQ(noMoveMovement, movement("移動無し"));
    EXPECT_EQ(linearSpeedMovement, movement("直線移動(時間制御)"));
    EXPECT_EQ(movieRangeMovement, movement("再生範囲"));
    EXPECT_FALSE(movement("ランダム移動")->showsMotionPath());
    EXPECT_TRUE(movement("直線移動")->showsMotionPath());

    std::vector<std::string> listed;
    for (auto* define : service->getMovementList()) listed.push_back(define->getName());
    EXPECT_EQ(listed, (std::vector<std::string>{"移動無し", "直線移動", "直線移動(時間制御)", "補間移動",
                                                "補間移動(時間制御)", "ランダム移動", "瞬間移動"}));
    // A numeric item's own provider may add the unlisted one.
    auto withRange = service->getMovementList(
        [&](std::vector<MovementDefine*>& list) { list.push_back(&service->findMovement("再生範囲")); });
    EXPECT_EQ(withRange.size(), 8u);
    EXPECT_EQ(withRange[1]->getName(), "再生範囲");
}

class BrokenMovement : public MovementBase {
public:
    BrokenMovement() { throw std::runtime_error("cannot build"); }
};

class SpareMovement : public MovementBase {
public:
    SpareMovement() { name = "予備"; }
};

TEST_F(Movements, ARefusedRegistrationIsReportedAndUsesUpItsNumber) {
    auto box = std::make_shared<System::RecordingMessageBox>();
    auto previous = System::MessageBox::install(box);
    EXPECT_EQ(service->registerMovement<NoMove>(), nullptr);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text,
              "Failed to register movement. [移動無し]\n\nDuplicate movements with the same key exist.");
    EXPECT_EQ(box->requests[0].icon, System::MessageBox::Icon::Error);
    EXPECT_EQ(noMoveMovement, movement("移動無し")); // the first one stays

    // A class that fails to build uses up no number; the duplicate did.
    EXPECT_EQ(service->registerMovement<BrokenMovement>(), nullptr);
    ASSERT_EQ(box->requests.size(), 2u);
    EXPECT_NE(box->requests[1].text.find("Failed to register movement. ["), std::string::npos);
    EXPECT_NE(box->requests[1].text.find("BrokenMovement]\n\ncannot build"), std::string::npos);

    ASSERT_NE(service->registerMovement<SpareMovement>(), nullptr);
    EXPECT_EQ(service->findMovement("予備").order, 9);
    System::MessageBox::install(previous);
}

TEST_F(Movements, AnUnknownNameIsNotFound) {
    try {
        service->findMovement("謎");
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("not found movement."), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("Effect::EffectService::findMovement"), std::string::npos);
    }
}

// Values at one section position: (item text, section index, count, offset, length, position) -> value.
struct Case {
    const char* name;
    const char* text;
    SectionPosition section;
    double expected;
};

TEST_F(Movements, ValuesAtSectionPositions) {
    const Case cases[] = {
        {"no move", "42", {0, 1, 5.0, 10, 0.5}, 42.0},
        {"play range reads its first value", "3,9,再生範囲,0", {0, 1, 5.0, 10, 0.5}, 3.0},
        {"linear, middle", "0,100,直線移動,0", {0, 1, 5.0, 10, 0.5}, 50.0},
        {"linear, accelerating", "0,100,直線移動,1", {0, 1, 5.0, 10, 0.5}, 31.25},
        {"linear, decelerating", "0,100,直線移動,2", {0, 1, 5.0, 10, 0.5}, 68.75},
        {"linear, both", "0,100,直線移動,3", {0, 1, 5.0, 10, 0.5}, 50.0},
        {"linear, second section not eased at its start", "0,100,200,直線移動,1", {1, 2, 5.0, 10, 0.75}, 150.0},
        {"linear, at a point", "0,100,200,直線移動,0", {1, 2, 0.0, 10, 0.5}, 100.0},
        {"instant, first section", "0,100,50,瞬間移動,0", {0, 2, 9.0, 10, 0.45}, 0.0},
        {"instant, second section", "0,100,50,瞬間移動,0", {1, 2, 3.0, 10, 0.65}, 100.0},
        {"linear time control passes the midpoint by distance",
         "0,10,110,直線移動(時間制御),0",
         {0, 2, 1.0, 10, 1.0 / 11.0},
         10.0},
        {"linear time control, half way", "0,10,110,直線移動(時間制御),0", {0, 2, 10.0, 20, 0.5}, 55.0},
        {"linear time control, end", "0,10,110,直線移動(時間制御),0", {1, 2, 10.0, 10, 1.0}, 110.0},
        {"interpolation, two points, start", "0,100,補間移動,3", {0, 1, 0.0, 10, 0.0}, 0.0},
        {"interpolation, two points, middle", "0,100,補間移動,3", {0, 1, 5.0, 10, 0.5}, 50.0},
        {"interpolation, two points, end", "0,100,補間移動,3", {0, 1, 10.0, 10, 1.0}, 100.0},
        {"interpolation time control, equal points", "7,7,7,補間移動(時間制御),0", {1, 2, 3.0, 10, 0.65}, 7.0},
        {"interpolation time control, start", "0,50,100,補間移動(時間制御),0", {0, 2, 0.0, 10, 0.0}, 0.0},
        {"interpolation time control, end", "0,50,100,補間移動(時間制御),0", {1, 2, 10.0, 10, 1.0}, 100.0},
        {"interpolation time control, straight middle", "0,50,100,補間移動(時間制御),0", {0, 2, 10.0, 10, 0.5}, 50.0},
        {"random, equal values", "5,5,ランダム移動,4", {0, 1, 37.0, 100, 0.37}, 5.0},
    };
    EffectContext context;
    for (const auto& entry : cases) {
        auto number = item(entry.text);
        double value = number->movement()->getValue(*number, entry.section, context);
        EXPECT_NEAR(value, entry.expected, 1e-9) << entry.name;
    }
}

TEST_F(Movements, InterpolationHasFlatEndsWithBothOptions) {
    auto number = item("0,100,補間移動,3");
    EffectContext context;
    auto at = [&](double offset) {
        return number->movement()->getValue(*number, {0, 1, offset, 100, offset / 100}, context);
    };
    // Flat at both ends: the first and last steps are far smaller than the middle ones.
    EXPECT_LT(at(1.0) - at(0.0), 0.1);
    EXPECT_LT(at(100.0) - at(99.0), 0.1);
    EXPECT_GT(at(51.0) - at(50.0), 1.0);
    EXPECT_NEAR(at(50.0), 50.0, 1e-9);
    for (double offset = 0; offset < 100; offset += 1) EXPECT_LE(at(offset), at(offset + 1)) << offset;
}

TEST_F(Movements, InterpolationWithoutOptionsFollowsTheSectionLengths) {
    auto object = makeObject(0, 30, {10});
    auto number = item("0,100,0,補間移動,0");
    auto context = contextAt(object, 10);
    EXPECT_NEAR(number->getValue(context), 100.0, 1e-9);
    EXPECT_NEAR(number->getValueAtFrame(context, 0), 0.0, 1e-9);
    EXPECT_NEAR(number->getValueAtFrame(context, 30), 0.0, 1e-9);
    // Without the acceleration option the curve does not start flat.
    EXPECT_GT(number->getValueAtFrame(context, 1) - number->getValueAtFrame(context, 0), 5.0);
}

TEST_F(Movements, TimeControlMovementsReportTheSegmentTheyReached) {
    auto linear = item("0,10,110,直線移動(時間制御),0");
    EXPECT_EQ(linear->movement()->getMovingSection(*linear, {0, 2, 1.0, 10, 0.05}), 0);
    EXPECT_EQ(linear->movement()->getMovingSection(*linear, {0, 2, 9.0, 10, 0.45}), 1);
    auto smooth = item("0,10,110,補間移動(時間制御),0");
    EXPECT_EQ(smooth->movement()->getMovingSection(*smooth, {0, 2, 9.0, 10, 0.45}), 1);
    EXPECT_EQ(movement("直線移動")->getMovingSection(*linear, {0, 2, 1.0, 10, 0.05}), -1);
}

TEST_F(Movements, LinearTimeControlWithAnEmptyLastSegmentStaysFinite) {
    // An easing curve that overshoots 1 walks past the end of a path whose last segment has no
    // length.
    auto number = item("0,10,10,直線移動(時間制御),0|0,1,0,-1");
    ASSERT_GT(number->applyEasing(0.6), 1.0);
    EffectContext context;
    double value = number->movement()->getValue(*number, {1, 2, 2.0, 10, 0.6}, context);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_DOUBLE_EQ(value, 10.0);
}

TEST_F(Movements, LinkedCoordinatesShareOnePath) {
    // X moves 0 -> 30 -> 30, Y 0 -> 0 -> 40, Z stays 0: the midpoint is passed at 30 / 70 of the way.
    EffectItemNumber x(nullptr, "X", 0, -1000, 1000, 0.01), y(nullptr, "Y", 0, -1000, 1000, 0.01),
        z(nullptr, "Z", 0, -1000, 1000, 0.01);
    EffectItemNumber::LinkedItems group;
    EffectItemNumber::linkItems(group, {&x, &y, &z});
    x.fromString("0,30,30,直線移動(時間制御),0");
    y.fromString("0,0,40,直線移動(時間制御),0");
    z.fromString("0,0,0,直線移動(時間制御),0");
    EffectContext context;
    EXPECT_NEAR(x.movement()->getValue(x, {0, 2, 0.0, 10, 0.3 / 0.7}, context), 30.0, 1e-9);
    EXPECT_NEAR(y.movement()->getValue(y, {0, 2, 0.0, 10, 0.3 / 0.7}, context), 0.0, 1e-9);
    EXPECT_NEAR(y.movement()->getValue(y, {0, 2, 0.0, 10, 0.65}, context), 15.5, 1e-9);
    // An item of another movement is not part of the path: X then counts itself twice with Z, and
    // its path ends at the midpoint.
    y.fromString("0,0,40,直線移動,0");
    EXPECT_NEAR(x.movement()->getValue(x, {0, 2, 0.0, 10, 0.25}, context), 7.5, 1e-9);
}

// A cubic Bezier from a to b with the inner controls c1 and c2, at t.
double bezier(double a, double c1, double c2, double b, double t) {
    double u = 1.0 - t;
    return u * u * u * a + 3 * c1 * t * u * u + 3 * c2 * t * t * u + b * t * t * t;
}

// Linked X, Y, Z through the points (0, 0), (18, 24), (54, -3), (30, -48), Z 0: the three
// segments are 30, 45 and 51 long and bend both ways. The points added beyond the ends are
// (0, -25), 25 from the first point, and (2, -69), 35 from the last.
struct PathCase {
    const char* name;
    const char* movement; // name and flags, and the time curve when there is one
    int end; // of an object starting at 0
    std::vector<int> midpoints;
    double time;
    double x, y;
};

TEST_F(Movements, AsymmetricPathsAndSections) {
    const PathCase cases[] = {
        // Sections 10, 15, 5; k 1, F 15, G 10, H 5: controls 0.45, 0.4375; m 0.5, Q 0.4578125.
        // R 30, S 45, U 51; X: C1 18 + (30*36 + 45*18)/75/3 = 26.4, C2 54 - (45*-24 + 51*36)/96/3 = 51.375;
        // Y: C1 24 + (30*-27 + 45*24)/75/3 = 25.2, C2 -3 - (45*-45 + 51*-27)/96/3 = 8.8125.
        {"interpolation, middle section",
         "補間移動,3",
         30,
         {10, 25},
         17.5,
         bezier(18, 26.4, 51.375, 54, 0.4578125),
         bezier(24, 25.2, 8.8125, -3, 0.4578125)},
        // k 0, F 10, G 10, H 15: controls 0.375, 0.7; Q 0.528125. Acceleration off: P(-1) = (0, -25).
        // R 25, S 30, U 45; X: C1 (25*18 + 30*0)/55/3 = 30/11, C2 18 - (30*36 + 45*18)/75/3 = 9.6;
        // Y: C1 (25*24 + 30*25)/55/3 = 90/11, C2 24 - (30*-27 + 45*24)/75/3 = 22.8.
        {"interpolation, first section, deceleration only",
         "補間移動,2",
         30,
         {10, 25},
         5.0,
         bezier(0, 30.0 / 11, 9.6, 18, 0.528125),
         bezier(0, 90.0 / 11, 22.8, 24, 0.528125)},
        // k 2, F 5, G 15, H 5: controls 0.1875, 0.625; Q 0.4296875. Deceleration off: P(4) = (2, -69).
        // R 45, S 51, U 35; X: C1 54 + (45*-24 + 51*36)/96/3 = 56.625, C2 30 - (51*-28 + 35*-24)/86/3;
        // Y: C1 -3 + (45*-45 + 51*-27)/96/3 = -14.8125, C2 -48 - (51*-21 + 35*-45)/86/3.
        {"interpolation, last section, acceleration only",
         "補間移動,1",
         30,
         {10, 25},
         27.5,
         bezier(54, 56.625, 30 + 2268.0 / 258, 30, 0.4296875),
         bezier(-3, -14.8125, -48 + 2646.0 / 258, -48, 0.4296875)},
        // Lengths 30*2, 45, 51*2 = 207; d 30: j 0, t 0.5, eased start: X (0, 0, 9, 18), Y (0, 0, 12, 24).
        {"linear time control, first segment, both options", "直線移動(時間制御),3", 207, {50, 120}, 30.0, 5.625, 7.5},
        // d 82.5: j 1, t 22.5/45 = 0.5, straight.
        {"linear time control, middle segment, both options", "直線移動(時間制御),3", 207, {50, 120}, 82.5, 36.0, 10.5},
        // d 156: j 2, t 51/102 = 0.5, eased end: X (54, 42, 30, 30), Y (-3, -25.5, -48, -48).
        {"linear time control, last segment, both options",
         "直線移動(時間制御),3",
         207,
         {50, 120},
         156.0,
         37.5,
         -33.9375},
        // Curve (1.5, 0, 1, 1): p1 1.5 -> 1, p2 0; x 0.5 -> t 0.5 -> y 0.125; d 0.125*126 = 15.75: j 0,
        // t 0.525: X 0.525*18, Y 0.525*24.
        {"linear time control, curve control beyond 1",
         "直線移動(時間制御),0|1.5,0,1,1",
         126,
         {40, 90},
         63.0,
         9.45,
         12.6},
        // Lengths 25 | 30, 45, 51 | 35 = 126; d 15: j 0, t 0.5, L 25, 30, 45: controls 4/11, 11/15, Q 59/110.
        // X: C1 (18*25 + 30*0)/55/3 = 30/11, C2 18 - (18*45 + 30*36)/75/3 = 9.6;
        // Y: C1 (24*25 + 30*25)/55/3 = 90/11, C2 24 - (24*45 + 30*-27)/75/3 = 22.8.
        {"interpolation time control, first segment",
         "補間移動(時間制御),0",
         126,
         {40, 90},
         15.0,
         bezier(0, 30.0 / 11, 9.6, 18, 59.0 / 110),
         bezier(0, 90.0 / 11, 22.8, 24, 59.0 / 110)},
        // d 52.5: j 1, t 0.5, L 30, 45, 51: controls 0.4, 0.6875, Q 0.5328125.
        // X: C1 18 + (36*30 + 45*18)/75/3 = 26.4, C2 54 - (36*51 + 45*-24)/96/3 = 51.375;
        // Y: C1 24 + (-27*30 + 45*24)/75/3 = 25.2, C2 -3 - (-27*51 + 45*-45)/96/3 = 8.8125.
        {"interpolation time control, middle segment",
         "補間移動(時間制御),0",
         126,
         {40, 90},
         52.5,
         bezier(18, 26.4, 51.375, 54, 0.5328125),
         bezier(24, 25.2, 8.8125, -3, 0.5328125)},
        // d 100.5: j 2, t 0.5, L 45, 51, 35: controls 17/48, 26/43, Q 2667/5504.
        // X: C1 54 + (-24*45 + 51*36)/96/3 = 56.625, C2 30 - (-24*35 + 51*-28)/86/3;
        // Y: C1 -3 + (-45*45 + 51*-27)/96/3 = -14.8125, C2 -48 - (-45*35 + 51*-21)/86/3.
        {"interpolation time control, last segment",
         "補間移動(時間制御),0",
         126,
         {40, 90},
         100.5,
         bezier(54, 56.625, 30 + 2268.0 / 258, 30, 2667.0 / 5504),
         bezier(-3, -14.8125, -48 + 2646.0 / 258, -48, 2667.0 / 5504)},
    };
    for (const auto& entry : cases) {
        EffectItemNumber x(nullptr, "X", 0, -1000, 1000, 0.01), y(nullptr, "Y", 0, -1000, 1000, 0.01),
            z(nullptr, "Z", 0, -1000, 1000, 0.01);
        EffectItemNumber::LinkedItems group;
        EffectItemNumber::linkItems(group, {&x, &y, &z});
        x.fromString(std::string("0,18,54,30,") + entry.movement);
        y.fromString(std::string("0,24,-3,-48,") + entry.movement);
        z.fromString(std::string("0,0,0,0,") + entry.movement);
        auto object = makeObject(0, entry.end, entry.midpoints);
        auto context = contextAt(object, entry.time);
        EXPECT_NEAR(x.getValueAtFrame(context, entry.time), entry.x, 1e-9) << entry.name;
        EXPECT_NEAR(y.getValueAtFrame(context, entry.time), entry.y, 1e-9) << entry.name;
    }
}

TEST_F(Movements, InstantMoveOwnsEveryPointButTheLast) {
    auto number = item("0,100,50,瞬間移動,0");
    const auto* instant = number->movement();
    EXPECT_TRUE(instant->isOwnPoint(*number, 0));
    EXPECT_TRUE(instant->isOwnPoint(*number, 1));
    EXPECT_FALSE(instant->isOwnPoint(*number, 2));
    EXPECT_TRUE(movement("直線移動")->isOwnPoint(*number, 2));
}

TEST_F(Movements, RandomMoveIsDeterministicAndStepsEveryInterval) {
    auto object = makeObject(40, 200);
    auto number = item("0,100,ランダム移動,4|15", "ゆれ");
    auto context = contextAt(object, 40, 3);

    // The walk passes through one random value per 15 frames, drawn from the item's seed mixed
    // with the sub-object index (0), the object's start and the layer.
    std::uint32_t mixed = ((0u << 8 ^ 40u) << 8) ^ 3u;
    auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(number->getRandomSeed()) ^ mixed);
    auto drawn = [&](std::int64_t i) {
        return HashRandom::uniform(HashRandom::next(
                   HashRandom::seed(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(std::int64_t(seed))))) *
               100.0;
    };
    for (int step = 0; step < 8; ++step)
        EXPECT_NEAR(number->getValueAtFrame(context, 40 + 15 * step), drawn(step), 1e-9) << step;

    // Between two steps: the smooth curve through the neighbours.
    double r0 = drawn(0), r1 = drawn(1), r2 = drawn(2), r3 = drawn(3);
    double c1 = smoothThreePoints(r0, r1, r2), c2 = smoothThreePoints(r3, r2, r1);
    double c = 7.0 / 15.0, u = 1.0 - c;
    double expected = u * u * u * r1 + 3 * c * u * u * c1 + 3 * c * c * u * c2 + c * c * c * r2;
    EXPECT_NEAR(number->getValueAtFrame(context, 40 + 15 + 7), expected, 1e-9);

    // The same item name, range, layer and start give the same walk; another layer another one.
    auto twin = item("0,100,ランダム移動,4|15", "ゆれ");
    EXPECT_DOUBLE_EQ(twin->getValueAtFrame(context, 77), number->getValueAtFrame(context, 77));
    auto otherLayer = contextAt(object, 40, 4);
    EXPECT_NE(number->getValueAtFrame(otherLayer, 77), number->getValueAtFrame(context, 77));

    // Another interval steps elsewhere.
    number->fromString("0,100,ランダム移動,4|10");
    EXPECT_NEAR(number->getValueAtFrame(context, 40 + 20), drawn(2), 1e-9);
}

} // namespace
