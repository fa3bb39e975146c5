// The animation filters: their item tables, the swings of the quake, and the script filter
// through a recording script runner.
#include "effects/animation_filters.h"
#include "effects/hash_random.h"
#include "tests/captured_log.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/filter_test_support.h"
#include "tests/effects/movement_test_support.h"
#include "tests/effects/recording_script_runner.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

class AnimationFilters : public BuiltinTest::Registry {};

TEST_F(AnimationFilters, HeadersAndItems) {
    QuakeFilter quake;
    EXPECT_EQ(describeHeader(quake), "振動|3|1|1|アニメーション効果");
    EXPECT_EQ(describeItems(quake), (Lines{
                                        "X|1|10|-500|500|1",
                                        "Y|1|10|-500|500|1",
                                        "Z|1|0|-500|500|1",
                                        "周期|1|1|1|100|1",
                                        "ランダムに強さを変える|2|1",
                                        "複雑に振動|2|0",
                                    }));

    ScriptEdit script;
    EXPECT_EQ(describeHeader(script), "スクリプト制御|3|1|1|アニメーション効果");
    EXPECT_EQ(describeItems(script), (Lines{"スクリプト|4|"}));
}

TEST_F(AnimationFilters, EveryItemSurvivesASection) {
    QuakeFilter quake;
    ScriptEdit script;
    // The list type is spelled out because the two addresses have different pointer types, from
    // which no common element type could be deduced.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&quake, &script}) FilterTest::expectRoundTrip(*effect);
}

class Quake : public MovementTest::Registry {
protected:
    // The placement after the quake on a frame of an object of frames 0-99 at 30 fps.
    std::array<float, 3> shake(QuakeFilter& quake, int frame, int layer = 0, int index = 0) {
        // Runs the quake on a new context and returns the placement it leaves there. A null image
        // goes in, so a null result is what passing it on looks like. The index goes into
        // extra[0], by which the pieces of an object are told apart.
        auto context = contextAt(makeObject(0, 99), frame, layer);
        context.scene = &scene;
        context.extra[0] = index;
        EXPECT_FALSE(quake.filterVideo(context, nullptr)) << "the image passes untouched";
        return {context.transform.x, context.transform.y, context.transform.z};
    }
    // Leaves X, Y and Z alone, so they keep the defaults of the item table: 10, 10 and 0. The
    // expected swings in the tests rest on these.
    static void set(QuakeFilter& quake, int period, bool random, bool complex) {
        quake.period.setPointValue(period, 0);
        quake.randomStrength.value = random;
        quake.complex.value = complex;
    }
    Edit::Scene scene{0, 0}; // 30/1
};

TEST_F(Quake, PlainSwingsFollowTheSineOfTheirPeriodAndComplexOnesAddHalvedLevels) {
    struct Case {
        int period;
        bool complex;
        int frame;
        float x;
    };
    // The plain values fit 10 * sin(pi * frame / period): period 2 gives 0, 10, 0, -10, a full
    // cycle in 4 frames. For the complex case with period 8 at frame 2, the levels add 7.071 + 5 +
    // 0 + 0 = 12.071; at frame 3 they add 9.239 + 3.536 - 2.5 + 0, about 10.274.
    const Case cases[] = {
        {2, false, 0, 0},
        {2, false, 1, 10},
        {2, false, 2, 0},
        {2, false, 3, -10},
        // Levels of periods 8, 4, 2, 1 with weights 1, 1/2, 1/4, 1/8.
        {8, true, 2, 12.0711f},
        {8, true, 3, 10.2739f},
        // Period 1 swings on whole frames only: as good as no shake.
        {1, false, 5, 0},
    };
    for (const auto& c : cases) {
        QuakeFilter quake;
        set(quake, c.period, false, c.complex);
        const auto moved = shake(quake, c.frame);
        // The tolerance covers the rounding of the table's four decimals as well as float
        // arithmetic.
        EXPECT_NEAR(moved[0], c.x, 1e-3f) << c.period << " " << c.complex << " frame " << c.frame;
        EXPECT_NEAR(moved[1], c.x, 1e-3f) << "Y has the same amplitude";
        EXPECT_NEAR(moved[2], 0, 1e-6f) << "Z is 0";
    }
}

