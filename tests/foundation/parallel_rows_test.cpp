#include "foundation/parallel_rows.h"

#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "tests/captured_log.h"
#include "tests/foundation/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every row is worked exactly once, in ranges no longer than asked, whatever the helpers do.
void expectEveryRowOnce(int rows, int rowsPerTake) {
    std::vector<std::atomic<int>> worked(static_cast<std::size_t>(rows));
    std::atomic<bool> tooLong{false};
    Worker::inParallelRowRanges(rows, rowsPerTake, [&](int first, int end) {
        if (end - first > rowsPerTake || first >= end) tooLong = true;
        for (int row = first; row < end; ++row) worked[static_cast<std::size_t>(row)].fetch_add(1);
    });
    EXPECT_FALSE(tooLong) << rows << " rows by " << rowsPerTake;
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(worked[static_cast<std::size_t>(row)].load(), 1) << "row " << row << " of " << rows;
}

TEST(ParallelRows, EveryRowIsWorkedOnce) {
    const struct {
        int rows;
        int rowsPerTake;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {17, 4}, {1080, 8}, {1081, 8}, {64, 1}};
    for (const auto& c : cases) expectEveryRowOnce(c.rows, c.rowsPerTake);
}

// Helpers that have not started when the caller runs out of rows are not waited for: here they
// are all held by other work, so the caller works every row itself. Their tasks run later and do
// nothing with the finished call.
TEST(ParallelRows, HelpersThatHaveNotStartedAreNotWaitedFor) {
    auto& helpers = Worker::rowHelpers();
    std::latch release(1);
    for (auto* helper : helpers) helper->addTask(0, [&] { release.wait(); });
    {
        std::vector<std::thread::id> workers;
        std::vector<int> worked(4000, 0);
        Worker::inParallelRowRanges(4000, 4, [&](int first, int end) {
            workers.push_back(std::this_thread::get_id()); // the caller alone: no lock needed
            for (int row = first; row < end; ++row) ++worked[static_cast<std::size_t>(row)];
        });
        for (int count : worked) ASSERT_EQ(count, 1);
        for (auto id : workers) EXPECT_EQ(id, std::this_thread::get_id());
    }
    release.count_down();
    for (auto* helper : helpers) helper->waitTasks();
}

// Work that throws on a helper is reported by the helper's thread as any failed task is, and the
// caller still returns.
TEST(ParallelRows, WorkThatThrowsOnAHelperLeavesTheCallerFree) {
    if (Worker::rowHelpers().empty()) GTEST_SKIP() << "one core: no helpers";
    auto box = std::make_shared<System::RecordingMessageBox>();
    auto previous = System::MessageBox::install(box);
    Event::EventService events;
    TestSupport::CapturedLog log;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
    Worker::inParallelRowRanges(1000, 4, [&](int, int) {
        if (std::this_thread::get_id() != caller) {
            thrown = true;
            throw std::runtime_error("row failed");
        }
        // The caller's rows wait until a helper has failed, so that one does.
        EXPECT_TRUE(TestSupport::eventually([&] { return thrown.load(); }));
    });
    EXPECT_TRUE(thrown);
    for (auto* helper : Worker::rowHelpers()) helper->waitTasks();
    EXPECT_FALSE(log.find("ERROR", "Worker::WorkerThread::processTask").empty());
    events.dispatchPending();
    System::MessageBox::install(previous);
}

// Ranges handed on in order: each once, whole, on the caller's thread, after its work, in slot
// k % slots, with never more than `slots` worked and not handed on.
void expectRangesInOrder(int rows, int rowsPerTake, int slots, std::size_t helpers) {
    const auto caller = std::this_thread::get_id();
    const int take = std::max(rowsPerTake, 1); // a take of 0 rows stands for 1
    std::vector<std::atomic<int>> worked(static_cast<std::size_t>(rows));
    std::atomic<int> handedRows{0};
    std::atomic<bool> ahead{false}, wrongSlot{false};
    int nextRow = 0;
    bool wrong = false;
    Worker::inParallelRowRangesInOrder(
        rows, rowsPerTake, slots, helpers,
        [&](int first, int end, int slot) {
            if (first / take - handedRows.load() / take >= std::max(slots, 1)) ahead = true;
            if (slot != first / take % std::max(slots, 1)) wrongSlot = true;
            for (int row = first; row < end; ++row) worked[static_cast<std::size_t>(row)].fetch_add(1);
        },
        [&](int first, int end, int slot) {
            wrong = wrong || std::this_thread::get_id() != caller || first != nextRow || end <= first ||
                    end - first > take || slot != first / take % std::max(slots, 1);
            for (int row = first; row < end; ++row) wrong = wrong || worked[static_cast<std::size_t>(row)].load() != 1;
            nextRow = end;
            handedRows = end;
        });
    const auto what = testing::Message() << rows << " rows by " << rowsPerTake << " in " << slots << " slots, "
                                         << helpers << " helpers";
    EXPECT_FALSE(wrong) << what;
    EXPECT_FALSE(ahead) << what;
    EXPECT_FALSE(wrongSlot) << what;
    EXPECT_EQ(nextRow, rows) << what;
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(worked[static_cast<std::size_t>(row)].load(), 1) << "row " << row << " of " << what;
}

