// Guarded listener callbacks: they run while their guard is open and never after, also once the
// guard itself is gone, as the event service's lists keep them.
#include "ui/window/listener_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

TEST(ListenerGuard, ACallbackRunsWhileItsGuardIsOpenOnly) {
    std::vector<int> seen;
    std::function<void(int)> early;
    std::function<void(int)> late;
    std::function<bool()> live;
    {
        Window::ListenerGuard guard;
        early = guard([&](int value) { seen.push_back(value); });
        live = guard.live();
        early(1);
        EXPECT_TRUE(live());
        guard.reopen();
        late = guard([&](int value) { seen.push_back(10 * value); });
        early(2); // dropped by the reopening
        late(3);
        EXPECT_FALSE(live());
        guard.close();
        late(4);
    }
    early(5); // the guard is gone: the lists may still call
    late(6);
    EXPECT_EQ(seen, (std::vector<int>{1, 30}));
}

} // namespace
