/*
 * Exercises a worker that runs keyed tasks in the order they were added, and the thread priorities
 * set through a provider. Many of the tests first park the worker behind a Gate, so that queueing,
 * cancelling and stopping happen while no other task can run; then they open it and look at what
 * the tasks left behind. Plain variables written by tasks are read only after waitTasks(), which
 * orders the two threads. The priority tests at the end replace process-wide hooks, so they put
 * them back or work in a forked child.
 */
#include "foundation/worker_thread.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "foundation/thread_priority.h"
#include "tests/captured_log.h"
#include "tests/foundation/waiting.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

using Worker::WorkerThread;

using TestSupport::eventually;

// Holds the worker inside its first task until opened.
struct Gate {
    // The worker sets this one and the test sets the other. The blocking task refers to the gate
    // itself, so the gate must live until that task has returned.
    Sync::Event entered;
    Sync::Event open;
    void block(WorkerThread& worker) {
        worker.addTask(0, [this] {
            entered.set();
            open.wait();
        });
        // Without this wait the blocking task could still be queued, where it would take a slot of
        // a bounded queue and a stop could discard it before it ran.
        entered.wait();
    }
};

TEST(WorkerThread, CancelRemovesOnlyTheTasksOfOneKeyAndKeepsTheOrder) {
    WorkerThread worker("cancel");
    Gate gate;
    gate.block(worker);
    std::string ran;
    worker.addTask(1, [&] { ran += "A"; });
    worker.addTask(2, [&] { ran += "B"; });
    worker.addTask(1, [&] { ran += "C"; });
    worker.addTask(2, [&] { ran += "D"; });
    // The queue holds A B C D here; dropping key 1 takes out A and C, from the front and from the
    // middle, and leaves B before D.
    worker.cancelTasks(1);
    gate.open.set();
    worker.waitTasks();
    EXPECT_EQ(ran, "BD");
}

TEST(WorkerThread, BoundedQueueBlocksAProducerUntilASlotFrees) {
    WorkerThread worker("bounded");
    worker.semaphore().setMax(2);
    Gate gate;
    gate.block(worker); // running, so no longer in the queue
    std::string ran;
    worker.addTask(1, [&] { ran += "A"; });
    worker.addTask(2, [&] { ran += "B"; });
    std::atomic<bool> added{false};
    std::thread producer([&] {
        worker.addTask(3, [&] { ran += "C"; });
        added = true;
    });
    // Only a counted waiter proves that the producer is blocked inside addTask(); a false flag
    // alone could just mean that its thread has not started yet.
    ASSERT_TRUE(eventually([&] { return worker.semaphore().waiters() == 1; }));
    EXPECT_FALSE(added);
    // The gate is still closed, so the only slot that can free is the one A held. C then enters
    // behind B, which gives "BC".
    worker.cancelTasks(1);
    producer.join();
    EXPECT_TRUE(added);
    gate.open.set();
    worker.waitTasks();
    EXPECT_EQ(ran, "BC");
}

TEST(WorkerThread, FailedTaskIsLoggedOnceAndReportedWhileTheProgramGoesOn) {
    struct Case {
        std::function<void()> task;
        // A standard exception is reported with its own message, anything else that is thrown with
        // one fixed text.
        const char* text;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("decoder failed"); }, "decoder failed"},
        {[] { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        auto box = std::make_shared<System::RecordingMessageBox>();
        auto previous = System::MessageBox::install(box);
        Event::EventService events;
        TestSupport::CapturedLog log;
        WorkerThread worker("render worker");
        worker.addTask(1, c.task);
        bool laterTaskRan = false;
        // Same key as the failing task, so this also shows that a failure does not take the rest
        // of its key with it.
        worker.addTask(1, [&] { laterTaskRan = true; });
        worker.waitTasks();
        EXPECT_TRUE(laterTaskRan);
        auto lines = log.find("ERROR", "Worker::WorkerThread::processTask");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, std::string("[render worker] exception.\n") + c.text);

        // A request made during this dispatch must still find the recording box, so the previous
        // box goes back only afterwards.
        events.dispatchPending();
        System::MessageBox::install(previous);
        ASSERT_EQ(box->requests.size(), 1u);
        EXPECT_EQ(box->requests[0].text, c.text);
        EXPECT_EQ(box->requests[0].caption, System::exceptionDialogCaption());
        EXPECT_EQ(box->requests[0].icon, System::MessageBox::Icon::Error);
    }
}

