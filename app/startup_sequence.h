#pragma once
// The program's start-up as one ordered list of steps, each with the action that undoes it.
// Building runs the steps in order; a step that throws leaves the steps built before it to be
// released in reverse order, so a half-built program never outlives a failed start. Releasing
// a finished build runs the same undo actions in reverse order.
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace App {

class StartupSequence {
public:
    using Action = std::function<void()>;

    // Appends a step; `release` may be empty for a step that leaves nothing to undo.
    void add(std::string name, Action build, Action release = {});

    // Runs every step not yet built, in order. When one throws, every built step is released in
    // reverse order and the step's exception is rethrown (a failure while releasing is then
    // dropped: the first failure is the one worth reporting).
    void build();

    // Releases every built step in reverse order. A release that throws does not stop the
    // others; the first such exception is rethrown once all have run.
    void release();

    std::size_t size() const { return steps_.size(); }
    std::vector<std::string> stepNames() const;
    std::size_t builtCount() const { return built_; }
    // The name of the step being built or released, or of the last one that failed; for reports.
    const std::string& currentStep() const { return current_; }
    // How long each built step took to build, in the order built (for the start-up log).
    struct StepTime {
        std::string name;
        std::chrono::steady_clock::duration time;
    };
    const std::vector<StepTime>& stepTimes() const { return times_; }

private:
    void releaseBuilt(std::exception_ptr& firstError);

    struct Step {
        std::string name;
        Action build;
        Action release;
    };
    std::vector<Step> steps_;
    std::size_t built_ = 0;
    std::string current_;
    std::vector<StepTime> times_;
};

} // namespace App