TEST_F(Quake, RandomStrengthsComeFromTheObjectAndTheSwingAndRepeatInEveryRun) {
    QuakeFilter quake;
    set(quake, 2, true, false);
    // A negative amplitude shows that the random strength scales the value and keeps its sign.
    quake.z.setPointValue(-20, 0);
    // Frame 1 of swing 0 is the crest: the strengths scale the amplitudes alone.
    const std::int32_t seed = ((((99 << 4) ^ 0) << 4) ^ 0) << 8;
    // With layer, piece and swing all 0, the seed above comes to 99 << 16, or 6488064. The draws
    // are chained, h1 for X, h2 for Y and h3 for Z, so changing their order or adding a draw
    // before them changes the expected shake.
    const auto h1 = HashRandom::next(HashRandom::seed(0, static_cast<std::uint64_t>(seed)));
    const auto h2 = HashRandom::next(h1), h3 = HashRandom::next(h2);
    const auto crest = shake(quake, 1);
    EXPECT_NEAR(crest[0], 10 * HashRandom::uniform(h1), 1e-4f);
    EXPECT_NEAR(crest[1], 10 * HashRandom::uniform(h2), 1e-4f);
    EXPECT_NEAR(crest[2], -20 * HashRandom::uniform(h3), 1e-4f);
    // Compared exactly, without a tolerance: the same frame must give identical floats when
    // rendered again.
    EXPECT_EQ(shake(quake, 1), crest) << "the same in every render";
    EXPECT_NE(shake(quake, 1, 1), crest) << "another layer shakes otherwise";
    EXPECT_NE(shake(quake, 1, 0, 1), crest) << "so does another piece";

    // Period 1 alternates the cosine's sign on every frame.
    set(quake, 1, true, false);
    // A sine would be zero on whole frames here, but a cosine gives +1 on frame 4 and -1 on frame
    // 5. The strength differs from swing to swing, so just the sign is checked.
    EXPECT_GT(shake(quake, 4)[0], 0);
    EXPECT_LT(shake(quake, 5)[0], 0);
}

// The images need the GPU service.
class ScriptControl : public FilterTest::GpuFilter {
protected:
    // The tests register the address of a local runner, which is gone by the time this runs.
    // Clearing it keeps a later test from calling through a dangling pointer, and lets the test of
    // a missing host find none.
    void TearDown() override {
        Effect::setScriptRunner(nullptr);
        FilterTest::GpuFilter::TearDown();
    }
};

TEST_F(ScriptControl, AnEmptyScriptPassesTheImageAndAMissingHostIsNamed) {
    ScriptEdit script;
    auto image = std::make_unique<Media::ResourceBuffer>(0, 0);
    // The address is noted before ownership moves into the filter. It is compared afterwards but
    // never dereferenced, since the returned image may already be destroyed.
    auto* given = image.get();
    EXPECT_EQ(script.filterVideo(context, std::move(image)).get(), given) << "no runner needed";

    // The same filter that just passed an image without a runner now has code to run, so the
    // missing host becomes an error.
    script.script.text = "obj.effect()";
    try {
        script.filterVideo(context, std::make_unique<Media::ResourceBuffer>(0, 0));
        FAIL() << "a script without a host must fail";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("script host"), std::string::npos) << error.what();
    }
}

