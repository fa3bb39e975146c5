#pragma once
// Threads that each keep a context sharing the objects of a main one current, to run GL work
// beside the thread that holds the main context and wait for all of it (fork and join): reading
// parts of one frame at once, say, where the driver copies texels on the processor. A sharing
// context costs the driver tens of milliseconds of processor time to make, so each thread makes
// its own, at the same time as the others and beside the caller's work; the set runs work only
// once every context is made.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Gl {

class Context;

class ContextThreads {
public:
    // Starts `count` threads; `main` must outlive the set.
    ContextThreads(const Context& main, unsigned count);
    ~ContextThreads();
    ContextThreads(const ContextThreads&) = delete;
    ContextThreads& operator=(const ContextThreads&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    // Whether every thread has its context; never, once one of them could not make it.
    bool ready();
    // Waits until every thread has its context or one has failed to make it; whether all have.
    bool waitReady();
    // Runs task(1) .. task(size()) on the threads and task(0) on the calling thread (in whatever
    // context is current there) at the same time, and returns when all have ended. A failure on
    // any of them is thrown here, the lowest index's when several fail. Waits for the contexts
    // first, and throws when one could not be made. Runs from several threads take turns.
    void run(const std::function<void(unsigned)>& task);

private:
    void threadMain(const Context& main, unsigned index);
    // Wakes every thread for the round, one after another from the caller. A thread asleep for a
    // while can take a millisecond or more to wake on a virtual machine: a thread woken by another
    // woken thread would wait that long twice.
    void wakeAll(std::uint32_t round);

    std::mutex runMutex_; // held through a run
    std::mutex mutex_;
    // Each thread's round to run (index - 1), or the end. 32 bits, which the kernel waits on
    // directly.
    std::unique_ptr<std::atomic<std::uint32_t>[]> rounds_;
    std::condition_variable done_; // a context made or failed, or a task ended
    unsigned made_ = 0;
    bool failed_ = false;
    std::uint64_t round_ = 0;
    const std::function<void(unsigned)>* task_ = nullptr; // the round's, while it runs
    std::atomic<unsigned> running_{0}; // threads still in the round's task; changed under the mutex
    std::vector<std::exception_ptr> errors_; // by index
    std::vector<std::thread> threads_; // last: started once the rest is made
};

} // namespace Gl
