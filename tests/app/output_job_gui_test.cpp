// A file output job run by the output service that the editor's own start-up builds: the frames of
// the current scene come from the render object as the writer asks for them, the window is locked
// with its footer busy while the job runs, Escape offers the abort, and event command 7 ends it.
#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "io/output_file.h"
#include "io/output_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "platform/gtk/gtk_message_box.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/io/media_probe.h"
#include "tests/render/paint_effects.h"
#include "tests/test_support.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace X = TestSupport::X;
using PaintTest::block;
using JobResult = Plugin::OutputService::JobResult;

// Reads every frame of the range as the AVI writer does (BGRX, straight) and keeps two pixels of
// each; with `untilAborted` it goes round again until the user aborts.
class PixelJob : public Plugin::OutputFile {
public:
    PixelJob(Plugin::OutputService& service, bool untilAborted)
        : OutputFile(service, "/tmp/pixels.out", true), untilAborted_(untilAborted) {}

    bool save() override {
        progress.total = frameCount;
        do {
            for (int i = 0; i < frameCount; ++i) {
                if (abortFlag) return false;
                const auto frame = getVideoFrame(startFrame + i, Media::DxgiFormat::B8G8R8X8Unorm, 1);
                if (!frame) return false;
                centre.push_back(pixel(*frame, 32, 24));
                corner.push_back(pixel(*frame, 2, 2));
                ++fetched;
                progress.done = i + 1;
            }
        } while (untilAborted_);
        return true;
    }

    using Bgrx = std::array<int, 4>;
    static Bgrx pixel(const Media::ImageBuffer& image, int x, int y) {
        const auto* p = image.row(std::uint32_t(y)) + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<Bgrx> centre, corner; // worker thread until the job has ended
    std::atomic<int> fetched{0};

private:
    bool untilAborted_;
};

class OutputJobInProgram : public X::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>();
        previousBox = System::MessageBox::install(box);
        log.emplace(); // after the program's logger, which takes the log's sink when it starts
        // Ten frames of three objects: a blue background, a white block and a red block over it.
        auto& edit = System::Service<Edit::EditService>::get();
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        scene->addObject(0, 0, 9)->effects = block(0, 0, 64, 48, {0, 0, 1, 1});
        scene->addObject(1, 0, 9)->effects = block(8, 8, 16, 16, {1, 1, 1, 1});
        scene->addObject(2, 0, 9)->effects = block(24, 16, 16, 16, {1, 0, 0, 1});
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    void TearDown() override { endProgram(); }
    void endProgram() {
        if (!program) return;
        log.reset();
        System::MessageBox::install(previousBox);
        program.reset();
    }

