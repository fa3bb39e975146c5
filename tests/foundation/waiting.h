#pragma once
// For tests that must wait for another thread or process: no timing is asserted, the bound is
// only there so that a broken test ends.
#include <chrono>
#include <thread>

namespace TestSupport {

// Polls until the condition holds; false when it still does not after about twenty seconds.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

} // namespace TestSupport
