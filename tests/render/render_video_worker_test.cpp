// Scene renders that run inside another request on the video worker's coordinating thread.
#include "render/render_video_worker.h"
#include "tests/render/render_doubles.h"

#include "foundation/ini_file.h"
#include "media/image_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace {

using namespace RenderTest;

class VideoWorker : public RenderTestBase {
protected:
    VideoWorker() {
        systemDocument.getOrCreateValue("Config", "TemporaryImageCacheSize").text = "67108864";
        style.getOrCreateValue("Color", "ClippingObjectMask").text = "ff00ff80";
    }
    void SetUp() override {
        RenderTestBase::SetUp();
        useGpu();
        built.scene.width = 64;
        built.scene.height = 48;
        built.add(0, {source("a", &log), output("a.out", &log)});
    }
    std::unique_ptr<Render::RenderVideoWorker> makeWorker() {
        return std::make_unique<Render::RenderVideoWorker>(
            mainIni, systemDocument, style, Render::RenderWorkerBase::Hooks{{}, [](std::exception_ptr) {}});
    }
    // Runs the action as a request task on the coordinating thread and waits for both threads.
    static void onCoordinatingThread(Render::RenderVideoWorker& worker, std::function<void()> action) {
        worker.coordinatingThread().addTask(3, [&worker, action = std::move(action)] {
            Render::ObjectTasksDone done(worker.objectThread());
            action();
        });
        worker.coordinatingThread().waitTasks();
    }
    using Image = std::shared_ptr<Media::ImageBuffer>;

    System::IniFile mainIni, systemDocument, style;
};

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
        SceneBuilder scene;
        scene.scene.width = 64;
        scene.scene.height = 48;
        auto a = source("a", &log);
        a->throwsInPrefetch = c.prefetchThrows;
        scene.add(0, {a, output("a.out", &log)});
        auto worker = makeWorker();
        std::promise<Image> answered;
        auto result = answered.get_future();
        const auto callback = [&](Image image) { answered.set_value(std::move(image)); };
        if (c.stopFirst) {
            worker->stop();
            worker->requestSceneImage(&scene.scene, 0, callback);
        } else {
            onCoordinatingThread(*worker, [&] {
                try {
                    worker->requestSceneImage(&scene.scene, 0, callback);
                } catch (const std::runtime_error&) {
                    // The request that asked fails; its waiter has been answered.
                }
            });
        }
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
    std::shared_ptr<Render::RenderVideoWorker::RenderingBuffer> buffer;
    onCoordinatingThread(*worker, [&] {
        ASSERT_TRUE(worker->openScene(built.scene.number)); // the normal render of the scene
        buffer = worker->renderSceneFrame(&built.scene, 0, 0, 0);
    });
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width, 64u);
    EXPECT_EQ(buffer->height, 48u);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "input a#0 g- c-"), 1);
}

} // namespace