    // Runs the main loop until the job has ended (or ten seconds passed).
    static void runUntilEnded(Plugin::OutputService& output) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (output.runningJob() && std::chrono::steady_clock::now() < deadline) {
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // An Escape press on the main window, as the window system delivers it.
    static void pressEscape() {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        auto* window = gtk_widget_get_window(GTK_WIDGET(Window::WindowService::get().window()));
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.keyval = GDK_KEY_Escape;
        event->key.send_event = TRUE;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gdk_event_put(event);
        gdk_event_free(event);
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
    std::optional<TestSupport::CapturedLog> log;
};

TEST_F(OutputJobInProgram, TheSceneIsWrittenFrameByFrameWhileTheWindowIsLocked) {
    ASSERT_TRUE(Plugin::OutputService::exists());
    auto& output = Plugin::OutputService::get();
    auto& window = Window::WindowService::get();
    auto job = std::make_shared<PixelJob>(output, false);
    EXPECT_EQ(job->frameCount, 10);
    ASSERT_TRUE(output.startJob(job));
    EXPECT_FALSE(window.inputEnabled());
    EXPECT_EQ(window.footer().busyText().rfind("ファイル出力中", 0), 0u) << window.footer().busyText();

    runUntilEnded(output);
    ASSERT_EQ(output.runningJob(), nullptr);
    EXPECT_EQ(output.lastResult(), JobResult::Complete);
    EXPECT_TRUE(window.inputEnabled());
    EXPECT_EQ(window.footer().busyText(), "");
    EXPECT_TRUE(log->contains("Plugin::OutputService::outputFileEnd: export file complete"));
    ASSERT_EQ(job->centre.size(), 10u);
    for (std::size_t i = 0; i < job->centre.size(); ++i) {
        EXPECT_EQ(job->centre[i], (PixelJob::Bgrx{0, 0, 255, 255})) << "frame " << i; // red over the others
        EXPECT_EQ(job->corner[i], (PixelJob::Bgrx{255, 0, 0, 255})) << "frame " << i; // the blue background
    }
}

TEST_F(OutputJobInProgram, EscapeAsksAndOkAbortsTheJob) {
    auto& output = Plugin::OutputService::get();
    box->answers.push_back(System::MessageBox::Result::Ok);
    ASSERT_TRUE(output.startJob(std::make_shared<PixelJob>(output, true)));
    pressEscape();
    runUntilEnded(output);
    ASSERT_EQ(output.runningJob(), nullptr);
    EXPECT_EQ(output.lastResult(), JobResult::Cancel);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "ファイル出力を中断しますか？");
    EXPECT_TRUE(log->contains("export file cancel"));
    EXPECT_TRUE(Window::WindowService::get().inputEnabled());
}

// Writes frames over and over until it is released or aborted.
class EndlessJob : public Plugin::OutputFile {
public:
    explicit EndlessJob(Plugin::OutputService& service) : OutputFile(service, "/tmp/endless.out", true) {}
    bool save() override {
        progress.total = frameCount;
        for (int i = 0; !release; i = (i + 1) % frameCount) {
            if (abortFlag) return false;
            if (!getVideoFrame(startFrame + i, Media::DxgiFormat::B8G8R8X8Unorm, 1)) return false;
            progress.done = i + 1;
        }
        return true;
    }
    std::atomic<bool> release{false};
};

// With the window's own box: the job ends while the abort question is open. The question goes by
// itself, the job is no abort, and the window takes input again.
TEST_F(OutputJobInProgram, TheAbortQuestionGoesWhenTheJobEndsMeanwhile) {
    auto& output = Plugin::OutputService::get();
    System::MessageBox::install(
        std::make_shared<System::GtkMessageBox>([] { return Window::WindowService::get().window(); }));
    auto job = std::make_shared<EndlessJob>(output);
    ASSERT_TRUE(output.startJob(job));
    struct Watch {
        EndlessJob* job;
        bool asked = false;
        int ticks = 0;
        bool answeredLate = false;
    } watch{job.get()};
    // Lets the job end once the question is on screen; after five seconds answers it, so that a box
    // that stays ends the test instead of hanging it.
    const guint watcher = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next) {
                if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
                watch->asked = true;
                if (++watch->ticks > 500) {
                    watch->answeredLate = true;
                    gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
                }
            }
            g_list_free(toplevels);
            if (watch->asked) watch->job->release = true;
            return G_SOURCE_CONTINUE;
        },
        &watch);
    pressEscape();
    runUntilEnded(output);
    g_source_remove(watcher);
    EXPECT_TRUE(watch.asked);
    EXPECT_FALSE(watch.answeredLate);
    ASSERT_EQ(output.runningJob(), nullptr);
    EXPECT_FALSE(job->abortFlag);
    EXPECT_EQ(output.lastResult(), JobResult::Complete);
    EXPECT_TRUE(log->contains("Plugin::OutputService::outputFileEnd: export file complete"));
    EXPECT_TRUE(Window::WindowService::get().inputEnabled());
    int open = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        open += GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data));
    g_list_free(toplevels);
    EXPECT_EQ(open, 0);
}

