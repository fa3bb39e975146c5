// The request rules that both render workers share.
#include "render/render_worker_base.h"

#include "foundation/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using Render::RenderTaskType;

// Exercises the rules for queued requests, failures, object tasks and scene keys with a minimal
// worker that renders nothing. A request passes through postRequest, which may drop it, and then
// runRequest, which keeps a throw from ending the thread; its frame number is noted last. Tests
// therefore read the outcome from finished, which lists the frames whose work ran to its end. A
// Gate in the first request holds the thread while others queue up.
class TestWorker : public Render::RenderWorkerBase {
public:
    explicit TestWorker(Seams seams = {}) : RenderWorkerBase("TestRenderWorker", "TestRenderObjectWorker", 8, seams) {}

    // A request whose work runs `work` and then records its frame.
    void request(RenderTaskType type, int frame, std::function<void()> work = {}) {
        postRequest(type, [this, frame, work = std::move(work)] {
            runRequest("TestWorker::request", [&] {
                // A throw from the work skips the push below, so a failed request leaves no frame
                // in the list.
                if (work) work();
                std::lock_guard lock(mutex);
                done.push_back(frame);
            });
        });
    }
    std::vector<int> finished() {
        // Wait first, lock second: the requests take the same mutex, and waiting while holding it
        // would deadlock.
        coordinatingThread().waitTasks();
        std::lock_guard lock(mutex);
        return done;
    }

    std::mutex mutex;
    std::vector<int> done;
};

// Holds the coordinating thread until released, so that requests queue up behind it.
struct Gate {
    std::promise<void> open;
    // Initialised from the promise above, so the two members have to stay in this order.
    std::shared_future<void> opened = open.get_future().share();
    // The returned function keeps its own copy of the shared future and doesn't refer back to the
    // Gate.
    std::function<void()> wait() {
        return [f = opened] { f.wait(); };
    }
};

TEST(RenderWorkerBase, ANewPreviewDropsTheQueuedPreviewsOnly) {
    TestWorker worker;
    Gate gate;
    // Request 0 blocks the thread, so the six that follow are queued together. Preview 3 then
    // drops 1, and 6 drops 3, leaving 0, 2, 4, 5 and 6.
    worker.request(RenderTaskType::Output, 0, gate.wait());
    worker.request(RenderTaskType::Preview, 1);
    worker.request(RenderTaskType::Playback, 2);
    worker.request(RenderTaskType::Preview, 3);
    worker.request(RenderTaskType::Output, 4);
    worker.request(RenderTaskType::Playback, 5); // kinds 2 and 3 leave the queued preview alone
    worker.request(RenderTaskType::Preview, 6);
    gate.open.set_value();
    EXPECT_EQ(worker.finished(), (std::vector<int>{0, 2, 4, 5, 6}));
}

TEST(RenderWorkerBase, AFailureIsShownOnceUntilARequestCompletesCleanly) {
    int shown = 0;
    // The first seam, the clock, is left empty; the second counts how often a failure is shown.
    TestWorker worker({{}, [&](std::exception_ptr) { ++shown; }});
    const auto fail = [] { throw std::runtime_error("effect failed"); };
    // There is no gate here, so a later preview may replace one still queued and the number that
    // fail can vary from one to three. A single showing is expected in each case.
    for (int frame = 0; frame < 3; ++frame) worker.request(RenderTaskType::Preview, frame, fail);
    worker.finished();
    EXPECT_EQ(shown, 1);
    // Frame 10 completes and re-arms the report. Frame 11 is then shown, raising the count to 2,
    // and frame 12 is silent again. Output requests are used because they don't replace one
    // another.
    worker.request(RenderTaskType::Output, 10);
    worker.request(RenderTaskType::Output, 11, fail);
    worker.request(RenderTaskType::Output, 12, fail);
    EXPECT_EQ(worker.finished(), (std::vector<int>{10}));
    EXPECT_EQ(shown, 2);
}

TEST(RenderWorkerBase, AFailingObjectTaskEndsOnlyThatTaskAndIsShownOnce) {
    int shown = 0;
    TestWorker worker({{}, [&](std::exception_ptr) { ++shown; }});
    std::atomic<int> ran{0};
    for (int frame = 0; frame < 3; ++frame) {
        worker.request(RenderTaskType::Output, frame, [&] {
            // Makes the request wait for its own object tasks before it ends, so that their
            // failures fall within it.
            Render::ObjectTasksDone done(worker.objectThread());
            worker.postObjectTask([] { throw std::runtime_error("filter failed"); });
            worker.postObjectTask([&] { ++ran; });
        });
    }
    EXPECT_EQ(worker.finished(), (std::vector<int>{0, 1, 2})); // the requests complete
    // The second task of each of the three requests ran after the first had thrown. The single
    // showing also means that a request with a failed object task doesn't count as a clean one,
    // although its frame is recorded.
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(shown, 1);
}