TEST(WorkerThread, StopRunsNoneOfTheQueuedTasksAndLaterTasksAreDropped) {
    WorkerThread worker("stop");
    Gate gate;
    gate.block(worker);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) worker.addTask(1, [&] { ++ran; });
    // The stop needs its own thread: the gate holds the running task, and this thread has to open
    // it once the stop has begun.
    std::thread stopper([&] { worker.stop(); });
    // Opening the gate before the stop has taken effect would let the worker go on to the queued
    // tasks, and the count would no longer be 0.
    ASSERT_TRUE(eventually([&] { return !worker.isRunning(); }));
    gate.open.set();
    stopper.join();
    worker.addTask(1, [&] { ++ran; });
    worker.waitTasks(); // returns at once on a stopped worker
    worker.stop(); // a second stop is harmless
    EXPECT_EQ(ran, 0);
}

// A worker that looks for tasks before it sleeps runs those posted while it looks and those
// posted once it sleeps, and a stop does not wait out its looking.
TEST(WorkerThread, ASpinningWorkerRunsEveryTaskAndStopsAtOnce) {
    std::atomic<int> ran{0};
    WorkerThread briefly("spin briefly");
    // The pause of 5 ms is 25 times this span, so the task of the next round meets a sleeping
    // worker.
    briefly.setSpinBeforeSleep(std::chrono::microseconds(200));
    for (int round = 0; round < 3; ++round) {
        briefly.addTask(0, [&] { ++ran; });
        briefly.waitTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // asleep again
    }
    EXPECT_EQ(ran, 3);

    WorkerThread lasting("spin long");
    // An hour outlasts the test, so the second task below must be picked up by the looking itself,
    // without a sleep in between.
    lasting.setSpinBeforeSleep(std::chrono::hours(1));
    lasting.addTask(0, [&] { ++ran; });
    lasting.waitTasks(); // looking for the next task now
    lasting.addTask(0, [&] { ++ran; });
    lasting.waitTasks();
    EXPECT_EQ(ran, 5);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        lasting.stop();
        stopped = true;
    });
    // The polling gives up after about twenty seconds, far short of the hour, so a stop that
    // waited out the looking would fail here.
    EXPECT_TRUE(eventually([&] { return stopped.load(); }));
    stopper.join();
}

TEST(WorkerThread, StopReleasesAProducerBlockedOnAFullQueue) {
    WorkerThread worker("stop bounded");
    worker.semaphore().setMax(1);
    Gate gate;
    gate.block(worker);
    std::atomic<int> ran{0};
    worker.addTask(1, [&] { ++ran; });
    std::thread producer([&] { worker.addTask(1, [&] { ++ran; }); });
    ASSERT_TRUE(eventually([&] { return worker.semaphore().waiters() == 1; }));
    std::thread stopper([&] { worker.stop(); });
    producer.join(); // returns although the queue never had room
    gate.open.set();
    stopper.join();
    // Neither task runs: the queued one is discarded by the stop, and the one whose producer was
    // blocked is never taken in.
    EXPECT_EQ(ran, 0);
}

TEST(WorkerThread, WaitTasksEndsWhenItsMarkerIsCancelledOrDropped) {
    WorkerThread worker("marker");
    Gate gate;
    gate.block(worker);
    std::atomic<bool> firstDone{false};
    std::thread cancelled([&] {
        worker.waitTasks();
        firstDone = true;
    });
    // The marker cannot run behind the gate; cancelling its key must end the wait.
    ASSERT_TRUE(eventually([&] {
        // Cancelling is repeated with each poll because the other thread may not have queued its
        // marker yet; a single early cancel would miss it and the wait would not end.
        worker.cancelTasks(WorkerThread::waitMarkerKey);
        return firstDone.load();
    }));
    cancelled.join();
    std::thread dropped([&] { worker.waitTasks(); });
    // The two threads race on purpose. If the stop comes first, the wait returns at once; if the
    // marker is queued first, the stop drops it. Both orders must let the waiter go.
    std::thread stopper([&] { worker.stop(); });
    ASSERT_TRUE(eventually([&] { return !worker.isRunning(); }));
    gate.open.set();
    dropped.join();
    stopper.join();
}

TEST(WorkerThread, CallsFromTheWorkersOwnThreadAreRefused) {
    WorkerThread worker("self");
    std::string refused;
    // Either call would wait for the very task that makes it, so both must throw instead of
    // hanging. The text records the order of the refusals.
    worker.addTask(1, [&] {
        try {
            worker.waitTasks();
        } catch (const std::system_error&) {
            refused += "wait ";
        }
        try {
            worker.stop();
        } catch (const std::system_error&) {
            refused += "stop";
        }
    });
    worker.waitTasks();
    EXPECT_EQ(refused, "wait stop");
    // The refused stop must not have marked the worker as stopped.
    EXPECT_TRUE(worker.isRunning());
}