// The program ending during a job (a termination signal ends the loop the same way): the exit
// listeners abort the job and wait for it before the render object and the caches go.
TEST_F(OutputJobInProgram, TheExitEndsARunningJobBeforeTheServicesGo) {
    auto& output = Plugin::OutputService::get();
    auto job = std::make_shared<PixelJob>(output, true);
    ASSERT_TRUE(output.startJob(job));
    while (job->fetched < 2) g_main_context_iteration(nullptr, FALSE);
    System::Service<Event::EventService>::get().exitListeners.raise();
    EXPECT_EQ(output.runningJob(), nullptr);
    EXPECT_TRUE(job->abortFlag);
    EXPECT_TRUE(log->contains("Plugin::OutputService::outputFileEnd: export file cancel"));
    EXPECT_TRUE(Window::WindowService::get().inputEnabled());
    endProgram();
}

// Without the exit listeners, releasing the program ends the job before the render object goes.
TEST_F(OutputJobInProgram, ReleasingTheProgramDuringAJobEndsTheJobFirst) {
    auto& output = Plugin::OutputService::get();
    auto job = std::make_shared<PixelJob>(output, true);
    ASSERT_TRUE(output.startJob(job));
    while (job->fetched < 2) g_main_context_iteration(nullptr, FALSE);
    System::MessageBox::install(previousBox);
    program.reset();
    EXPECT_TRUE(job->abortFlag);
    EXPECT_TRUE(log->contains("Plugin::OutputService::outputFileEnd: export file cancel"));
    log.reset();
}

TEST(OutputService, TheEditorStartsAndEndsWithIt) {
    if (!X::open()) GTEST_SKIP() << "no display";
    TestSupport::TempDir temp;
    const auto data = temp.path() / "data";
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    TestSupport::ProgramProcess editor(data);
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    EXPECT_NE(editor.errorOutput().find("hook Plugin::OutputService::Seams: installed"), std::string::npos)
        << editor.errorOutput();
}

// The built-in savers of the running editor: AVI, PNG and JPEG come first, and the still-image
// savers write the cursor frame as the render object draws it, chosen as the file menu chooses.
TEST_F(OutputJobInProgram, TheStillSaversWriteTheRenderedCursorFrame) {
    auto& output = Plugin::OutputService::get();
    const auto& savers = output.plugins();
    ASSERT_GE(savers.size(), 3u);
    EXPECT_EQ(savers[0]->name, "AVIファイル出力");
    EXPECT_EQ(savers[1]->name, "PNGファイル出力");
    EXPECT_EQ(savers[2]->name, "JPEGファイル出力");
    System::Service<Edit::EditService>::get().getCurrentScene()->cursorFrame = 7;

    const std::string png = program->data().file("frame.png");
    const std::string jpg = program->data().file("frame.jpg");
    for (const auto& [index, path] : {std::pair{1, png}, std::pair{2, jpg}}) {
        output.seams.saveFileDialog = [path](std::string& chosen, const System::FileFilter&, Plugin::OutputPlugin*) {
            chosen = path;
            return true;
        };
        output.outputFile(index);
        runUntilEnded(output);
        ASSERT_EQ(output.runningJob(), nullptr);
        EXPECT_EQ(output.lastResult(), JobResult::Complete) << path;
    }
    EXPECT_TRUE(box->requests.empty());

    const auto at = [](const std::string& image, int x, int y, int channels) {
        std::vector<int> values;
        for (int c = 0; c < channels; ++c)
            values.push_back(std::uint8_t(image.at(std::size_t((y * 64 + x) * channels + c))));
        return values;
    };
    const std::string pixels = TestSupport::decodeVideo(png, "rgba");
    ASSERT_EQ(pixels.size(), 64u * 48 * 4);
    EXPECT_EQ(at(pixels, 32, 24, 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(pixels, 12, 12, 4), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(at(pixels, 2, 2, 4), (std::vector<int>{0, 0, 255, 255}));
    const auto centre = at(TestSupport::decodeVideo(jpg, "rgb24"), 32, 24, 3);
    EXPECT_GT(centre[0], 230);
    EXPECT_LT(centre[2], 25);
}

} // namespace
