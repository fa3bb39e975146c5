// The rules every built-in effect's constructor follows.
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effects/builtin_effect.h"
#include "tests/effects/builtin_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;

// Needs the registry for the last test; the first two build single items with a null owner and do
// not use the service.
class Skeleton : public BuiltinTest::Registry {};

TEST_F(Skeleton, ANumberKeepsWholeSteps) {
    EffectItemNumber item(nullptr, "値", 0, -100, 100, 0.01);
    // Values are stored as whole numbers of steps: 12.346 / 0.01 = 1234.6, rounded to 1235, so
    // 12.35 is read back and written.
    item.setPointValue(12.346, 0);
    EXPECT_EQ(item.values[0], 1235);
    EXPECT_DOUBLE_EQ(item.getPointValue(0), 12.35);
    EXPECT_EQ(item.toString(), "12.35");
}

TEST_F(Skeleton, AColourThatMayBeUnsetStartsUnsetOnTheEmptyColour) {
    EffectItemColor optional(nullptr, ItemType::ColorOrNone, "色");
    // For this item type black doubles as the unset mark, so the flag is set and the text is
    // empty. White clears that state again.
    setDefaultColor(optional, 0, 0, 0);
    EXPECT_TRUE(optional.none);
    EXPECT_EQ(optional.toString(), "");
    setDefaultColor(optional, 255, 255, 255);
    EXPECT_EQ(optional.toString(), "ffffff");
    // A plain colour is never unset.
    EffectItemColor plain(nullptr, ItemType::Color, "色");
    setDefaultColor(plain, 0, 0, 0);
    EXPECT_EQ(plain.toString(), "000000");
}

TEST_F(Skeleton, NewInstancesStartFromTheConstructorsDefaults) {
    for (auto& [name, define] : service->effectMap) {
        SCOPED_TRACE(name);
        auto first = define.createEffect();
        auto second = define.createEffect();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->name, define.prototype->name);
        // Two instances made one after the other must agree in names, type codes, ranges and
        // defaults, so creating one may not change what the next starts from.
        EXPECT_EQ(BuiltinTest::describeItems(*first), BuiltinTest::describeItems(*second));
        // The time control's prototype was given its movement at registration.
        if (name != "時間制御(オブジェクト)") {
            EXPECT_EQ(BuiltinTest::describeItems(*first), BuiltinTest::describeItems(*define.prototype));
        }
    }
}

} // namespace
