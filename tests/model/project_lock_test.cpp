#include "model/project_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the long wait's handler was told, in order; the functions are plain pointers, so the record
// is one per test program.
struct HandlerLog {
    std::mutex lock;
    std::vector<std::string> events;
    std::atomic<bool> answer{true};
    std::atomic<bool> letGo{false}; // the reader leaves when asked, as a stopped script's render does

    void add(std::string event) {
        const std::lock_guard guard(lock);
        events.push_back(std::move(event));
    }
    std::vector<std::string> taken() {
        const std::lock_guard guard(lock);
        return events;
    }
};
HandlerLog handlerLog;

bool askRecorded() {
    handlerLog.add("ask");
    if (handlerLog.answer) handlerLog.letGo = true;
    return handlerLog.answer.load();
}
void withdrawRecorded() { handlerLog.add("withdraw"); }
constexpr Edit::LongWaitHandler recordingHandler{&askRecorded, &withdrawRecorded};

class ProjectLockWait : public ::testing::Test {
protected:
    ProjectLockWait() {
        handlerLog.events.clear();
        handlerLog.answer = true;
        handlerLog.letGo = false;
        Edit::ProjectLock::setLongWaitHandler(&recordingHandler);
    }
    ~ProjectLockWait() override { Edit::ProjectLock::setLongWaitHandler(nullptr); }

    // A reader on another thread holds the lock until `until` says it may leave, then says so in
    // the log; the writer's own events come in between.
    void exclusiveBehindReader(const std::function<bool()>& until) {
        std::promise<void> in;
        std::thread reader([&] {
            lock.lockShared();
            in.set_value();
            while (!until()) std::this_thread::sleep_for(5ms);
            handlerLog.add("reader left");
            lock.unlock();
        });
        in.get_future().wait();
        lock.lockExclusive();
        handlerLog.add("locked");
        lock.unlock();
        reader.join();
    }

    Edit::ProjectLock lock;
};

// The handler is asked once the wait has lasted, and its request is withdrawn once the lock is taken.
TEST_F(ProjectLockWait, ALongWaitAsksTheHoldersOnceAndWithdrawsAfterTheLock) {
    const auto start = std::chrono::steady_clock::now();
    exclusiveBehindReader([] { return handlerLog.letGo.load(); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, Edit::ProjectLock::longWait);
    // Withdrawn inside lockExclusive, once the reader has let go.
    EXPECT_EQ(handlerLog.taken(), (std::vector<std::string>{"ask", "reader left", "withdraw", "locked"}));
}

// A handler that finds nothing to stop is asked again while the wait goes on, and withdraws nothing.
TEST_F(ProjectLockWait, AHandlerThatMadeNoRequestIsAskedAgain) {
    handlerLog.answer = false;
    const auto leave = std::chrono::steady_clock::now() + 3 * Edit::ProjectLock::longWait + 100ms;
    exclusiveBehindReader([&] { return std::chrono::steady_clock::now() >= leave; });
    const std::vector<std::string> events = handlerLog.taken();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"reader left", "locked"}));
    for (auto event = events.begin(); event != events.end() - 2; ++event) EXPECT_EQ(*event, "ask");
}

// A short wait, or none, asks nobody.
TEST_F(ProjectLockWait, ShortWaitsAskNobody) {
    lock.lockExclusive();
    lock.unlock();
    const auto leave = std::chrono::steady_clock::now() + 30ms;
    exclusiveBehindReader([&] { return std::chrono::steady_clock::now() >= leave; });
    EXPECT_EQ(handlerLog.taken(), (std::vector<std::string>{"reader left", "locked"}));
}

} // namespace
