// Hooks register themselves while they exist and answer whether they are filled.
#include "foundation/hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

// Takes the list of registered hooks anew on each call, so the answer follows the hooks that exist
// at that moment. A name that is not registered gives null, otherwise the pointer is to the
// registered object itself.
const System::HookEntry* findHook(std::string_view name) {
    const auto hooks = System::registeredHooks();
    const auto found = std::find_if(hooks.begin(), hooks.end(), [&](auto* hook) { return hook->facts().name == name; });
    return found == hooks.end() ? nullptr : *found;
}

struct Pair {
    std::function<int()> first;
    std::function<int()> second;
};

TEST(Hook, RegistersWhileItExistsWithItsFacts) {
    {
        System::Hook<int*> hook{{"Test::setPointer", "test layer", "nothing is counted", true}};
        const auto* entry = findHook("Test::setPointer");
        // Stops the test on a mismatch, because the next lines read through the pointer and a null
        // would crash them.
        ASSERT_EQ(entry, &hook);
        EXPECT_EQ(entry->facts().filledBy, "test layer");
        EXPECT_EQ(entry->facts().whenEmpty, "nothing is counted");
        EXPECT_TRUE(entry->facts().awaited);
    }
    // The hook went out of scope with the block, so its name must be gone from the list too.
    EXPECT_EQ(findHook("Test::setPointer"), nullptr);
}

TEST(Hook, ListsByName) {
    // Built in reverse order of name: a list kept in order of construction would fail the check.
    System::Hook<int*> later{{"Test::b", "", ""}};
    System::Hook<int*> earlier{{"Test::a", "", ""}};
    const auto hooks = System::registeredHooks();
    EXPECT_TRUE(
        std::is_sorted(hooks.begin(), hooks.end(), [](auto* a, auto* b) { return a->facts().name < b->facts().name; }));
}

TEST(Hook, APointerOrAFunctionIsFilledWhenSet) {
    int value = 0;
    System::Hook<int*> pointer{{"Test::pointer", "", ""}};
    System::Hook<std::function<int()>> function{{"Test::function", "", ""}};
    EXPECT_FALSE(pointer.filled());
    EXPECT_FALSE(function.filled());
    pointer.set(&value);
    function.set([] { return 7; });
    EXPECT_TRUE(pointer.filled());
    EXPECT_EQ(pointer.get(), &value);
    EXPECT_EQ(function.get()(), 7);
    EXPECT_EQ(pointer.exchange(nullptr), &value);
    // An empty function counts as nothing installed, just as a null pointer does.
    function.set({});
    EXPECT_FALSE(pointer.filled());
    EXPECT_FALSE(function.filled());
}

TEST(Hook, ARecordIsFilledByItsOwnTest) {
    System::Hook<Pair> record{{"Test::record", "", ""}, [](const Pair& pair) { return bool(pair.first); }};
    // Only the second member is set, which the test passed to the constructor does not look at.
    record.set({{}, [] { return 2; }});
    EXPECT_FALSE(record.filled()); // the answer that matters is missing
    record.set({[] { return 1; }, {}});
    EXPECT_TRUE(record.filled());
}

TEST(Hook, ACallThroughTheHookMayInstallAgain) {
    System::Hook<std::function<void()>> hook{{"Test::reentrant", "", ""}};
    hook.set([&hook] { hook.set({}); });
    hook.get()();
    EXPECT_FALSE(hook.filled());
}

// A call runs on a copy: the hook may replace itself while it runs, and the exchange answers what
// was installed before.
TEST(Hook, CallsRunOnACopyThatOutlivesAReplacement) {
    System::Hook<std::function<int()>> hook{{"Test::replaced", "", ""}};
    EXPECT_FALSE(hook.get());
    auto owned = std::make_shared<int>(1);
    hook.set([&hook, owned] {
        hook.set([] { return 2; }); // destroys the installed copy of this function and of `owned`
        return *owned;
    });
    // From here the int is held only by the installed function and by copies of it. The first call
    // replaces the installed one before it reads the int, so the copy being run must keep it
    // alive.
    owned.reset();
    EXPECT_EQ(hook.get()(), 1);
    EXPECT_EQ(hook.get()(), 2);
    const auto previous = hook.exchange({});
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(), 2);
    EXPECT_FALSE(hook.get());
}

TEST(HookProbe, AsksTheServiceAsItIsNow) {
    // Static, so the lambda can read it without a capture; the probe asks again each time and
    // keeps no earlier answer.
    static bool filled = false;
    System::HookProbe probe{{"Test::probe", "", ""}, [] { return filled; }};
    EXPECT_FALSE(findHook("Test::probe")->filled());
    filled = true;
    EXPECT_TRUE(findHook("Test::probe")->filled());
}

} // namespace
