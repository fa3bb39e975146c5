#pragma once
// The processor time of a whole benchmark process per iteration, for benches whose work runs on
// other threads too (the rasteriser's, a filter's own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace BenchSupport {

// The processor time of the whole process (the rasteriser's threads and any of a filter's own
// too) per iteration, as "process_cpu_ms": on a shared machine it varies far less than the wall
// time. Made before the timed loop, reported when it goes.
class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State& state) : state_(state), start_(now()) {}
    ~ProcessCpu() {
        const auto runs = std::max<benchmark::IterationCount>(state_.iterations(), 1);
        state_.counters["process_cpu_ms"] = (now() - start_) * 1e3 / static_cast<double>(runs);
    }
    ProcessCpu(const ProcessCpu&) = delete;
    ProcessCpu& operator=(const ProcessCpu&) = delete;

private:
    static double now() {
        timespec time{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    }
    benchmark::State& state_;
    double start_;
};

} // namespace BenchSupport
