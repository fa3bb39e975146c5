// The edit commands through the editor's own start-up: a scene made for a dropped movie through the
// real input service and registry, objects created, split, cut, pasted and duplicated, each step
// taken back by undo; compared through the saved project text.
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "foundation/service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/io/media_fixtures.h"
#include "tests/model/saved_timeline.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;

class EditCommandProgram : public X::DisplayTest {};

std::vector<std::string> effectNames(const Edit::Object& object) {
    std::vector<std::string> names;
    for (const auto& effect : object.effects) names.push_back(effect->name);
    return names;
}

TEST_F(EditCommandProgram, CommandsEditAMovieSceneAndUndoTakesEachBack) {
    // Two seconds of 160 x 90 at 30 frames per second with a 44100 Hz tone.
    const auto movie = TestSupport::makeMedia("edit_command_movie.avi",
                                              {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=2", "-f", "lavfi", "-i",
                                               "sine=frequency=440:duration=2", "-c:v", "mjpeg", "-c:a", "pcm_s16le"});
    TestSupport::InProcessProgram program;
    TestSupport::CapturedLog log;
    auto& edit = System::Service<Edit::EditService>::get();
    auto& undo = Undo::UndoService::get();
    std::vector<std::string> dialogs;
    edit.seams.sceneDialog = [&](const std::string&, Edit::SceneValues& values) {
        dialogs.push_back(fmt::format("{} {}x{} {}/{} {}", values.name.value_or(""), values.width, values.height,
                                      values.rate, values.scale, values.audioRate));
        return true;
    };
    const auto timeline = [&] {
        const auto file = program.data().file("edit.lmp2");
        edit.project.saveProjectFile(file);
        return EditTest::savedTimeline(TestSupport::readFile(file));
    };

    Edit::EditCommand command(edit);
    ASSERT_TRUE(command.createSceneObjectFromFile(movie.string()));
    // The scene takes the movie's size and rates as the input service reads them.
    EXPECT_EQ(dialogs, std::vector<std::string>{"edit_command_movie 160x90 30/1 44100"});
    auto scene = edit.getCurrentScene();
    ASSERT_EQ(scene->number, 1);
    ASSERT_TRUE(scene->focusObject);
    EXPECT_EQ(effectNames(*scene->focusObject).front(), "動画ファイル");
    // The movie object fits the file's 60 frames.
    EXPECT_EQ(timeline(), "s1/0:0,59*");

    command.createObject("図形", 1, 0);
    EXPECT_EQ(timeline(), "s1/0:0,59 s1/1:0,80*");

    for (int layer : {0, 1}) edit.selectObject(scene->getLayerEntry(layer).objects.front(), false);
    command.splitObject(30);
    EXPECT_EQ(timeline(), "s1/0:0,29 s1/0:30,59 s1/1:0,29 s1/1:30,80*");
    EXPECT_TRUE(scene->selection.objects.empty());

    // The focus object crosses the range: its middle goes, the rest closes up, the cursor follows.
    scene->frameRangeStart = 40;
    scene->frameRangeEnd = 49;
    scene->cursorFrame = 60;
    command.cutObject(true);
    EXPECT_EQ(timeline(), "s1/0:0,29 s1/0:30,59 s1/1:0,29 s1/1:30,39 s1/1:40,70*");
    EXPECT_EQ(scene->cursorFrame, 50);
    EXPECT_EQ(scene->frameRangeStart, -1);

    command.pasteObject(3, 100);
    command.duplicateObject();
    EXPECT_EQ(timeline(), "s1/0:0,29 s1/0:30,59 s1/1:0,29 s1/1:30,39 s1/1:40,70* s1/2:40,70 s1/3:100,109");

    std::vector<std::string> lines;
    for (const auto& line : log.find("INFO"))
        if (line.source.starts_with("Edit::EditCommand::")) lines.push_back(line.text);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"create object [動画ファイル] layer=0 frame=0",
                                        "create object [図形] layer=1 frame=0", "split object num=2 frame=30",
                                        "cut range object num=1", "paste object num=1", "duplicate object num=1"}));

    // Six steps, each undone in turn.
    const std::vector<std::string> before{
        "s1/0:0,29 s1/0:30,59 s1/1:0,29 s1/1:30,39 s1/1:40,70 s1/3:100,109",
        "s1/0:0,29 s1/0:30,59 s1/1:0,29 s1/1:30,39 s1/1:40,70",
        "s1/0:0,29 s1/0:30,59 s1/1:0,29 s1/1:30,80",
        "s1/0:0,59 s1/1:0,80",
        "s1/0:0,59",
        "",
    };
    for (const auto& expected : before) {
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        auto text = timeline();
        std::erase(text, '*');
        EXPECT_EQ(text, expected);
    }
    EXPECT_FALSE(undo.canUndo());
}

} // namespace

TEST_F(EditCommandProgram, EffectMenuEntriesAndAliasesRunTheEditCommands) {
    TestSupport::InProcessProgram program;
    TestSupport::CapturedLog log;
    auto& edit = System::Service<Edit::EditService>::get();
    auto& registry = Effect::EffectService::get();
    auto scene = edit.getCurrentScene();

    // A menu entry of the registry makes an object, another adds its filter as "set effect".
    registry.findEffect("図形").createObject(0, 0);
    ASSERT_TRUE(scene->focusObject);
    auto object = scene->focusObject;
    const std::size_t steps = scene->undoHistory.steps.size();
    Edit::EditCommand command(edit, object);
    registry.findEffect("ぼかし").addToObject(command, object->effects.back().get(), false);
    EXPECT_EQ(effectNames(*object), (std::vector<std::string>{"図形", "標準描画", "ぼかし"}));
    EXPECT_EQ(scene->undoHistory.steps.size(), steps + 1);
    EXPECT_EQ(log.find("INFO", "Edit::EditCommand::setEffect").size(), 1u);
    Undo::UndoService::get().undo();
    EXPECT_EQ(effectNames(*object), (std::vector<std::string>{"図形", "標準描画"}));

    // Saved as an alias, it is listed with its label and places a copy through its entry.
    edit.seams.aliasDialog = [](const std::string&, std::string& name, std::string& label) {
        name = "四角";
        label = "私の";
        return true;
    };
    edit.setFocusObject(object);
    command.saveObjectAlias();
    Effect::AliasDefine* alias = nullptr;
    for (const auto& entry : registry.aliasList)
        if (entry->key == "Effect.object.四角") alias = entry.get();
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->label, "私の");
    alias->createObject(2, 0);
    EXPECT_EQ(scene->getLayerEntry(2).objects.size(), 1u);
    EXPECT_EQ(effectNames(*scene->focusObject), (std::vector<std::string>{"図形", "標準描画"}));
}

TEST_F(EditCommandProgram, ViewOptionsGoToTheVideoRenderSettings) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    auto& settings = Render::RenderService::get().video.settings;
    Edit::EditCommand command(edit);
    command.setCameraGrid(false);
    command.setCameraFreeView(true);
    command.setVisibleClippingObjectView(false);
    EXPECT_EQ(settings.cameraGrid, 0);
    EXPECT_EQ(settings.cameraFreeView, 1);
    EXPECT_EQ(settings.visibleClippingObject, 0);
    command.setCameraGrid(true);
    EXPECT_EQ(settings.cameraGrid, 1);
}
