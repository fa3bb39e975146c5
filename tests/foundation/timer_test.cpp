/*
 * Checks System::Timer on the GLib main loop: setting, replacing, clearing, failing callbacks and
 * destruction. Callbacks run only while a test turns the loop, so nothing fires between set() and
 * runUntil(). The count of active timers is shared by the whole process, so each test has to leave
 * none behind for the exact counts to hold.
 */
#include "foundation/timer.h"

#include "foundation/message_box.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs the main loop until the condition holds; timers fire from inside it.
template <typename Condition>
void runUntil(Condition condition) {
    while (!condition()) g_main_context_iteration(nullptr, TRUE);
}

TEST(Timer, SettingTwiceKeepsOneTimerWithTheSecondCallback) {
    System::Timer timer;
    std::string fired;
    // The long interval keeps the first callback from coming due before it is replaced.
    timer.set(1000000, [&] { fired += "first"; });
    const auto id = timer.id();
    EXPECT_NE(id, 0u);
    timer.set(1, [&] { fired += "second"; });
    EXPECT_EQ(timer.id(), id);
    EXPECT_EQ(System::Timer::activeCount(), 1u);
    // "second" has 6 letters, so 12 means two firings.
    runUntil([&] { return fired.size() >= 12; });
    EXPECT_EQ(fired, "secondsecond"); // periodic, and never the replaced callback
    timer.clear();
}

TEST(Timer, ClearingTwiceIsHarmlessAndStopsTheCallback) {
    System::Timer timer, other;
    int fired = 0, otherFired = 0;
    timer.set(1, [&] { ++fired; });
    other.set(1, [&] { ++otherFired; });
    timer.clear();
    EXPECT_EQ(timer.id(), 0u);
    timer.clear();
    EXPECT_EQ(System::Timer::activeCount(), 1u);
    // The other timer shows that the loop really ran long enough for a cleared one to fire.
    runUntil([&] { return otherFired >= 3; });
    EXPECT_EQ(fired, 0);
}

TEST(Timer, ACallbackMayClearItsOwnTimer) {
    System::Timer timer;
    int fired = 0;
    timer.set(1, [&] {
        ++fired;
        // This runs inside the timer's own callback, so clear() has to cope with a callback that
        // has not returned yet.
        timer.clear();
    });
    runUntil([&] { return fired > 0; });
    // One more turn of the loop with nothing left to fire.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(System::Timer::activeCount(), 0u);
}

TEST(Timer, AFailingCallbackIsReportedAndTheTimerGoesOn) {
    auto box = std::make_shared<System::RecordingMessageBox>();
    auto previous = System::MessageBox::install(box);
    System::Timer timer;
    int fired = 0;
    timer.set(1, [&] {
        // Only the first call throws; reaching a second call proves that the timer survived.
        if (++fired == 1) throw std::runtime_error("tooltip failed");
    });
    runUntil([&] { return fired >= 2; });
    timer.clear();
    // The installed box is shared, so the previous one is put back before the checks that could
    // leave the test.
    System::MessageBox::install(previous);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "tooltip failed");
}

TEST(Timer, OwnerGoingAwayClearsItsTimer) {
    {
        System::Timer timer;
        timer.set(1, [] {});
    }
    EXPECT_EQ(System::Timer::activeCount(), 0u);
}

} // namespace