TEST(ParallelRows, RangesAreHandedOnInOrderAfterTheirWork) {
    const struct {
        int rows;
        int rowsPerTake;
        int slots;
        std::size_t helpers;
    } cases[] = {{0, 4, 8, 1},    {1, 4, 8, 1},    {3, 4, 8, 1},    {4, 4, 2, 1},    {17, 4, 8, 3},
                 {1080, 8, 8, 1}, {1081, 8, 8, 1}, {1080, 8, 1, 1}, {1080, 8, 2, 7}, {1080, 32, 64, 7},
                 {64, 1, 3, 2},   {5, 0, 8, 1},    {1000, 1, 0, 1}};
    for (const auto& c : cases) expectRangesInOrder(c.rows, c.rowsPerTake, c.slots, c.helpers);
}

// With every helper held by other work the caller works and hands on every range itself.
TEST(ParallelRows, RangesInOrderNeedNoHelper) {
    auto& helpers = Worker::rowHelpers();
    std::latch release(1);
    for (auto* helper : helpers) helper->addTask(0, [&] { release.wait(); });
    int handed = 0;
    Worker::inParallelRowRangesInOrder(
        4000, 4, 8, helpers.size(), [](int, int, int) {}, [&](int, int end, int) { handed = end; });
    EXPECT_EQ(handed, 4000);
    release.count_down();
    for (auto* helper : helpers) helper->waitTasks();
}

// A caller slow to hand on leaves the helpers with no free slot for long: they wait asleep and go
// on when it frees one.
TEST(ParallelRows, HelpersWaitForSlotsWhileTheCallerIsSlow) {
    if (Worker::rowHelpers().empty()) GTEST_SKIP() << "one core: no helpers";
    for (int round = 0; round < 3; ++round) {
        int handed = 0;
        Worker::inParallelRowRangesInOrder(
            40, 1, 2, 1, [](int, int, int) {},
            [&](int, int end, int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                handed = end;
            });
        EXPECT_EQ(handed, 40);
    }
    expectRangesInOrder(1080, 8, 8, 1);
}

// Work that fails on a helper leaves the call with its exception, and nothing waits for ever;
// the helpers serve the next call.
TEST(ParallelRows, WorkThatThrowsOnAHelperLeavesTheRangesInOrderWithIt) {
    if (Worker::rowHelpers().empty()) GTEST_SKIP() << "one core: no helpers";
    const auto caller = std::this_thread::get_id();
    for (const int slots : {2, 64}) {
        std::atomic<bool> thrown{false};
        const auto call = [&] {
            Worker::inParallelRowRangesInOrder(
                4000, 4, slots, 1,
                [&](int, int, int) {
                    if (std::this_thread::get_id() != caller && !thrown.exchange(true))
                        throw std::runtime_error("row failed");
                },
                [&](int, int, int) {
                    // The caller hands on slowly until a helper has failed, so that one does.
                    if (!thrown) {
                        EXPECT_TRUE(TestSupport::eventually([&] { return thrown.load(); }));
                    }
                });
        };
        EXPECT_THROW(call(), std::runtime_error) << slots << " slots";
        EXPECT_TRUE(thrown) << slots << " slots";
    }
    expectRangesInOrder(1080, 8, 8, 1);
}

TEST(ParallelRows, WorkThatThrowsOnTheCallerLeavesTheRangesInOrderWithIt) {
    const auto caller = std::this_thread::get_id();
    const auto call = [&] {
        Worker::inParallelRowRangesInOrder(
            1000, 1, 8, 1,
            [&](int first, int, int) {
                if (std::this_thread::get_id() == caller && first > 10) throw std::runtime_error("row failed");
            },
            [](int, int, int) {});
    };
    // The caller works a range only when the next is not ready: with the helpers held it works them all.
    auto& helpers = Worker::rowHelpers();
    std::latch release(1);
    for (auto* helper : helpers) helper->addTask(0, [&] { release.wait(); });
    EXPECT_THROW(call(), std::runtime_error);
    release.count_down();
    for (auto* helper : helpers) helper->waitTasks();
    expectRangesInOrder(1080, 8, 8, 1);
}

// Callers on several threads share the helpers.
TEST(ParallelRows, CallersOnSeveralThreadsEachGetTheirRows) {
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const int rows = 200 + t * 37 + round;
                std::vector<std::atomic<int>> worked(static_cast<std::size_t>(rows));
                Worker::inParallelRowRanges(rows, 2, [&](int first, int end) {
                    for (int row = first; row < end; ++row) worked[static_cast<std::size_t>(row)].fetch_add(1);
                });
                for (auto& count : worked)
                    if (count.load() != 1) ++failures;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
