// A scene source measured and fitted through the editor's own start-up: the project model answers
// the effect framework's questions and takes its edits into the undo history.
#include "effect/input_movie_effect.h"
#include "effects/scene_sources.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "render/placement.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"

#include <gtest/gtest.h>

namespace {

namespace X = TestSupport::X;

class MediaSource : public X::DisplayTest {};

TEST_F(MediaSource, ASceneObjectFitsToTheSceneItPlaysAndTheFitUndoes) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    // Scene 1 runs two seconds at 30 frames per second.
    auto played = edit.project.getScene(1);
    played->createObject("図形", 0, 0, 59);
    played->flushLayers();
    auto root = edit.project.getScene(0);
    auto object = root->createObject("シーン", 0, 0, 9);
    root->flushLayers();
    auto source = std::dynamic_pointer_cast<Effect::SceneLoad>(object->effects.front());
    ASSERT_TRUE(source);
    source->sceneItem.value = 1;

    EXPECT_TRUE(source->loadMediaInfo(Render::effectFacts()));
    EXPECT_DOUBLE_EQ(source->mediaLength, 2.0);
    const auto info = source->buildMediaInfoText(Render::effectFacts());
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("TotalTime: 00:00:02"), std::string::npos) << *info;

    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        Effect::EditEvent event;
        event.facts = Render::effectFacts();
        event.kind = Effect::EditEventKind::ItemChanged;
        event.section = &section;
        event.object = object.get();
        event.effect = object->effects.front();
        EXPECT_TRUE(source->fitObjectToMediaLength(event));
        edit.endUpdateSection(section);
    }
    EXPECT_EQ(object->end, 59);
    Undo::UndoService::get().undo();
    EXPECT_EQ(object->end, 9);
}

} // namespace
