// What the program hands the object setting panel and the colour window when it builds them, seen
// from inside the process: the rows' menus and windows reach the subsystems that answer them, and
// the colour window's sliders and every slider's drag follow the panel's options as they change.
#include "effect/effect_base.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"
#include "ui/settings/effect_color_input.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/effect_time_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/slider_input_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace X = TestSupport::X;

class SettingPanelSeams : public X::DisplayTest {};

template <typename Item>
Item* firstItemOf(Edit::Object& object) {
    for (const auto& effect : object.effects)
        for (auto* item : effect->items)
            if (auto* found = dynamic_cast<Item*>(item)) return found;
    return nullptr;
}

TEST_F(SettingPanelSeams, TheProgramHandsThePanelItsMenusAndWindowsAndTheSlidersFollowItsOptions) {
    TestSupport::InProcessProgram program;
    auto* panel = TestSupport::findPanel<Component::SettingComponent>();
    auto* colour = TestSupport::findPanel<Component::EffectColorSettingComponent>();
    auto* time = TestSupport::findPanel<Component::EffectTimeSettingComponent>();
    ASSERT_TRUE(panel && colour && time);
    const auto& seams = panel->seams;
    EXPECT_TRUE(seams.effectAdd && seams.effectSwitch && seams.fontMenu && seams.imageFilter && seams.showTimeControl &&
                seams.movementKinds && seams.showColorWindow && seams.refreshColorWindow);
    EXPECT_FALSE(seams.openFile) << "the desktop's file dialog";

    // The colour row's icon and the number row's curve icon bind the windows built after the panel.
    auto& edit = System::Service<Edit::EditService>::get();
    Edit::EditCommand(edit).createObject("図形", 0, 0);
    const auto object = edit.getCurrentScene()->focusObject;
    ASSERT_TRUE(object);
    auto* colourItem = firstItemOf<Effect::EffectItemColor>(*object);
    auto* numberItem = firstItemOf<Effect::EffectItemNumber>(*object);
    ASSERT_TRUE(colourItem && numberItem);
    seams.showColorWindow(object, colourItem);
    EXPECT_EQ(colour->target.item, colourItem);
    EXPECT_EQ(colour->target.object, object);
    seams.showTimeControl(object, *numberItem);
    EXPECT_EQ(time->editor->target.item, numberItem);

    // The slider options set in the panel while the program runs reach the colour window's sliders
    // and every slider's drag.
    panel->options.slideMouseHidden = 1;
    panel->options.sliderCursorHidden = 1;
    panel->options.sliderMoveMode = 0;
    panel->options.sliderMoveRatio = 37;
    colour->rgbInput->refresh();
    EXPECT_TRUE(colour->rgbInput->sliders[0]->hidePointer);
    EXPECT_FALSE(colour->rgbInput->sliders[0]->valueBar);
    const auto moves = Control::sliderMoveSettings();
    EXPECT_EQ(moves.mode, 0);
    EXPECT_EQ(moves.ratio, 37);
    panel->options = {};
}

// A block's caption row names its effects as the timeline does: a file chosen through the file row
// (or refused and cleared) renames the source at once, without choosing the object again.
TEST_F(SettingPanelSeams, TheSourceBlocksCaptionFollowsTheFileChosenInItsRow) {
    TestSupport::InProcessProgram program;
    auto box = std::make_shared<System::RecordingMessageBox>();
    const auto previousBox = System::MessageBox::install(box);
    auto* panel = TestSupport::findPanel<Component::SettingComponent>();
    ASSERT_TRUE(panel);
    const auto still =
        TestSupport::makeMedia("caption_still.png", {"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1"});
    const auto notImage = still.parent_path() / "caption_notes.png";
    TestSupport::writeFile(notImage, "not an image");
    auto& edit = System::Service<Edit::EditService>::get();
    Edit::EditCommand(edit).createObject("画像ファイル", 0, 0);
    ASSERT_TRUE(edit.getCurrentScene()->focusObject);
    ASSERT_FALSE(panel->blocks.empty());
    auto& block = *panel->blocks.front();
    const auto caption = [&] { return block.header->caption->text; };
    EXPECT_EQ(caption(), "画像ファイル [標準描画]");
    auto* fileRow = block.findFileControl();
    ASSERT_TRUE(fileRow);
    struct Step {
        std::filesystem::path chosen;
        std::string caption;
    };
    const Step steps[] = {{still, "caption_still.png [標準描画]"}, {notImage, "画像ファイル [標準描画]"}};
    for (const Step& step : steps) {
        fileRow->updateFile(step.chosen.string());
        TestSupport::pump(100);
        EXPECT_EQ(caption(), step.caption) << step.chosen;
    }
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "このファイルには対応していません");
    System::MessageBox::install(previousBox);
}

} // namespace
