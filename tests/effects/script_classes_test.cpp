// The camera and scene-change scripts: their headers as the registry builds them, and how they
// hand their script file's text to the host.
#include "effect/effect_context.h"
#include "effects/camera_script.h"
#include "effects/scene_change_script.h"
#include "tests/captured_log.h"
#include "tests/effects/recording_script_runner.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;

// Checks two script-backed effects without a script engine. Each test builds an effect from an
// in-memory record and, except for the header checks, calls its video entry point with a bare
// context. The fixture's recording runner then shows which code arrived and with which origin,
// while the captured log shows the warnings.
std::shared_ptr<ScriptRecord> recordOf(const std::string& name, const std::string& text) {
    auto record = std::make_shared<ScriptRecord>();
    record->name = name;
    record->text = text;
    return record;
}

class ScriptClasses : public ::testing::Test {
protected:
    void SetUp() override { setScriptRunner(&runner); }
    // The runner is a member of the fixture, so it is unregistered before it is destroyed;
    // otherwise the registered pointer would dangle.
    void TearDown() override { setScriptRunner(nullptr); }
    EffectTest::RecordingRunner runner;
};

TEST_F(ScriptClasses, HeadersOfTheScriptKinds) {
    CameraScript camera(recordOf("cam", ""));
    SceneChangeScript change(recordOf("wipe", ""));
    // Media and menu kind have separate columns because they can differ: the scene change is Video
    // but sits under ReplaceableControl.
    struct Row {
        EffectBase& effect;
        const char* name;
        EffectRole role;
        EffectMedia media, menuKind;
        const char* label;
    } const rows[] = {
        {camera, "cam", EffectRole::Filter, EffectMedia::Camera, EffectMedia::Camera, "カメラ効果"},
        {change, "wipe", EffectRole::Control, EffectMedia::Video, EffectMedia::ReplaceableControl, "シーンチェンジ"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(std::string(row.effect.name), row.name);
        EXPECT_EQ(row.effect.role, row.role) << row.name;
        EXPECT_EQ(row.effect.media, row.media) << row.name;
        EXPECT_EQ(row.effect.menuKind, row.menuKind) << row.name;
        EXPECT_EQ(std::string(row.effect.label), row.label);
        // An instance shares the record, so it is of the same definition.
        EXPECT_EQ(row.effect.createInstance()->name, row.effect.name) << row.name;
    }
}

TEST_F(ScriptClasses, ACameraScriptRunsItsFileTrustedAndAnErrorOnlyWarns) {
    CameraScript camera(recordOf("cam", "camera_param.z = -1000\n"));
    EffectContext context;
    // Results are taken by run index: the first run succeeds with an empty message, the second
    // throws.
    runner.results = {"", "!"};
    TestSupport::CapturedLog log;
    camera.prefetchVideo(context);
    camera.prefetchVideo(context);
    // The runner records the code before it throws, so the failed run is listed too.
    EXPECT_EQ(runner.codes, (std::vector<std::string>{"camera_param.z = -1000\n", "camera_param.z = -1000\n"}));
    EXPECT_EQ(runner.origins, (std::vector<ScriptOrigin>{ScriptOrigin::ScriptFile, ScriptOrigin::ScriptFile}));
    auto warnings = log.find("WARN", "Effect::CameraScript::preInputVideo");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "script exception: attempt to call a nil value");
    // An instance the host cannot make costs a warning too.
    runner.refuse = true;
    // This time createInstance throws before any run. The log keeps the earlier warning, so the
    // count goes from 1 to 2.
    camera.prefetchVideo(context);
    EXPECT_EQ(log.find("WARN", "Effect::CameraScript::preInputVideo").size(), 2u);
}

TEST_F(ScriptClasses, ASceneChangeScriptWithoutThePreviousPictureRunsNothing) {
    SceneChangeScript change(recordOf("wipe", "obj.draw()"));
    // No sceneChangeSource is set here, which is what makes the previous picture missing.
    EffectContext context;
    context.transform.x = 12;
    context.transform.alpha = 0.5f;
    TestSupport::CapturedLog log;
    change.controlVideo(context);
    EXPECT_TRUE(runner.codes.empty());
    auto warnings = log.find("WARN", "Effect::SceneChangeScript::controlVideo");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "no before frame buffer");
    // Even with the script skipped, the output view carries the context's own x and alpha.
    auto view = change.getOutputView(context);
    EXPECT_EQ(view.x, 12);
    EXPECT_EQ(view.alpha, 0.5f);
}

} // namespace