TEST(RenderWorkerBase, AThrowOnTheCoordinatingThreadWaitsForQueuedObjectTasks) {
    TestWorker worker({{}, [](std::exception_ptr) {}});
    std::atomic<bool> frameAlive{false};
    std::atomic<bool> usedAfterFree{false};
    worker.request(RenderTaskType::Output, 5, [&] {
        auto frame = std::make_shared<int>(0);
        frameAlive = true;
        // Stands for the frame's data going away. Locals are destroyed in reverse order, so the
        // guard declared after it waits for the tasks first and the flag falls afterwards;
        // swapped, the queued tasks would find it false.
        struct Release {
            std::atomic<bool>& alive;
            ~Release() { alive = false; }
        } release{frameAlive};
        Render::ObjectTasksDone done(worker.objectThread());
        for (int i = 0; i < 4; ++i)
            worker.postObjectTask([&] {
                // Four tasks of 5 ms each keep the object thread busy for about 20 ms, long enough
                // for the throw below to unwind while some are still queued.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!frameAlive) usedAfterFree = true;
            });
        throw std::runtime_error("prefetch failed");
    });
    // Shows that the coordinating thread still serves requests after the throw.
    worker.request(RenderTaskType::Output, 6);
    EXPECT_EQ(worker.finished(), (std::vector<int>{6}));
    EXPECT_FALSE(usedAfterFree);
}

TEST(RenderWorkerBase, AWaitingCallerIsAnsweredEvenWhenTheWorkNeverDelivers) {
    struct Case {
        const char* name;
        std::function<void(TestWorker&, std::shared_ptr<Render::PendingAnswer<std::shared_ptr<int>>>)> run;
        bool delivered;
    };
    const Case cases[] = {
        {"delivered",
         [](TestWorker& worker, auto pending) {
             worker.request(RenderTaskType::Output, 0, [pending] { pending->answer(std::make_shared<int>(7)); });
         },
         true},
        {"the work throws",
         [](TestWorker& worker, auto pending) {
             // The closure holds the pending answer but never calls it, so the empty result has to
             // come from the last reference being let go.
             worker.request(RenderTaskType::Output, 0, [pending] { throw std::runtime_error("failed"); });
         },
         false},
        {"dropped from the queue",
         [](TestWorker& worker, auto pending) {
             Gate gate;
             // With the thread held, preview 1 is still queued when preview 2 arrives and drops
             // it, together with the closure that owns the answer.
             worker.request(RenderTaskType::Output, 0, gate.wait());
             worker.request(RenderTaskType::Preview, 1, [pending] { pending->answer(std::make_shared<int>(7)); });
             worker.request(RenderTaskType::Preview, 2);
             gate.open.set_value();
         },
         false},
        {"the worker stopped",
         [](TestWorker& worker, auto pending) {
             worker.stop();
             worker.request(RenderTaskType::Output, 0, [pending] { pending->answer(std::make_shared<int>(7)); });
         },
         false},
    };
    for (const auto& c : cases) {
        std::promise<std::shared_ptr<int>> answered;
        auto result = answered.get_future();
        {
            TestWorker worker({{}, [](std::exception_ptr) {}});
            auto pending = std::make_shared<Render::PendingAnswer<std::shared_ptr<int>>>(
                [&](std::shared_ptr<int> value) { answered.set_value(std::move(value)); });
            // Moved, because a copy kept here would hold the answer open after the worker had let
            // go of its own.
            c.run(worker, std::move(pending));
            worker.finished();
        }
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
        EXPECT_EQ(static_cast<bool>(result.get()), c.delivered) << c.name;
    }
}

TEST(RenderWorkerBase, ASceneKeyOpensOnce) {
    TestWorker worker;
    EXPECT_TRUE(worker.openScene(3));
    EXPECT_FALSE(worker.openScene(3));
    // A different number is a different key, even while 3 is open; that makes two open scenes
    // until 3 is closed, after which 3 can be opened again.
    EXPECT_TRUE(worker.openScene(3 + 1000000000));
    EXPECT_EQ(worker.openSceneCount(), 2);
    worker.closeScene(3);
    EXPECT_TRUE(worker.openScene(3));
}

} // namespace
