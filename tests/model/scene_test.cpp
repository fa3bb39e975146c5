/*
 * Checks the frame rate lookup, the validation of scene settings, the texts shown for a scene,
 * group membership and the matching of media kinds. Tests that depend on the frame-rate table or
 * on translated names hold a local InstalledSettings, while the others run without one and see
 * quotients and English names. The refusal tests also look at the scene afterwards, because a
 * refused value must leave the earlier settings in place.
 */
#include "model/frame_rate.h"
#include "model/group.h"
#include "model/model_settings.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/foundation/setting_scope.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

namespace {

// The program's services with a frame-rate table of the test's own and a language file whose
// "Name" table translates "Scene".
struct InstalledSettings {
    // With no argument the test's own [FrameRate] section holds no lines, so a test that only
    // needs the translated "Scene" can leave it out.
    explicit InstalledSettings(const std::string& frameRates = {})
        : scope("[FrameRate]\r\n" + frameRates, "[Name]\r\nScene=シーン\r\n") {}
    TestSupport::SettingScope scope;
};

// A match returns the key as written: 30000/1001 gives 29.97, although the quotient is 29.97003.
// 25000/1001 and 30/2 match no line and fall back to the division, so 30/2 gives 15.
TEST(FrameRate, ReadsTheKeyOfAMatchingFrameRateLine) {
    InstalledSettings installed("abc=30000/1001\r\n" // key not a number: skipped
                                "29.98=30000/x\r\n" // scale not a number: skipped
                                "24=24\r\n25=25/1\r\n"); // 29.97 and 59.94 come from the program's document
    struct Case {
        int rate;
        int scale;
        double value;
    };
    const Case cases[] = {{30000, 1001, 29.97},          {60000, 1001, 59.94}, {24, 1, 24.0}, {25, 1, 25.0},
                          {25000, 1001, 25000.0 / 1001}, {30, 1, 30.0},        {30, 2, 15.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Edit::getFrameRateValue(c.rate, c.scale), c.value) << c.rate;
}

// The quotient 29.97002997 is far enough from 29.97 for EXPECT_DOUBLE_EQ to tell the two lookups
// apart.
TEST(FrameRate, WithoutATableIsTheQuotient) { EXPECT_DOUBLE_EQ(Edit::getFrameRateValue(30000, 1001), 30000.0 / 1001); }

// Negative values are refused like zero, both by the bare lookup and by the scene's setter.
TEST(FrameRate, ZeroRateOrScaleIsRefused) {
    struct Case {
        int rate;
        int scale;
    };
    const Case cases[] = {{30, 0}, {0, 1}, {-30, 1}, {30, -1}};
    for (const auto& c : cases) {
        EXPECT_THROW(Edit::getFrameRateValue(c.rate, c.scale), System::Exception);
        Edit::Scene scene(0, 0);
        EXPECT_THROW(scene.setFrameRate(c.rate, c.scale), System::Exception);
        // Both getters are needed: for 30/0 the rate equals the default, so only the scale could
        // show a half-applied call, and for 0/1 only the rate could.
        EXPECT_EQ(scene.getRate(), 30);
        EXPECT_EQ(scene.getScale(), 1);
    }
    // The loop above already requires 30/0 to throw, so this block only has to look at the
    // message.
    try {
        Edit::getFrameRateValue(30, 0);
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("invalid frame rate."), std::string::npos);
    }
}

// The one check that files, dialogs and edit commands share: what it lets through saves and opens again.
TEST(Scene, SettingsAreCheckedAsTheReaderChecksThem) {
    struct Case {
        const char* what;
        Edit::SceneValues values;
        const char* refusal; // nullptr: accepted
    };
    // Each case starts from a fresh valid set and changes only what it names. The size and rate
    // differ from the scene's defaults, so a partly applied refusal would show.
    const auto with = [](auto change) {
        Edit::SceneValues values{"Main", 1280, 720, 24, 1, 48000};
        change(values);
        return values;
    };
    const Case cases[] = {
        {"plain", with([](auto&) {}), nullptr},
        {"no name given", with([](auto& v) { v.name.reset(); }), nullptr},
        {"smallest and largest", with([](auto& v) { v.width = 32, v.height = 16384, v.audioRate = 3072000; }), nullptr},
        {"name with LF", with([](auto& v) { v.name = "a\nb"; }), "name contains a line break."},
        {"name with CR", with([](auto& v) { v.name = "a\rb"; }), "name contains a line break."},
        {"width 20", with([](auto& v) { v.width = 20; }), "invalid video size."},
        {"height 20000", with([](auto& v) { v.height = 20000; }), "invalid video size."},
        {"rate 0", with([](auto& v) { v.rate = 0; }), "invalid frame rate."},
        {"scale -1", with([](auto& v) { v.scale = -1; }), "invalid frame rate."},
        {"audio rate 0", with([](auto& v) { v.audioRate = 0; }), "invalid audio rate."},
        {"audio rate too high", with([](auto& v) { v.audioRate = 3072001; }), "invalid audio rate."},
    };
    for (const auto& c : cases) {
        // Scene number 1 without a name of its own is called "Scene1", which is also what a set
        // without a name must leave.
        Edit::Scene scene(1, 0);
        try {
            scene.setValues(c.values, "test");
            EXPECT_EQ(c.refusal, nullptr) << c.what;
            EXPECT_EQ(scene.name, c.values.name.value_or("Scene1")) << c.what;
            EXPECT_EQ(scene.width, c.values.width) << c.what;
            EXPECT_EQ(scene.getRate(), c.values.rate) << c.what;
            EXPECT_EQ(scene.audioRate, c.values.audioRate) << c.what;
        } catch (const System::Exception& error) {
            // Has to be an ASSERT: an unexpected refusal must end the test before the null pointer
            // reaches find below.
            ASSERT_NE(c.refusal, nullptr) << c.what << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << c.what << ": " << error.what();
            // Nothing of a refused set is kept.
            EXPECT_EQ(scene.name, "Scene1") << c.what;
            EXPECT_EQ(scene.width, 1920) << c.what;
            EXPECT_EQ(scene.height, 1080) << c.what;
            EXPECT_EQ(scene.getRate(), 30) << c.what;
            EXPECT_EQ(scene.audioRate, 48000) << c.what;
        }
    }
}

// The end frame is inclusive, so 0 to 3596 makes 3597 frames, and 3597 / 29.97 is just over 120
// seconds.
TEST(Scene, InfoTipText) {
    InstalledSettings installed;
    Edit::Scene scene(2, 0);
    scene.width = 1280;
    scene.height = 720;
    scene.setFrameRate(30000, 1001);
    scene.audioRate = 44100;
    scene.addObject(0, 0, 3596); // 3597 frames at 29.97 fps: 120.0 seconds
    scene.flushLayers();
    EXPECT_EQ(scene.getInfoTipText(), "シーン2\nTotalTime: 00:02:00\nVideo: 1280 x 720 / 29.97fps\nAudio: 44.1khz\n");
}

// The English names have to be checked before the language file is installed.
TEST(Scene, DisplayNames) {
    EXPECT_EQ(Edit::sceneDisplayName(0), "Root");
    EXPECT_EQ(Edit::sceneDisplayName(1), "Scene1");
    InstalledSettings installed;
    EXPECT_EQ(Edit::sceneDisplayName(12), "シーン12");
}

TEST(Groups, MembersComeAndGo) {
    Edit::Scene scene(0, 0);
    auto group = std::make_shared<Edit::Group>();
    auto a = scene.addObject(0, 0, 9);
    auto b = scene.addObject(1, 0, 9);
    auto off = std::make_shared<Edit::Object>();
    for (auto* object : {a.get(), b.get(), off.get()}) Edit::addObjectToGroup(*object, group);
    scene.flushLayers();
    EXPECT_EQ(group->members.size(), 3u);
    // Only a and b lie in the scene; off is a member of the group without being on a layer.
    EXPECT_EQ(Edit::getGroupObjects(*group, scene).size(), 2u);

    auto other = std::make_shared<Edit::Group>();
    // Joining another group leaves the old one, since an object belongs to one group at a time.
    Edit::addObjectToGroup(*b, other);
    EXPECT_EQ(group->members.size(), 2u);
    EXPECT_EQ(b->group, other);
    Edit::removeObjectFromGroup(*a);
    EXPECT_EQ(a->group, nullptr);
    EXPECT_EQ(group->members.size(), 1u);
    off.reset(); // a member that goes away leaves the set
    EXPECT_TRUE(group->members.empty());
}

TEST(Scene, MediaKindRequests) {
    // requested kind (rows) against the object's head media kind (columns 1 to 4)
    struct Case {
        int requested;
        bool answers[4];
    };
    // Request 0 accepts everything. The other rows follow shared bits: 1 accepts 1 and 3 but not
    // 2, and 4 accepts only itself.
    const Case cases[] = {{0, {true, true, true, true}},
                          {1, {true, false, true, false}},
                          {2, {false, true, true, false}},
                          {3, {true, true, true, false}},
                          {4, {false, false, false, true}}};
    for (const auto& c : cases)
        for (int kind = 1; kind <= 4; ++kind)
            EXPECT_EQ(Edit::isMediaKindRequested(static_cast<Effect::EffectMedia>(c.requested),
                                                 static_cast<Effect::EffectMedia>(kind)),
                      c.answers[kind - 1])
                << c.requested << "/" << kind;
}

} // namespace
