#pragma once
// A named background thread serving a first-in first-out queue of keyed tasks. Owners cancel all
// queued tasks of one key, wait until everything queued so far has run, and may bound the queue so
// that producers block while it is full. A failed task is logged and reported on the main thread;
// the worker goes on with the next task. The thread starts with the first task: the many workers
// an idle editor owns cost no thread, stack or wake-up until they are used.
#include "foundation/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Worker {

class WorkerThread {
public:
    using Task = std::function<void()>;

    // The thread's system name is the name cut to 15 bytes; log lines use the full name.
    explicit WorkerThread(std::string name);
    // Stops the thread; queued tasks are dropped.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Appends a task. With a bound, waits while the queue is full. A stopped worker (also one
    // stopped while this call waits) queues nothing.
    void addTask(std::int32_t key, Task task);
    // Removes every queued task with this key, keeping the order of the others; a running task
    // runs to its end.
    void cancelTasks(std::int32_t key);
    // Returns when every task queued before the call has run or was dropped; at once on a stopped
    // worker. Must not be called from the worker's own thread.
    void waitTasks();
    // Ends the thread after the running task; queued tasks do not run; producers waiting for a
    // slot return. Calling it from the worker's own thread raises std::system_error.
    void stop();

    // After its tasks the thread looks for the next one this long before it sleeps, unless its
    // last wait was longer: for a thread fed again within a fraction of a millisecond, where
    // looking costs less than waking it up (in a virtual machine, a sleeping processor is woken
    // through the host). 0, the default, sleeps at once.
    void setSpinBeforeSleep(std::chrono::microseconds spin) { spinBeforeSleep_ = spin; }

    // Bounds the queue: semaphore().setMax(n) right after construction.
    Sync::Semaphore& semaphore() { return semaphore_; }
    const std::string& name() const { return name_; }
    bool isRunning() const { return running_; }
    bool isBusy() const { return busy_; }

    // Key of the marker task that waitTasks queues.
    static constexpr std::int32_t waitMarkerKey = -1;

private:
    struct Entry {
        std::int32_t key;
        Task task;
    };

    void threadMain();
    bool processTask();
    // Under the mutex, while running: the thread, unless it was started already.
    void startThread();
    void runGuarded(const std::function<void()>& action);

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    std::atomic<bool> queued_{false}; // !queue_.empty(), read without the mutex
    std::atomic<std::chrono::microseconds> spinBeforeSleep_{std::chrono::microseconds(0)};
    Sync::Semaphore semaphore_;
    std::atomic<bool> running_{true};
    std::atomic<bool> busy_{false};
    std::thread thread_; // started under the mutex, joined once stopped
    std::atomic<std::thread::id> threadId_{}; // thread_'s id, read without the mutex
};

// Lets the other hardware thread of the core run while this one waits in a loop.
inline void pauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits in a loop, without sleeping, until came() or `until`; whether it came. For waits shorter
// than a sleep and the wake-up after it.
template <typename Came>
bool spinUntil(const Came& came, std::chrono::steady_clock::time_point until) {
    for (;;) {
        for (int pause = 0; pause < 64; ++pause) {
            if (came()) return true;
            pauseProcessor();
        }
        if (std::chrono::steady_clock::now() >= until) return came();
    }
}

// The cores this process may run on (its affinity mask, which a shared machine or a container
// narrows), at least 1.
std::size_t allowedCores();

// Threads that work beside a caller, one fewer than the allowed cores and at most seven. They are
// kept for the program's life: a new thread's stack would fault its pages in again on every use,
// and threads never destroyed leave no task without its thread at exit.
std::vector<WorkerThread*> makeKeptHelpers(const char* name);

} // namespace Worker
