#pragma once
// Row work on the processor spread over the caller's thread and one program-wide set of kept
// threads (filters, picture conversions).
#include "foundation/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace Worker {

// The threads that work rows beside a caller, made on first use and kept: a new thread's stack
// would fault its pages in again on every frame. Callers on several threads share them; each
// waits only until its own tasks are done.
inline std::vector<WorkerThread*>& rowHelpers() {
    static std::vector<WorkerThread*> workers = makeKeptHelpers("row helpers");
    return workers;
}

namespace detail {

// What a call shares with the helpers it asked. Both sides use sequentially consistent steps:
// either the caller sees a helper working and waits for it, or the helper sees the caller gone and
// touches nothing of the call.
struct HelperCall {
    std::atomic<int> working{0}; // helpers inside the call
    std::atomic<bool> closed{false}; // the caller has gone on, or is leaving with a failure

    // On a helper: runs body unless the caller has gone. Left also when body throws (the worker
    // thread reports it): the caller waits.
    template <typename Body>
    void enter(const Body& body) {
        working.fetch_add(1);
        struct Leave {
            HelperCall& call;
            ~Leave() {
                if (call.working.fetch_sub(1) == 1) call.working.notify_all();
            }
        } leave{*this};
        if (!closed.load()) body();
    }
};

// Held by the caller: closes the call and waits for the helpers inside it, also when the caller's
// own part throws, since the helpers' work refers to it.
struct ClosingCall {
    HelperCall& call;
    ~ClosingCall() {
        call.closed.store(true);
        for (int working; (working = call.working.load()) != 0;) call.working.wait(working);
    }
};

// Waits for a step that another thread is about to take, spinning for up to 50 microseconds;
// true when it came, false when it is long in coming.
template <typename Came>
bool spinBriefly(const Came& came) {
    return spinUntil(came, std::chrono::steady_clock::now() + std::chrono::microseconds(50));
}

} // namespace detail

// Runs work(first, end) over [0, rows) in ranges of rowsPerTake rows, on the caller's and the
// kept threads; a helper joins only when there are at least two takes for it. The caller waits
// only for the helpers that started before it ran out of rows: on a busy machine a helper may not
// get a core until long after the others have done the work, and its task then does nothing.
template <typename Work>
void inParallelRowRanges(int rows, int rowsPerTake, const Work& work) {
    auto& helpers = rowHelpers();
    const int takes = rows / std::max(rowsPerTake, 1);
    const auto used = static_cast<std::size_t>(std::clamp(takes / 2 - 1, 0, static_cast<int>(helpers.size())));
    struct Shared : detail::HelperCall {
        std::atomic<int> next{0};
    };
    const auto shared = std::make_shared<Shared>();
    const auto run = [&] {
        for (int row; (row = shared->next.fetch_add(rowsPerTake)) < rows;) work(row, std::min(rows, row + rowsPerTake));
    };
    for (std::size_t t = 0; t < used; ++t) helpers[t]->addTask(0, [shared, &run] { shared->enter(run); });
    detail::ClosingCall closing{*shared};
    run();
}

