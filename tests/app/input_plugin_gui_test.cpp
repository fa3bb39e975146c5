// Native input plug-ins in the editor as its own start-up builds it: a ".lmi2" library in %Plugin%
// is registered and reads media through the program's staging buffers; a broken library is
// reported once while the editor starts; a plug-in that faults is disabled while the editor goes on.
#include "io/external_input_plugin.h"
#include "io/input_service.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/io/test_plugins.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

class InputPlugins : public X::DisplayTest {};

TEST_F(InputPlugins, TheEditorRegistersAGoodLibraryReportsABrokenOneOnceAndStarts) {
    TestSupport::TempDir temp;
    const fs::path data = temp.path() / "data";
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    TestSupport::installTestPlugin(data / "Plugin", "table_fault", "broken.lmi2");
    TestSupport::installTestPlugin(data / "Plugin", "picture_tone", "picture.lmi2");
    ProgramProcess editor(data);
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    // The registration box has the program's title too: it is the other window of that name.
    ASSERT_TRUE(editor.waitForOutput("failed to register input plugin.")) << editor.errorOutput();
    const unsigned long box = X::findBoxBeside(editor.pid(), window, 20000);
    ASSERT_NE(box, 0u) << editor.errorOutput();
    X::requestClose(box);
    ASSERT_TRUE(editor.waitForOutput("register input plugin [Test picture and tone]")) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("[Video] tpic -> [Test picture and tone]")) << editor.errorOutput();
    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();

    const std::string log = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(log, "failed to register input plugin. [Plugin::ExternalInputPlugin]"), 1)
        << log;
    EXPECT_EQ(TestSupport::countOccurrences(log, "(INPUT_PLUGIN_TABLE*(*)())proc() structured exception"), 2)
        << log; // the guard's ERROR line and the box's
    EXPECT_EQ(TestSupport::countOccurrences(log, "register input plugin [Test picture and tone]"), 1) << log;
}

TEST_F(InputPlugins, APluginReadsMediaForTheEditorAndAFaultingOneIsDisabledWhileItGoesOn) {
    std::string faulting, working;
    TestSupport::InProcessProgram program([&](const TestSupport::DataFolder& data) {
        faulting = TestSupport::installTestPlugin(data.path() / "Plugin", "picture_tone", "a.lmi2");
        working = TestSupport::installTestPlugin(data.path() / "Plugin", "picture_tone", "b.lmi2");
    });
    ASSERT_TRUE(Plugin::InputService::exists());
    auto& input = Plugin::InputService::get();
    ASSERT_EQ(input.plugins().size(), 6u); // the four built-in readers and the two libraries
    const std::string folder = program.data().path().string();

    // Frames and audio come through the program's own staging buffers.
    auto movie = input.getInputFile(folder + "/clip.tpic", Plugin::videoKind);
    ASSERT_NE(movie, nullptr);
    auto frame = movie->readVideo(4);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->format, Media::DxgiFormat::B8G8R8X8Unorm);
    EXPECT_EQ(frame->row(2)[3 * 4 + 0], 4); // frame number, x, y in B, G, R
    EXPECT_EQ(frame->row(2)[3 * 4 + 1], 3);
    EXPECT_EQ(frame->row(2)[3 * 4 + 2], 2);
    auto sound = input.getInputFile(folder + "/clip.tpic", Plugin::audioKind);
    ASSERT_NE(sound, nullptr);
    auto block = sound->readAudio(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getSampleCount(), 48000);
    EXPECT_EQ(block->getChannelBuffer(0)[5], TestPlugin::toneSample(5, 0) / 32768.0f);

    TestSupport::CapturedLog log;
    TestSupport::testPluginControl(faulting).media.fault = TestPlugin::Fault::nullInOpen;
    EXPECT_EQ(input.getInputFile(folder + "/other.tpic", Plugin::videoKind), nullptr);
    const auto errors = log.texts("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Module: " + faulting + " Plugin: test input plugin 1.0]"), std::string::npos)
        << errors[0];
    EXPECT_EQ(errors[1], "input plugin [Test picture and tone] is disabled after a fault (" + faulting + ")");
    // The editor goes on: the next library opens what the disabled one no longer tries.
    auto next = input.getInputFile(folder + "/third.tpic", Plugin::videoKind);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->readVideo(0), nullptr);
    EXPECT_EQ(TestSupport::testPluginControl(working).opens.load(), 1);
}

} // namespace
