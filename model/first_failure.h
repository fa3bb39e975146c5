#pragma once
// Runs a series of steps that must all run even when some fail: each failure is logged as an
// ERROR line from the given place, and the first one is kept to be passed on at the end.
#include "foundation/exception.h"
#include "foundation/log.h"

#include <exception>
#include <string>

namespace Edit {

class FirstFailure {
public:
    explicit FirstFailure(const char* place) : place_(place) {}

    template <typename Step>
    void run(Step&& step) noexcept {
        try {
            step();
        } catch (...) {
            keep(std::current_exception());
        }
    }
    // An empty hook is skipped.
    template <typename Hook>
    void call(const Hook& hook) noexcept {
        if (hook) run(hook);
    }

    std::exception_ptr first() const { return first_; }
    void rethrow() const {
        if (first_) std::rethrow_exception(first_);
    }

private:
    void keep(std::exception_ptr error) noexcept {
        System::Log::error(place_, "%s", System::exceptionText(error));
        if (!first_) first_ = std::move(error);
    }

    const char* place_;
    std::exception_ptr first_;
};

} // namespace Edit
