#pragma once
// Row work on the processor spread over the caller's thread and one program-wide set of kept
// threads (filters, picture conversions).
#include "foundation/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace Worker {

// The threads that work rows beside a caller, made on first use and kept: a new thread's stack
// would fault its pages in again on every frame. Callers on several threads share them; each
// waits only until its own tasks are done.
inline std::vector<WorkerThread*>& rowHelpers() {
    static std::vector<WorkerThread*> workers = makeKeptHelpers("row helpers");
    return workers;
}

// Runs work(first, end) over [0, rows) in ranges of rowsPerTake rows, on the caller's and the
// kept threads; a helper joins only when there are at least two takes for it. The caller waits
// only for the helpers that started before it ran out of rows: on a busy machine a helper may not
// get a core until long after the others have done the work, and its task then does nothing.
template <typename Work>
void inParallelRowRanges(int rows, int rowsPerTake, const Work& work) {
    auto& helpers = rowHelpers();
    const int takes = rows / std::max(rowsPerTake, 1);
    const auto used = static_cast<std::size_t>(std::clamp(takes / 2 - 1, 0, static_cast<int>(helpers.size())));
    struct Shared {
        std::atomic<int> next{0};
        std::atomic<int> working{0}; // helpers inside the work
        std::atomic<bool> closed{false}; // the caller has run out of rows
    };
    const auto shared = std::make_shared<Shared>();
    const auto run = [&] {
        for (int row; (row = shared->next.fetch_add(rowsPerTake)) < rows;) work(row, std::min(rows, row + rowsPerTake));
    };
    for (std::size_t t = 0; t < used; ++t) {
        helpers[t]->addTask(0, [shared, &run] {
            // Both sides use sequentially consistent steps: either the caller sees this helper
            // working and waits, or this helper sees the caller gone and leaves `run` untouched.
            shared->working.fetch_add(1);
            // Left also when the work throws (the worker thread reports it): the caller waits.
            struct Leave {
                Shared& shared;
                ~Leave() {
                    if (shared.working.fetch_sub(1) == 1) shared.working.notify_all();
                }
            } leave{*shared};
            if (!shared->closed.load()) run();
        });
    }
    // Closed and joined also when the caller's own rows throw: the helpers' work refers to them.
    struct Join {
        Shared& shared;
        ~Join() {
            shared.closed.store(true);
            for (int working; (working = shared.working.load()) != 0;) shared.working.wait(working);
        }
    } join{*shared};
    run();
}

// Runs work(row) for every row in [0, rows), four rows to a take.
template <typename Work>
void inParallelRows(int rows, const Work& work) {
    inParallelRowRanges(rows, 4, [&](int first, int end) {
        for (int row = first; row < end; ++row) work(row);
    });
}

} // namespace Worker
