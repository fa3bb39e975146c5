/*
 * Runs one task at the same time on a fixed set of threads and on the caller. Each thread makes
 * its context, reports that under the mutex and sleeps on its own atomic round mark. A run
 * publishes the task, stores a new mark for each thread, does share 0 itself and waits for the
 * running count to reach zero. A reserved mark ends the threads.
 */
#include "platform/gl/context_threads.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/worker_thread.h"
#include "platform/gl/gl_context.h"

#include <pthread.h>

#include <memory>

namespace Gl {

namespace {
// A round's mark: never 0, the threads' start, nor the end's.
constexpr std::uint32_t endRound = UINT32_MAX;
// Marks lie in 1 to 4294967294 and differ between consecutive rounds, which is what wakes a
// waiting thread. Round 1 gives 2, round 4294967293 gives 4294967294, and the next wraps to 1.
std::uint32_t roundMark(std::uint64_t round) { return static_cast<std::uint32_t>(round % (endRound - 1)) + 1; }
} // namespace

ContextThreads::ContextThreads(const Context& main, unsigned count)
    : rounds_(std::make_unique<std::atomic<std::uint32_t>[]>(count)) {
    for (unsigned i = 0; i < count; ++i) rounds_[i].store(0);
    errors_.resize(std::size_t{count} + 1);
    threads_.reserve(count);
    // Index 0 belongs to the caller of run, so thread indices start at 1 and errors_ has one slot
    // more than rounds_.
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this, &main, i] { threadMain(main, i + 1); });
}

ContextThreads::~ContextThreads() {
    for (unsigned i = 0; i < size(); ++i) {
        // A thread still making its context finds this mark at its first wait and leaves; one that
        // failed has already returned and is just joined.
        rounds_[i].store(endRound);
        rounds_[i].notify_one();
    }
    for (auto& thread : threads_) thread.join();
}

bool ContextThreads::ready() {
    std::lock_guard lock(mutex_);
    return !failed_ && made_ == size();
}

bool ContextThreads::waitReady() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return failed_ || made_ == size(); });
    return !failed_;
}

void ContextThreads::run(const std::function<void(unsigned)>& task) {
    std::lock_guard turn(runMutex_);
    if (!waitReady())
        throw System::buildMessageException("Gl::ContextThreads::run", "a sharing context could not be made.");
    std::uint32_t round = 0;
    {
        std::lock_guard lock(mutex_);
        // Task, count and cleared errors must be in place before a mark is stored, since a woken
        // thread uses them right away.
        task_ = &task;
        running_.store(size());
        std::fill(errors_.begin(), errors_.end(), nullptr);
        round = roundMark(++round_);
    }
    wakeAll(round);
    try {
        task(0);
    } catch (...) {
        errors_[0] = std::current_exception(); // index 0 is this thread's alone
    }
    // The other threads' shares end about when this one's does: a short spin is sooner than a
    // sleep and the wake-up after it.
    Worker::spinUntil([this] { return running_.load() == 0; },
                      std::chrono::steady_clock::now() + std::chrono::microseconds(50));
    std::unique_lock lock(mutex_);
    // The task belongs to the caller, so run must not leave, even with an error of its own, while
    // a thread may still use it.
    done_.wait(lock, [this] { return running_.load() == 0; });
    task_ = nullptr;
    for (const auto& error : errors_)
        if (error) std::rethrow_exception(error);
}

void ContextThreads::wakeAll(std::uint32_t round) {
    for (unsigned i = 0; i < size(); ++i) {
        rounds_[i].store(round);
        rounds_[i].notify_one();
    }
}

void ContextThreads::threadMain(const Context& main, unsigned index) {
    pthread_setname_np(pthread_self(), "GlShared");
    std::unique_ptr<Context> context;
    try {
        context = Context::sharingObjectsWith(main);
        context->makeCurrent();
    } catch (...) {
        System::Log::error("Gl::ContextThreads::ContextThreads", "%s", System::exceptionText());
        std::lock_guard lock(mutex_);
        // Not reset afterwards: one failure ends the waiting and makes later runs throw.
        failed_ = true;
        done_.notify_all();
        return;
    }
    std::uint32_t seen = 0; // no run comes before every thread has its context
    {
        std::lock_guard lock(mutex_);
        ++made_;
        done_.notify_all();
    }
    for (;;) {
        // Returns at once if the mark already differs from the last one seen, so a wake-up sent
        // before the thread slept is not lost.
        rounds_[index - 1].wait(seen);
        const std::uint32_t round = rounds_[index - 1].load();
        if (round == endRound) break;
        seen = round;
        const std::function<void(unsigned)>* task = nullptr;
        {
            std::lock_guard lock(mutex_);
            task = task_;
        }
        std::exception_ptr error;
        try {
            (*task)(index);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        // Stored before the count drops, so run finds the error once it sees 0. The thread that
        // takes the count from 1 to 0 notifies.
        errors_[index] = error;
        if (running_.fetch_sub(1) == 1) done_.notify_all();
    }
    context->releaseCurrent();
}

} // namespace Gl
