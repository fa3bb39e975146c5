// The tracking tooltip in the running program: the start-up fills its hooks, a picture object shows
// its media information below the pointer, and the mouse service hides it again.
#include "app/program_wiring.h"
#include "effect/effect_context.h"
#include "effects/image_sources.h"
#include "foundation/service.h"
#include "io/input_service.h"
#include "media/image_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/app/edit_event_support.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace {

namespace X = TestSupport::X;
using Window::ToolTips;

// The names exactly as App::describeHooks gives them. The set serves as filter, as expected result
// and as the text looked up in the editor's log, so a renamed hook must be changed here too.
const std::set<std::string> toolTipHooks{"Window::WindowMouseService::Seams::hideMoveToolTip",
                                         "Window::WindowMouseService::Seams::hideCursorToolTip",
                                         "Effect::setToolTipHandler"};

// A 2 x 2 opaque grey PNG.
void writePicture(const std::string& path) {
    std::array<std::uint8_t, 16> pixels;
    pixels.fill(128);
    // The 8 is the length of a row in bytes: two pixels of four bytes each, so two rows take up
    // the 16 bytes of the array.
    Media::ImageService::get().saveToFile(path, pixels.data(), 2, 2, 8, Media::ImageSourceFormat::PremultipliedBgra,
                                          Media::ImageContainer::Png);
}

class ProgramToolTips : public X::DisplayTest {};

TEST_F(ProgramToolTips, TheStartUpFillsTheTooltipHooksAndTheEndEmptiesThem) {
    // Keeps the installed hooks that belong to toolTipHooks, so other hooks of the program cannot
    // disturb the comparison. A hook that is missing or reported empty leaves the result smaller
    // than the full set.
    const auto installed = [] {
        std::set<std::string> names;
        for (const auto& hook : App::describeHooks())
            if (toolTipHooks.contains(hook.name) && hook.installed) names.insert(hook.name);
        return names;
    };
    {
        // The block ends the program before the last check, which needs its shutdown to have run.
        TestSupport::InProcessProgram program;
        EXPECT_EQ(installed(), toolTipHooks);
    }
    EXPECT_TRUE(installed().empty());
}

TEST_F(ProgramToolTips, APictureObjectShowsItsInformationUntilThePointerMoves) {
    TestSupport::InProcessProgram program;
    const std::string path = program.data().file("still.png");
    writePicture(path);
    auto& edit = System::Service<Edit::EditService>::get();
    // Layer 0, frames 0 to 59. The cast below is to a reference, so it throws and fails the test
    // if the object's first effect is not an ImageLoad.
    auto object = edit.getCurrentScene()->createObject("画像ファイル", 0, 0, 59);
    dynamic_cast<Effect::ImageLoad&>(*object->effects.front()).fileItem.setFilePath(path);
    // Opened here to learn which plugin reads the picture; the expected text takes its name from
    // this result, so the test holds whichever plugin is chosen.
    auto file = Plugin::InputService::get().getInputFile(path, Plugin::videoKind);
    ASSERT_TRUE(file && file->plugin);

    auto& mouse = Window::WindowMouseService::get();
    Window::InputMessage move;
    move.kind = Window::InputKind::MouseMove;
    move.x = 5;
    move.y = 5;
    // Gives the mouse service a pointer position before the tip appears. The second message at (5,
    // 5) then changes nothing and the tip stays, while the one at (6, 5) is a real move and hides
    // it.
    mouse.dispatchMessage(move);
    EXPECT_TRUE(TestSupport::sendEditEvent(object, Effect::EditEventKind::ShowMediaInfo, {}));
    EXPECT_TRUE(ToolTips::shown());
    EXPECT_EQ(ToolTips::text(), path + "\nImage: 2 x 2 \nPlugin: " + file->plugin->name);
    EXPECT_EQ(ToolTips::timeout(), -1);
    mouse.dispatchMessage(move); // the same point: no move
    EXPECT_TRUE(ToolTips::shown());
    move.x = 6;
    mouse.dispatchMessage(move);
    EXPECT_FALSE(ToolTips::shown());

    // Any tip goes when files dragged over the window leave it.
    ToolTips::show(10, 10, "stays until the drag leaves", 0);
    Window::InputMessage leave;
    leave.kind = Window::InputKind::DropLeave;
    mouse.dispatchMessage(leave);
    EXPECT_FALSE(ToolTips::shown());
}

TEST_F(ProgramToolTips, TheEditorLogsTheTooltipHooksAsInstalled) {
    TestSupport::TempDir temp;
    const auto data = temp.path() / "data";
    // Written before the process starts, so the settings are in place when the editor reads its
    // data folder.
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    TestSupport::ProgramProcess editor(data);
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    // The editor is closed and waited for before its log is searched, so the error output is
    // complete and an exit code other than 0 stops the test first.
    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    // For the last hook, for example, the log must contain "hook Effect::setToolTipHandler:
    // installed".
    for (const auto& name : toolTipHooks)
        EXPECT_NE(editor.errorOutput().find("hook " + name + ": installed"), std::string::npos) << name;
}

} // namespace