// Threads of this process with the given system name.
int workerThreadsNamed(const std::string& name) {
    int count = 0;
    // Linux lists each thread as a directory here, with its name in comm. A thread that ends
    // during the walk merely fails to read and is not counted. Names looked up this way must fit
    // into 15 bytes.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

TEST(WorkerThread, TheThreadStartsWithTheFirstTask) {
    {
        // Never used: waiting and stopping return at once, and no thread was ever made.
        WorkerThread unused("never used");
        EXPECT_EQ(workerThreadsNamed("never used"), 0);
        unused.waitTasks();
        unused.cancelTasks(1);
        EXPECT_EQ(workerThreadsNamed("never used"), 0);
        unused.stop();
        EXPECT_FALSE(unused.isRunning());
        unused.addTask(1, [] {}); // stopped: queues nothing and starts nothing
        EXPECT_EQ(workerThreadsNamed("never used"), 0);
    }
    WorkerThread worker("first task");
    // True before any thread exists: it says that the worker has not been stopped, not that a
    // thread is alive.
    EXPECT_TRUE(worker.isRunning());
    EXPECT_EQ(workerThreadsNamed("first task"), 0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) worker.addTask(1, [&] { ++ran; });
    worker.waitTasks();
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(workerThreadsNamed("first task"), 1); // one thread, kept for the later tasks
    worker.addTask(1, [&] { ++ran; });
    worker.waitTasks();
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(workerThreadsNamed("first task"), 1);
}

TEST(WorkerThread, LongThreadNamesAreCutToFifteenBytes) {
    struct Case {
        const char* name;
        const char* systemName;
    };
    // In the last case the two letters and four characters take 2 + 4 x 3 = 14 bytes; a fifth
    // character would need 17, so the name ends one byte short of the limit.
    const Case cases[] = {
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"a very long worker name", "a very long wor"},
        {"ab映像レンダラー", "ab映像レン"}, // 3-byte characters are not cut in half
    };
    for (const auto& c : cases) {
        WorkerThread worker(c.name);
        char seen[32] = {};
        // The name is read inside the task because pthread_self() must be the worker's thread.
        worker.addTask(1, [&] { pthread_getname_np(pthread_self(), seen, sizeof(seen)); });
        worker.waitTasks();
        EXPECT_STREQ(seen, c.systemName);
        // Only the system's copy is cut; the worker keeps the full name.
        EXPECT_EQ(worker.name(), c.name);
    }
}

TEST(ThreadPriority, StoredNumbersMapOntoNiceValues) {
    // The pairs fit minus five times the priority, held within the nice range of -20 to 19: 3
    // gives -15, and 100 gives -20 rather than -500.
    const std::pair<int, int> cases[] = {{-15, 19}, {-2, 10},  {-1, 5},    {0, 0},     {1, -5},
                                         {2, -10},  {15, -20}, {-100, 19}, {100, -20}, {3, -15}};
    for (auto [priority, nice] : cases) EXPECT_EQ(System::Process::niceValueForPriority(priority), nice) << priority;
}

TEST(ThreadPriority, WorkersTakeTheWorkerPriorityFromTheProvider) {
    std::string asked;
    System::Process::setPriorityProvider([&](std::string_view name) {
        asked = name;
        return -1;
    });
    int nice = 0;
    {
        WorkerThread worker("low priority");
        // On Linux a nice value belongs to a single thread, so the worker's thread id is asked
        // for, not the process id.
        worker.addTask(1, [&] { nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
        worker.waitTasks();
    }
    // The provider refers to a local string and is shared by the whole process, so it is removed
    // before the test returns, and after the inner scope has ended the worker.
    System::Process::setPriorityProvider({});
    EXPECT_EQ(asked, "WorkerThreadPriority");
    EXPECT_EQ(nice, 5);
}

TEST(ThreadPriority, ARefusalIsLoggedAndTheThreadGoesOn) {
    // Raising a priority needs a privilege; a child without it (root drops to "nobody") tries.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // All three user ids change, so root cannot be regained. Exit code 3 tells a failed drop
        // from a failed expectation, and _exit() skips the exit handlers inherited from the test
        // program.
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(3);
        bool logged = false;
        System::Log::setSink([&](const System::Log::Type& type, const std::string&, const std::string& text) {
            logged = logged ||
                     (std::string(type.name) == "ERROR" &&
                      text.find("setpriority() failed in System::Process::SetThreadPriority()") != std::string::npos);
        });
        System::Process::setPriorityProvider([](std::string_view) { return 15; });
        System::Process::SetThreadPriority("MainThreadPriority");
        // Priority 15 asks for nice -20, so any other value means that the request was refused.
        const bool unchanged = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())) != -20;
        _exit(logged && unchanged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to look at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadPriority, AnUnreadableValueIsDropped) {
    System::Process::setPriorityProvider([](std::string_view) -> int { throw std::runtime_error("not a number"); });
    EXPECT_NO_THROW(System::Process::SetThreadPriority("MainThreadPriority"));
    System::Process::setPriorityProvider({});
}

} // namespace
