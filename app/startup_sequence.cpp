/*
 * Runs build steps in order and undoes them in reverse, with built_ as the boundary: steps below
 * that index are built, the rest are not. Both directions move it one step at a time, so build
 * resumes where it stopped and release with nothing built does nothing.
 */
#include "app/startup_sequence.h"

namespace App {

void StartupSequence::add(std::string name, Action build, Action release) {
    steps_.push_back({std::move(name), std::move(build), std::move(release)});
}

std::vector<std::string> StartupSequence::stepNames() const {
    std::vector<std::string> names;
    for (const auto& step : steps_) names.push_back(step.name);
    return names;
}

void StartupSequence::build() {
    while (built_ < steps_.size()) {
        Step& step = steps_[built_];
        current_ = step.name;
        const auto begun = std::chrono::steady_clock::now();
        try {
            if (step.build) step.build();
        } catch (...) {
            std::exception_ptr failure = std::current_exception();
            std::exception_ptr releaseError;
            // The failed step is not counted yet, so its own release does not run: if step 2
            // throws, steps 1 and 0 are released.
            releaseBuilt(releaseError);
            // Releasing overwrote current_, so the failed step's name is restored for reports.
            current_ = step.name;
            std::rethrow_exception(failure);
        }
        times_.push_back({step.name, std::chrono::steady_clock::now() - begun});
        ++built_;
    }
}

void StartupSequence::release() {
    std::exception_ptr firstError;
    releaseBuilt(firstError);
    if (firstError) std::rethrow_exception(firstError);
}

void StartupSequence::releaseBuilt(std::exception_ptr& firstError) {
    while (built_ > 0) {
        Step& step = steps_[built_ - 1];
        current_ = step.name;
        // Counted down first: a release that throws is not retried.
        --built_;
        if (times_.size() > built_) times_.resize(built_);
        try {
            if (step.release) step.release();
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
}

} // namespace App