TEST_F(ScriptControl, TheScriptRunsOnTheImageAndAnErrorKeepsItWithOneWarning) {
    EffectTest::RecordingRunner runner;
    // One result for each of the two runs below: the first goes through, and the second, "!", is
    // the one that has to end in a warning.
    runner.results = {"", "!"};
    Effect::setScriptRunner(&runner);
    ScriptEdit script;
    script.script.text = "obj.ox = 1";
    auto image = std::make_unique<Media::ResourceBuffer>(0, 0);
    auto* given = image.get();
    EXPECT_EQ(script.filterVideo(context, std::move(image)).get(), given);
    EXPECT_EQ(runner.codes, (std::vector<std::string>{"obj.ox = 1"}));
    EXPECT_EQ(runner.origins, (std::vector{Effect::ScriptOrigin::Project})) << "project text is restricted";

    // Capturing starts after the first run, so the single warning counted below belongs to the
    // second.
    TestSupport::CapturedLog log;
    image = std::make_unique<Media::ResourceBuffer>(0, 0);
    given = image.get();
    EXPECT_EQ(script.filterVideo(context, std::move(image)).get(), given) << "the frame goes on";
    const auto warnings = log.find("WARN", "Effect::ScriptEdit::filterVideo");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("script exception: "), std::string::npos);
}

TEST_F(ScriptControl, AScriptFileFilterRunsTheFilesCodeInEveryInstance) {
    EffectTest::RecordingRunner runner;
    Effect::setScriptRunner(&runner);
    // The code sits in a shared, constant record. The record's name becomes the effect's name, as
    // the header check below shows.
    ScriptFilter prototype(std::make_shared<const Effect::ScriptRecord>(
        Effect::ScriptRecord{.name = "揺れ", .text = "obj.oy = obj.oy + 1"}));
    EXPECT_EQ(describeHeader(prototype), "揺れ|3|1|1|アニメーション効果");
    // The image goes through the instance and not the prototype, so this also proves that
    // createInstance carries the script's code along.
    auto instance = prototype.createInstance();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->name, prototype.name) << "one definition";
    auto image = std::make_unique<Media::ResourceBuffer>(2, 2);
    auto* given = image.get();
    EXPECT_EQ(instance->filterVideo(context, std::move(image)).get(), given);
    EXPECT_EQ(runner.codes, (std::vector<std::string>{"obj.oy = obj.oy + 1"}));
    // The origin differs from the Project origin of ScriptEdit above; the runner is told where the
    // code came from.
    EXPECT_EQ(runner.origins, (std::vector{Effect::ScriptOrigin::ScriptFile})) << "a script file is trusted";
}

TEST_F(ScriptControl, AnInstanceTheHostCannotMakeCostsAWarningNotTheFrame) {
    EffectTest::RecordingRunner runner;
    // Makes the runner fail before any code runs, unlike the "!" result above, which belongs to a
    // run that took place.
    runner.refuse = true;
    Effect::setScriptRunner(&runner);
    ScriptEdit script;
    script.script.text = "obj.ox = 1";
    ScriptFilter filter(
        std::make_shared<const Effect::ScriptRecord>(Effect::ScriptRecord{.name = "揺れ", .text = "x"}));
    // The casts give both pointers the one type that the braced list needs. Both filters must
    // behave alike here, though one takes its code from an item and the other from a record.
    for (EffectBase* effect : {static_cast<EffectBase*>(&script), static_cast<EffectBase*>(&filter)}) {
        SCOPED_TRACE(effect->name);
        TestSupport::CapturedLog log;
        auto image = std::make_unique<Media::ResourceBuffer>(0, 0);
        auto* given = image.get();
        EXPECT_EQ(effect->filterVideo(context, std::move(image)).get(), given);
        const auto warnings = log.find("WARN");
        ASSERT_EQ(warnings.size(), 1u);
        // The whole text is compared, not a part of it, so both filters must report the refusal in
        // the same words.
        EXPECT_EQ(warnings[0].text, "script exception: lua recursive call limit exceeded.");
    }
    // Neither script was run, although both images came back.
    EXPECT_TRUE(runner.codes.empty());
}

TEST_F(ScriptControl, BuiltInScriptsHaveARecordNamedByTheEffectWithNoFolderOnTheDefaultEngine) {
    ScriptEdit script;
    // ASSERT, because the record is dereferenced on the next lines.
    ASSERT_TRUE(script.record);
    EXPECT_EQ(script.record->name, script.name);
    EXPECT_TRUE(script.record->folder.empty());
    EXPECT_FALSE(script.record->engine) << "the default engine, resolved when it runs";
    EXPECT_TRUE(script.itemMap.empty());
}

} // namespace
