// The hooks as the editor's own start-up installs them, seen from inside the process.
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/test_support.h"
#include "tests/ui/window/every_effect_project.h"
#include "tests/ui/window/in_process_program.h"
#include "tests/ui/window/x_display.h"
#include "ui/window/program_wiring.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

namespace X = TestSupport::X;

// Each test builds its own InProcessProgram as a local, so start-up and shutdown both happen
// inside the test body. The services, project and data folder a test reaches belong to that
// program's lifetime and are used while the local is still in scope.
class ProgramWiring : public X::DisplayTest {};

// The comparison runs both ways: a hook that start-up fills but the set lacks fails, and so does a
// name in the set whose hook is empty. Installing a new hook at start-up therefore means adding
// its exact name here.
TEST_F(ProgramWiring, EveryHookOfAnExistingSubsystemIsInstalled) {
    const std::set<std::string> filledNow = {
        "Menu::setMenuSettingStore",
        "Effect::setEffectConfig",
        "Effect::setColorSpaceNames",
        "Effect::setFontListSource",
        "Effect::setFigureChoiceList",
        "Effect::setTransitionChoiceList",
        "Effect::setMaskSceneSource",
        "Edit::EffectRegistry::setCurrent",
        "Edit::EditShell::saveFileDialog",
        "Edit::EditShell::footerProgress",
        "Effect::setEffectFileServices",
        "Effect::setMediaFileFilters",
        "Cache::setInputSource",
        "Cache::setDiscardListener",
        "Cache::setRenderService",
        "Plugin::OutputService::Shell",
        "Plugin::OutputService::Phases::builtinSavers",
        "Effect::setModelEnvironment",
        "Effect::setTemporaryImageLookup",
        "Effect::setImageCaches",
        "Resource::setSceneSizeSource",
        "Effect::setFigureRenderer",
        "Edit::EditShell::keyHolder",
        "Plugin::InputService::Phases::nativePlugin",
        "Plugin::InputService::Phases::pipe32Plugin",
        "Plugin::OutputService::Phases::nativePlugin",
        "Plugin::OutputService::Phases::pipe32Plugin",
        "Edit::SectionHooks::stopPlayback",
        "Render::PlayerHooks::refreshCursor",
        "Translate::TranslateService::setPlaybackStopper",
        "Cache::setOutputJobQuery",
        "Edit::EditShell::waitWaveformLoader",
        "Effect::EffectItemNumber::setOldValueConverter",
        "Edit::EditShell::setViewOption",
        "Window::WindowMouseService::Seams::executeShortcut",
        "Plugin::SaverDialogs::popupMenu",
    };
    // Declared outside the block because it is read after the program has gone.
    std::set<std::string> listed;
    {
        // The inner scope ends the program early, so that the last loop can look at the hooks as
        // shutdown leaves them.
        TestSupport::InProcessProgram program;
        for (const auto& hook : Window::describeHooks()) {
            listed.insert(hook.name);
            EXPECT_EQ(hook.installed, filledNow.contains(hook.name)) << hook.name << " (" << hook.filledBy << ")";
        }
    }
    // A name that describeHooks() does not report is never compared in the loop above, so a hook
    // renamed on one side only is caught here.
    for (const auto& name : filledNow) EXPECT_TRUE(listed.contains(name)) << name;
    // Released in reverse: nothing points into services that are gone.
    for (const auto& hook : Window::describeHooks())
        EXPECT_FALSE(hook.installed && (hook.name.starts_with("Effect::") || hook.name.starts_with("Cache::")))
            << hook.name;
}

TEST_F(ProgramWiring, ASavedDefaultSettingReachesANewObject) {
    // This default has no effect.name line, just the section and one value; the next test's
    // default carries the name too, so both forms are covered.
    TestSupport::InProcessProgram program(
        [](const TestSupport::DataFolder& data) { data.write("Default/ぼかし.effect", "[Effect.0]\r\n範囲=25\r\n"); });
    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.project.getScene(0);
    auto object = scene->createObject("ぼかし", 0, 0, 59);
    const auto file = program.data().file("blur.lmp2");
    edit.project.saveProjectFile(file);
    const std::string text = TestSupport::readFile(file);
    // The name and the value are searched as one run of text, so a 25 saved under another effect
    // or further down does not count.
    EXPECT_NE(text.find("effect.name=ぼかし\r\n範囲=25\r\n"), std::string::npos) << text;
}

TEST_F(ProgramWiring, AnEffectAddedWithASavedDefaultHoldsOneValuePerPoint) {
    TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
        data.write("Default/ぼかし.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n範囲=1,2,3,直線移動,0\r\n");
    });
    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.project.getScene(0);
    auto object = scene->createObject("画像ファイル", 0, 0, 59);
    // Both midpoints go in before the effect is added. With the two ends they make four points, so
    // addEffectByName has to fit the default's three values to an object that is already divided.
    object->insertMidpoint(20);
    object->insertMidpoint(40);
    object->addEffectByName("ぼかし");
    scene->flushLayers();
    const auto file = program.data().file("added.lmp2");
    edit.project.saveProjectFile(file);
    const std::string text = TestSupport::readFile(file);
    // Four points from a default of three: the added point takes the last value.
    EXPECT_NE(text.find("effect.name=ぼかし\r\n範囲=1,2,3,3,直線移動,0\r\n"), std::string::npos) << text;
    // Loading and saving again must give the same bytes: a reader that dropped the fourth value or
    // added a fifth would make the second file differ.
    edit.project.loadProjectFile(file);
    edit.project.saveProjectFile(file + ".again");
    EXPECT_EQ(TestSupport::readFile(file + ".again"), text);
}

TEST_F(ProgramWiring, AMovieKeepsItsColourSpace) {
    TestSupport::InProcessProgram program;
    const auto file = program.data().path() / "every.lmp2";
    const std::string text = TestSupport::writeEveryEffectProject(file, file.string());
    // The line breaks on both sides make this match a whole line, so a longer value that merely
    // starts the same way fails.
    EXPECT_NE(text.find("\r\nYUV=BT.709,1\r\n"), std::string::npos);
}

} // namespace
