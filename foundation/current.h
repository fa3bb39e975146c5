#pragma once
// A hook that a lower layer calls and a higher layer fills: one value (a function, a shared or a
// plain pointer) that the program's wiring installs and removes while any thread may read it.
// Readers get a copy taken under a short lock, so a call through the hook never runs under the
// lock (it may install again) and an installer never pulls a value out from under a call.
//
//   System::Current<std::function<int()>> provider;   // in the lower layer's .cpp
//   provider.set(answer);                             // the wiring
//   if (auto ask = provider.get()) ask();             // the lower layer
#include <mutex>
#include <utility>

namespace System {

template <typename T>
class Current {
public:
    // The value installed now; an empty one when none is.
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Installs a value (an empty one removes it) and answers the one it replaced.
    T exchange(T value) {
        std::lock_guard lock(mutex_);
        std::swap(value_, value);
        return value;
    }

    void set(T value) { exchange(std::move(value)); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace System
