// The built-in savers of the running editor: the output service that the start-up builds lists
// AVI, PNG and JPEG, and the still-image savers write the cursor frame that the render object
// draws, through the save dialog's path and the job's end on the main loop.
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "io/output_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/io/media_probe.h"
#include "tests/render/paint_effects.h"
#include "tests/ui/window/in_process_program.h"
#include "tests/ui/window/x_display.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

namespace {

namespace X = TestSupport::X;
using PaintTest::block;

class StillExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { displayOpen = X::open(); }
    void SetUp() override {
        if (!displayOpen) GTEST_SKIP() << "no display";
        program = std::make_unique<TestSupport::InProcessProgram>();
        previousBox = System::MessageBox::install(box);
        // A blue background on frames 0..9 and a red block on frames 5..9 only.
        auto& edit = System::Service<Edit::EditService>::get();
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        scene->addObject(0, 0, 9)->effects = block(0, 0, 64, 48, {0, 0, 1, 1});
        scene->addObject(1, 5, 9)->effects = block(16, 8, 32, 32, {1, 0, 0, 1});
        scene->flushLayers();
        scene->cursorFrame = 7;
        scene->frameRangeStart = 0; // the range does not matter to a still image
        scene->frameRangeEnd = 2;
        edit.endUpdateSection(section);
    }
    void TearDown() override {
        if (!program) return;
        System::MessageBox::install(previousBox);
        program.reset();
    }

    // Chooses the saver as the file menu does, with `path` as the save dialog's answer, and runs
    // the main loop until the job has ended.
    void exportWith(int index, const std::string& path) {
        auto& output = Plugin::OutputService::get();
        output.shell.saveFileDialog = [path](std::string& chosen, const System::FileFilter&, Plugin::OutputPlugin*) {
            chosen = path;
            return true;
        };
        output.outputFile(index);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (output.runningJob() && std::chrono::steady_clock::now() < deadline)
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(output.runningJob(), nullptr);
        EXPECT_EQ(output.lastResult(), Plugin::OutputService::JobResult::Complete);
    }

    static inline bool displayOpen = false;
    std::unique_ptr<TestSupport::InProcessProgram> program;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
};

TEST_F(StillExport, TheStillSaversWriteTheCursorFrameAsTheRendererDrawsIt) {
    const auto& savers = Plugin::OutputService::get().plugins();
    ASSERT_GE(savers.size(), 3u);
    EXPECT_EQ(savers[0]->name, "AVIファイル出力");
    EXPECT_EQ(savers[1]->name, "PNGファイル出力");
    EXPECT_EQ(savers[2]->name, "JPEGファイル出力");

    const std::string png = program->data().file("frame.png");
    const std::string jpg = program->data().file("frame.jpg");
    exportWith(1, png);
    exportWith(2, jpg);
    EXPECT_TRUE(box->requests.empty());

    const std::string pixels = TestSupport::decodeVideo(png, "rgba");
    ASSERT_EQ(pixels.size(), 64u * 48 * 4);
    const auto at = [&](const std::string& image, int x, int y, int channels) {
        const std::size_t offset = (std::size_t(y) * 64 + std::size_t(x)) * std::size_t(channels);
        std::vector<int> values;
        for (int c = 0; c < channels; ++c) values.push_back(std::uint8_t(image[offset + std::size_t(c)]));
        return values;
    };
    EXPECT_EQ(at(pixels, 32, 24, 4), (std::vector<int>{255, 0, 0, 255})); // frame 7 has the red block
    EXPECT_EQ(at(pixels, 2, 2, 4), (std::vector<int>{0, 0, 255, 255}));
    const std::string decoded = TestSupport::decodeVideo(jpg, "rgb24");
    ASSERT_EQ(decoded.size(), 64u * 48 * 3);
    const auto centre = at(decoded, 32, 24, 3);
    EXPECT_GT(centre[0], 230);
    EXPECT_LT(centre[2], 25);
}

} // namespace
