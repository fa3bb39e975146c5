// Scene renders that run inside another request on the video worker's coordinating thread.
#include "render/render_video_worker.h"
#include "tests/render/render_doubles.h"

#include "foundation/ini_file.h"
#include "media/image_buffer.h"
#include "model/edit_section.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace {

using namespace RenderTest;
using Render::RenderTaskType;

// Drives a real video worker over a 64 by 48 scene with one source and one output on layer 0.
// Requests are posted from the test thread, their callbacks note the frame numbers under a mutex,
// and delivered waits for the coordinating thread before it copies the list. Renders nested in
// another request go through onCoordinatingThread instead. The worker is a local of each test, so
// it is destroyed before the scene, documents and list it refers to.
class VideoWorker : public RenderTestBase, public WorkerDocuments {
protected:
    void SetUp() override {
        RenderTestBase::SetUp();
        useGpu();
        built.scene.width = 64;
        built.scene.height = 48;
        built.add(0, {source("a", &log), output("a.out", &log)});
    }
    // An empty clock leaves the choice of time source to the worker. The second seam swallows
    // failures, so tests that provoke one report nothing.
    std::unique_ptr<Render::RenderVideoWorker> makeWorker(std::function<double()> clock = {}) {
        return std::make_unique<Render::RenderVideoWorker>(
            sections, mainIni, systemDocument, style,
            Render::RenderWorkerBase::Seams{std::move(clock), [](std::exception_ptr) {}});
    }
    // The frames whose callback ran, once the queued requests are done.
    std::vector<int> delivered(Render::RenderVideoWorker& worker) {
        worker.coordinatingThread().waitTasks();
        std::lock_guard lock(mutex);
        return frames;
    }
    // The callback captures the fixture, which therefore has to outlive the worker. It is also
    // where the width of the delivered buffer is checked.
    Render::RenderVideoWorker::FrameCallback recordFrame() {
        return [this](int frame, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
            EXPECT_EQ(buffer.width, 64u);
            std::lock_guard lock(mutex);
            frames.push_back(frame);
        };
    }
    // Runs the action as a request task on the coordinating thread and waits for both threads.
    static void onCoordinatingThread(Render::RenderVideoWorker& worker, std::function<void()> action) {
        // The guard is declared before the action runs, so its destructor waits for the object
        // thread even when the action throws. Because the caller then blocks in waitTasks, actions
        // may capture the test's locals by reference.
        worker.coordinatingThread().addTask(3, [&worker, action = std::move(action)] {
            Render::ObjectTasksDone done(worker.objectThread());
            action();
        });
        worker.coordinatingThread().waitTasks();
    }
    using Image = std::shared_ptr<Media::ImageBuffer>;

    System::IniFile mainIni;
    TestSections sections{built.scene};
    std::mutex mutex;
    std::vector<int> frames;
};

TEST_F(VideoWorker, OnlyTheNewestQueuedPreviewIsRendered) {
    auto worker = makeWorker();
    std::promise<void> gate;
    // Keeps the coordinating thread busy until all six requests are queued; otherwise preview 1
    // could be rendered before preview 2 arrives to replace it.
    worker->coordinatingThread().addTask(3, [opened = gate.get_future().share()] { opened.wait(); });
    // Preview 2 drops 1 and preview 3 drops 2. Preview 5 later drops 3, across the output request
    // between them, which leaves 4, 5 and 6 in posting order.
    for (int frame : {1, 2, 3}) worker->requestRenderingFrame(RenderTaskType::Preview, frame, recordFrame());
    worker->requestRenderingFrame(RenderTaskType::Output, 4, recordFrame()); // cancels no preview
    worker->requestRenderingFrame(RenderTaskType::Preview, 5, recordFrame());
    worker->requestRenderingFrame(RenderTaskType::Playback, 6, recordFrame());
    gate.set_value();
    EXPECT_EQ(delivered(*worker), (std::vector<int>{4, 5, 6}));
}

TEST_F(VideoWorker, PlaybackFramesBehindThePositionAreSkipped) {
    auto worker = makeWorker();
    // With the position at 12, playback frame 10 is behind and skipped, while frame 12 is level
    // with it and still rendered. The 10 in the result comes from the output request, which
    // ignores the position.
    worker->playbackPosition = 12;
    worker->requestRenderingFrame(RenderTaskType::Playback, 10, recordFrame());
    worker->requestRenderingFrame(RenderTaskType::Output, 10, recordFrame());
    worker->requestRenderingFrame(RenderTaskType::Playback, 12, recordFrame());
    EXPECT_EQ(delivered(*worker), (std::vector<int>{10, 12}));
}