// Runs work(first, end, slot) over [0, rows) in ranges of rowsPerTake rows, on the caller's thread
// and at most `helperCount` kept threads, and hands the ranges in their order to
// done(first, end, slot) on the caller's thread, each as soon as it is worked. At most `slots`
// ranges are worked and not yet handed on, range k in slot k % slots: their rows fit in a few
// slots that stay in the processor's caches, instead of a whole image that goes out to memory and
// back. While the next range is not ready the caller works one itself when a slot is free. Work
// that throws, on any thread, leaves the call with its exception once the helpers have left.
template <typename Work, typename Done>
void inParallelRowRangesInOrder(int rows, int rowsPerTake, int slots, std::size_t helperCount, const Work& work,
                                const Done& done) {
    auto& helpers = rowHelpers();
    rowsPerTake = std::max(rowsPerTake, 1);
    slots = std::max(slots, 1);
    const int takes = rows > 0 ? (rows - 1) / rowsPerTake + 1 : 0;
    const std::size_t used =
        std::min({helperCount, helpers.size(), static_cast<std::size_t>(std::max(takes / 2 - 1, 0)),
                  static_cast<std::size_t>(slots - 1)});
    enum : int { waiting, worked, failed };
    struct Shared : detail::HelperCall {
        explicit Shared(int takes) : ready(new std::atomic<int>[static_cast<std::size_t>(takes)]) {
            for (int take = 0; take < takes; ++take) ready[take].store(waiting);
        }
        std::atomic<int> next{0}; // the first range no thread took
        std::atomic<int> handed{0}; // ranges handed on: their slots are free again
        std::unique_ptr<std::atomic<int>[]> ready;
        std::atomic<int> helpersAsleep{0}; // helpers waiting on `handed` for a free slot
        std::atomic<int> callerAsleep{-1}; // the range the caller waits on asleep
        std::mutex failureMutex;
        std::exception_ptr failure; // the first helper's exception
    };
    const auto shared = std::make_shared<Shared>(takes);
    // The next range, taken, when its slot is free; -1 when it is not yet; takes when none is left.
    const auto claim = [&]() -> int {
        int take = shared->next.load();
        while (take < takes) {
            if (take >= shared->handed.load() + slots) return -1;
            if (shared->next.compare_exchange_weak(take, take + 1)) return take;
        }
        return takes;
    };
    const auto range = [&](int take, const auto& call) {
        call(take * rowsPerTake, std::min(rows, (take + 1) * rowsPerTake), take % slots);
    };
    const auto markWorked = [&](int take, int state) {
        shared->ready[take].store(state);
        if (shared->callerAsleep.load() == take) shared->ready[take].notify_all();
    };
    const auto help = [&] {
        for (;;) {
            int take = -1;
            detail::spinBriefly([&] { return shared->closed.load() || (take = claim()) >= 0; });
            if (shared->closed.load()) return;
            if (take < 0) {
                // The caller is slow to hand on: sleep until it frees a slot.
                const int handed = shared->handed.load();
                shared->helpersAsleep.fetch_add(1);
                if (!shared->closed.load() && (take = claim()) < 0) shared->handed.wait(handed);
                shared->helpersAsleep.fetch_sub(1);
                if (take < 0) continue;
            }
            if (take >= takes) return;
            int state = worked;
            try {
                range(take, work);
            } catch (...) {
                std::lock_guard guard(shared->failureMutex);
                if (!shared->failure) shared->failure = std::current_exception();
                state = failed;
            }
            markWorked(take, state);
        }
    };
    for (std::size_t t = 0; t < used; ++t) helpers[t]->addTask(0, [shared, &help] { shared->enter(help); });
    detail::ClosingCall closing{*shared};
    // Leaving, also with a failure: wakes the helpers asleep for a slot, so they see the call closed.
    struct WakeSleepers {
        Shared& shared;
        ~WakeSleepers() {
            shared.closed.store(true);
            shared.handed.fetch_add(1);
            shared.handed.notify_all();
        }
    } wake{*shared};
    for (int take = 0; take < takes; ++take) {
        for (int state; (state = shared->ready[take].load()) != worked;) {
            if (state == failed) {
                std::lock_guard guard(shared->failureMutex);
                std::rethrow_exception(shared->failure);
            }
            if (const int own = claim(); own >= 0 && own < takes) {
                range(own, work);
                shared->ready[own].store(worked);
            } else if (!detail::spinBriefly([&] { return shared->ready[take].load() != waiting; })) {
                // A helper works it but has lost its core.
                shared->callerAsleep.store(take);
                if (shared->ready[take].load() == waiting) shared->ready[take].wait(waiting);
                shared->callerAsleep.store(-1);
            }
        }
        range(take, done);
        shared->handed.store(take + 1);
        if (shared->helpersAsleep.load() > 0) shared->handed.notify_all();
    }
}

// Runs work(row) for every row in [0, rows), four rows to a take.
template <typename Work>
void inParallelRows(int rows, const Work& work) {
    inParallelRowRanges(rows, 4, [&](int first, int end) {
        for (int row = first; row < end; ++row) work(row);
    });
}

} // namespace Worker
