#pragma once
// Row work of the filters that run on the processor, spread over the caller's and kept threads.
#include "foundation/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Effect {

// The threads that work rows beside the caller's, made on first use and kept: a new thread's
// stack would fault its pages in again on every frame.
inline std::vector<Worker::WorkerThread*>& filterRowHelpers() {
    static std::vector<Worker::WorkerThread*> workers = Worker::makeKeptHelpers("filter rows");
    return workers;
}

// Runs work(row) for every row in [0, rows) on the caller's and the kept threads.
template <typename Work>
void inParallelRows(int rows, const Work& work) {
    auto& helpers = filterRowHelpers();
    const auto used = static_cast<std::size_t>(std::clamp(rows / 8 - 1, 0, static_cast<int>(helpers.size())));
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int row; (row = next.fetch_add(4)) < rows;)
            for (int k = row; k < std::min(rows, row + 4); ++k) work(k);
    };
    for (std::size_t t = 0; t < used; ++t) helpers[t]->addTask(0, run);
    run();
    for (std::size_t t = 0; t < used; ++t) helpers[t]->waitTasks();
}

} // namespace Effect