TEST_F(VideoWorker, EachFrameIsLoggedWithItsTime) {
    std::atomic<int> calls{0};
    // The first reading is 1000.0 and any later one 1016.5, so the logged time is 16.5 ms however
    // often the clock is read afterwards.
    auto worker = makeWorker([&] { return calls++ == 0 ? 1000.0 : 1016.5; });
    TestSupport::CapturedLog captured;
    worker->requestRenderingFrame(RenderTaskType::Output, 42, recordFrame());
    // Called for its wait alone: the log line is looked up once the request is done.
    delivered(*worker);
    const auto lines = captured.find("VERBOSE", "Render::RenderVideoWorker::requestRenderingFrame");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "rendered video frame [42] 16.500 ms");
}

TEST_F(VideoWorker, AFailingPrefetchEndsOnlyItsFrame) {
    auto failing = source("fails", &log);
    built.add(1, {failing, output("fails.out", &log)});
    auto worker = makeWorker();
    failing->throwsInPrefetch = true;
    worker->requestRenderingFrame(RenderTaskType::Output, 5, recordFrame());
    // Waits before the flag is cleared. Without this, frame 5 might see the flag already false,
    // and the test thread would write it while the worker reads it.
    delivered(*worker);
    failing->throwsInPrefetch = false;
    worker->requestRenderingFrame(RenderTaskType::Output, 6, recordFrame());
    EXPECT_EQ(delivered(*worker), (std::vector<int>{6}));
    // The read section of the failed frame is closed: an edit section can open.
    auto edit = std::async(std::launch::async, [&] {
        sections.projectLock.lockExclusive();
        sections.projectLock.unlock();
    });
    EXPECT_EQ(edit.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(VideoWorker, ASceneImageIsAnsweredWithTheFrameOrEmpty) {
    struct Case {
        const char* name;
        bool prefetchThrows;
        bool stopFirst;
        bool delivered;
    };
    const Case cases[] = {
        {"rendered", false, false, true},
        {"a prefetch fails", true, false, false},
        {"the worker stopped", false, true, false},
    };
    for (const auto& c : cases) {
        // Each case renders a scene of its own, not the fixture's, so that the throwing source
        // affects no other case.
        SceneBuilder scene;
        scene.scene.width = 64;
        scene.scene.height = 48;
        auto a = source("a", &log);
        a->throwsInPrefetch = c.prefetchThrows;
        scene.add(0, {a, output("a.out", &log)});
        auto worker = makeWorker();
        std::promise<Image> answered;
        auto result = answered.get_future();
        // A promise takes one value and throws on a second, so the callback has to be run exactly
        // once per case.
        const auto callback = [&](Image image) { answered.set_value(std::move(image)); };
        if (c.stopFirst) {
            // After stop the request comes straight from the test thread, and the callback still
            // has to run, with an empty image.
            worker->stop();
            worker->requestSceneImage(&scene.scene, 0, callback);
        } else {
            // Here the scene is rendered from inside a task of the coordinating thread, so the
            // request can't simply queue behind that task and wait for itself.
            onCoordinatingThread(*worker, [&] {
                try {
                    worker->requestSceneImage(&scene.scene, 0, callback);
                } catch (const std::runtime_error&) {
                    // The request that asked fails; its waiter has been answered.
                }
            });
        }
        // Asserting readiness first keeps get() from blocking for ever on an answer that never
        // came.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
        const auto image = result.get();
        EXPECT_EQ(static_cast<bool>(image), c.delivered) << c.name;
        if (image) {
            EXPECT_EQ(image->width, 64u) << c.name;
            EXPECT_EQ(image->height, 48u) << c.name;
        }
    }
}

TEST_F(VideoWorker, ASubRenderRunsInsideARenderOfTheSameScene) {
    auto worker = makeWorker();
    // Declared outside the action so that the result can be examined after both threads have
    // finished.
    std::shared_ptr<Render::RenderVideoWorker::RenderingBuffer> buffer;
    onCoordinatingThread(*worker, [&] {
        // Marks the scene's key as open, so the sub-render meets a scene that is already being
        // rendered. A failed ASSERT leaves just the lambda; the buffer then stays empty and the
        // check after it ends the test.
        ASSERT_TRUE(worker->openScene(built.scene.number)); // the normal render of the scene
        buffer = worker->renderSceneFrame(&built.scene, 0, 0, 0);
    });
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width, 64u);
    EXPECT_EQ(buffer->height, 48u);
    // The source tagged "a" on layer 0 was asked for its image once. Reading the log without its
    // lock is fine here, since onCoordinatingThread has waited for both recording threads.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "input a#0 g- c-"), 1);
}

} // namespace
