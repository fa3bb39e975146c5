// Native output plug-ins in the editor as its own start-up builds it: a ".lmo2" library in %Plugin%
// is registered after the built-in savers and writes the current scene's frames and audio through
// its callbacks; a broken library is reported once while the editor starts; a plug-in that faults
// fails its job and is disabled while the editor goes on.
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "io/external_output_plugin.h"
#include "io/output_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/io/test_plugins.h"
#include "tests/render/paint_effects.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;
using JobResult = Plugin::OutputService::JobResult;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class OutputPlugins : public X::DisplayTest {};

TEST_F(OutputPlugins, TheEditorRegistersAGoodLibraryAfterTheBuiltInsReportsABrokenOneOnceAndStarts) {
    TestSupport::TempDir temp;
    const fs::path data = temp.path() / "data";
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    TestSupport::installTestPlugin(data / "Plugin", "output_table_fault", "a_broken.lmo2", ".lmo2");
    TestSupport::installTestPlugin(data / "Plugin", "plan_writer", "b_writer.lmo2", ".lmo2");
    TestSupport::ProgramProcess editor(data);
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("failed to register output plugin.")) << editor.errorOutput();
    const unsigned long box = X::findBoxBeside(editor.pid(), window, 20000);
    ASSERT_NE(box, 0u) << editor.errorOutput();
    X::requestClose(box);
    ASSERT_TRUE(editor.waitForOutput("register output plugin [Test plan writer]")) << editor.errorOutput();
    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();

    const std::string log = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(log, "failed to register output plugin. [Plugin::ExternalOutputPlugin]"), 1)
        << log;
    EXPECT_EQ(TestSupport::countOccurrences(log, "register output plugin [Test plan writer]"), 1) << log;
    const auto jpeg = log.find("register output plugin [JPEGファイル出力]");
    ASSERT_NE(jpeg, std::string::npos) << log;
    EXPECT_LT(jpeg, log.find("register output plugin [Test plan writer]")) << log;
}

class OutputPluginsInProgram : public OutputPlugins {
protected:
    void SetUp() override {
        OutputPlugins::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>([this](const TestSupport::DataFolder& data) {
            writer = TestSupport::installTestPlugin(data.path() / "Plugin", "plan_writer", "a.lmo2", ".lmo2");
            faulting = TestSupport::installTestPlugin(data.path() / "Plugin", "plan_writer", "b.lmo2", ".lmo2");
        });
        previousBox = System::MessageBox::install(box);
        log.emplace();
        // Ten frames 62 pixels wide (rows of 186 bytes, padded to 188): a blue background with a
        // red block in the middle, and no sound.
        auto& edit = System::Service<Edit::EditService>::get();
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 62;
        scene->height = 48;
        scene->addObject(0, 0, 9)->effects = PaintTest::block(0, 0, 62, 48, {0, 0, 1, 1});
        scene->addObject(1, 0, 9)->effects = PaintTest::block(24, 16, 16, 16, {1, 0, 0, 1});
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    void TearDown() override {
        if (!program) return;
        log.reset();
        System::MessageBox::install(previousBox);
        program.reset();
    }

    // Runs the saver at `index` with the plan, through the file menu's path, to its end.
    std::vector<std::string> runSaver(int index, const std::string& plan) {
        auto& output = Plugin::OutputService::get();
        const std::string path = program->data().file("out.tout");
        TestSupport::writeFile(path + ".plan", plan);
        output.seams.saveFileDialog = [path](std::string& chosen, const System::FileFilter&, Plugin::OutputPlugin*) {
            chosen = path;
            return true;
        };
        output.outputFile(index);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (output.runningJob() && std::chrono::steady_clock::now() < deadline)
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The error box of a failed job comes as a posted command.
        while (g_main_context_iteration(nullptr, FALSE)) {}
        return linesOf(program->data().read("out.tout"));
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    std::string writer, faulting;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
    std::optional<TestSupport::CapturedLog> log;
};

TEST_F(OutputPluginsInProgram, APluginWritesTheScenesFramesAndAudioAndAFaultingOneFailsWhileTheEditorGoesOn) {
    auto& output = Plugin::OutputService::get();
    ASSERT_EQ(output.plugins().size(), 5u); // AVI, PNG, JPEG and the two libraries
    auto* first = dynamic_cast<Plugin::ExternalOutputPlugin*>(output.plugins()[3].get());
    auto* second = dynamic_cast<Plugin::ExternalOutputPlugin*>(output.plugins()[4].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->libraryPath(), writer);

    auto lines = runSaver(3, "info\nvideo 4 0\naudio 0 1600 1\n");
    EXPECT_EQ(output.lastResult(), JobResult::Complete);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("info 3 62 48 ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" 10 "), std::string::npos) << lines[0]; // ten frames
    // Bottom-up rows of 188 bytes: (32, 24) is red, (2, 2), (61, 0) and (0, 47) blue.
    const std::string rows = lines[1].substr(std::string("video 4 ").size());
    ASSERT_EQ(rows.size(), 188u * 48 * 2);
    auto pixel = [&rows](int x, int y) { return rows.substr(std::size_t(((47 - y) * 188 + x * 3) * 2), 6); };
    EXPECT_EQ(pixel(32, 24), "0000ff");
    EXPECT_EQ(pixel(2, 2), "ff0000");
    EXPECT_EQ(pixel(61, 0), "ff0000");
    EXPECT_EQ(pixel(0, 47), "ff0000");
    EXPECT_EQ(lines[2], "audio 1600 0"); // the scene is silent
    EXPECT_TRUE(box->requests.empty());

    runSaver(4, "fault\n");
    EXPECT_EQ(output.lastResult(), JobResult::Failed);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_NE(
        box->requests[0].text.find("[Place]\nPlugin::ExternalOutputFile::save()\n\n[Plugin]\ntest output plugin 1.0"),
        std::string::npos)
        << box->requests[0].text;
    EXPECT_TRUE(second->disabled());
    EXPECT_TRUE(log->contains("export file failed"));

    // The editor goes on, and so does the other library.
    lines = runSaver(3, "video 0 0\n");
    EXPECT_EQ(output.lastResult(), JobResult::Complete);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(first->disabled());
}

} // namespace
