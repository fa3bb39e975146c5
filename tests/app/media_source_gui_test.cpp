// A scene source measured and fitted through the editor's own start-up: the project model answers
// the effect framework's questions and takes its edits into the undo history.
#include "effect/input_movie_effect.h"
#include "effects/scene_sources.h"
#include "foundation/service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "render/placement.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/slider_input_control.h"

#include <gtest/gtest.h>

#include <memory>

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

// The speed typed digit by digit into the setting panel, as the window hands each key press on:
// every digit refits the object to the scene it plays, and the row typed in stays, its editor open.
TEST_F(MediaSource, TypingASceneObjectsSpeedRefitsItWhileTheRowStays) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    auto played = edit.project.getScene(1);
    played->createObject("図形", 0, 0, 59);
    played->flushLayers();
    Edit::EditCommand(edit).createObject("シーン", 0, 0);
    const auto object = edit.getCurrentScene()->focusObject;
    ASSERT_TRUE(object);
    auto source = std::dynamic_pointer_cast<Effect::SceneLoad>(object->effects.front());
    ASSERT_TRUE(source);
    source->sceneItem.value = 1;
    auto* panel = TestSupport::findPanel<Component::SettingComponent>();
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->blocks.empty());
    // Held weakly: the row lives as long as the panel keeps it.
    std::weak_ptr<Component::EffectItemBaseControl> rowHandle;
    Component::EffectItemNumberControl* row = nullptr;
    for (const auto& control : panel->blocks.front()->controls)
        if (auto* number = dynamic_cast<Component::EffectItemNumberControl*>(control.get()))
            if (number->item == &source->playSpeedItem) {
                row = number;
                rowHandle = control;
            }
    ASSERT_NE(row, nullptr);
    const int lengthBefore = object->end;
    const auto& steps = edit.getCurrentScene()->undoHistory.steps;
    const std::size_t stepsBefore = steps.size();
    Control::SliderInputControl* slider = row->startSlider.get();
    slider->showEdit(true);
    struct Step {
        const char* typed;
        int end; // two seconds at the speed typed so far
    };
    for (const Step step : {Step{"2", 2999}, Step{"20", 299}, Step{"200", 29}}) {
        slider->applyText(step.typed, 0);
        // A rebuilt panel would have freed the row, its slider and the editor the next digit goes to.
        ASSERT_FALSE(rowHandle.expired()) << step.typed;
        EXPECT_TRUE(slider->edit->visible) << step.typed;
        EXPECT_EQ(object->end, step.end) << step.typed;
    }
    slider->showEdit(false);
    EXPECT_DOUBLE_EQ(source->playSpeedItem.getPointValue(0), 200.0);
    // The typing and its refits are one step, which takes back the speed and the length together.
    EXPECT_EQ(steps.size(), stepsBefore + 1);
    Undo::UndoService::get().undo();
    EXPECT_DOUBLE_EQ(source->playSpeedItem.getPointValue(0), 100.0);
    EXPECT_EQ(object->end, lengthBefore);
}

} // namespace
