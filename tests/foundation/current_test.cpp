#include "foundation/current.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A call runs on a copy: the hook may replace itself while it runs, and the exchange answers what
// was installed before.
TEST(Current, CallsRunOnACopyThatOutlivesAReplacement) {
    System::Current<std::function<int()>> hook;
    EXPECT_FALSE(hook.get());
    auto owned = std::make_shared<int>(1);
    hook.set([&hook, owned] {
        hook.set([] { return 2; }); // destroys the installed copy of this function and of `owned`
        return *owned;
    });
    owned.reset();
    EXPECT_EQ(hook.get()(), 1);
    EXPECT_EQ(hook.get()(), 2);
    const auto previous = hook.exchange({});
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(), 2);
    EXPECT_FALSE(hook.get());
}

} // namespace
