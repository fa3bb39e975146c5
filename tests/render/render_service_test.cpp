// The render object: both workers, reached through RenderInstance, settings kept in the main ini.
#include "render/render_service.h"
#include "tests/render/render_doubles.h"

#include "foundation/ini_file.h"
#include "foundation/main_ini.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace RenderTest;

// Checks the render service from two sides: the threads and queue bound of its two workers, and
// the life of the shared instance with its settings. One test builds a service of its own; the
// other goes through acquire, RenderInstance and release, then reads the main ini. SetUp has the
// GPU service running before a test body constructs a service.
class RenderServiceTest : public RenderTestBase, public WorkerDocuments {
protected:
    void SetUp() override {
        RenderTestBase::SetUp();
        useGpu();
    }
    Setting::MainIniReference mainIni; // the process's main ini, which the video settings save into
    TestSections sections{built.scene};
};

TEST_F(RenderServiceTest, EachWorkerHasItsThreadsAndItsObjectQueueBound) {
    Render::RenderService service(sections, systemDocument, style);
    struct Case {
        Render::RenderWorkerBase& worker;
        const char* coordinating;
        const char* object;
        int bound;
    };
    const Case cases[] = {
        {service.video, "RenderVideoWorker", "RenderObjectWorkerVideo", 8},
        {service.audio, "RenderAudioWorker", "RenderObjectWorkerAudio", 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.worker.coordinatingThread().name(), c.coordinating);
        EXPECT_EQ(c.worker.objectThread().name(), c.object);
        // With the object thread held, `bound` tasks queue and the next one waits for a slot.
        std::promise<void> gate;
        std::atomic<bool> running{false};
        // The shared future makes the closure copyable, which a plain std::future would not.
        c.worker.objectThread().addTask(0, [&, opened = gate.get_future().share()] {
            running = true;
            opened.wait();
        });
        while (!running) std::this_thread::yield();
        std::atomic<int> posted{0};
        auto producer = std::async(std::launch::async, [&] {
            // Runs bound + 1 times. With a bound of 8 the ninth post blocks, and since the counter
            // rises after a post returns, it stays at 8.
            for (int i = 0; i <= c.bound; ++i) {
                c.worker.postObjectTask([] {});
                ++posted;
            }
        });
        // The deadline ends the loop if no post ever blocks, so the count below fails the test
        // instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (c.worker.objectThread().semaphore().waiters() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(posted.load(), c.bound) << c.object;
        // The gate opens before the producer is joined: its last post can't return until the
        // object thread takes a task.
        gate.set_value();
        producer.get();
        c.worker.objectThread().waitTasks();
    }
}

TEST_F(RenderServiceTest, RenderInstanceReachesTheRunningServiceWhoseSettingsGoBackIntoTheMainIni) {
    mainIni->getOrCreateValue("Render.video", "GridStep").text = "50";
    Render::RenderService::acquire(sections, systemDocument, style);
    {
        Render::RenderInstance instance;
        EXPECT_EQ(&instance.renderService, &Render::RenderService::get());
        EXPECT_FLOAT_EQ(instance.renderService.video.settings.gridStep, 50.0f);
        instance.renderService.video.settings.visibleClippingObject = 0;
    }
    // The changed setting is looked up after release, once the instance's scope has closed.
    Render::RenderService::release();
    EXPECT_FALSE(Render::RenderService::exists());
    EXPECT_EQ(mainIni->getOrCreateValue("Render.video", "VisibleClippingObject").text, "0");
}

} // namespace
