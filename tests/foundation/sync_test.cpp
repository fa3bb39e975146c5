/*
 * Checks the event, semaphore and timer of Sync, using a second thread or poll() where one side
 * has to wait for the other.
 */
#include "foundation/sync.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace {

TEST(SyncEvent, StaysSignalledUntilReset) {
    Sync::Event event;
    EXPECT_FALSE(event.isSet());
    event.set();
    event.set();
    event.wait();
    event.wait(); // manual reset: waiting does not consume it
    EXPECT_TRUE(event.isSet());
    event.reset();
    EXPECT_FALSE(event.isSet());
    std::thread setter([&] { event.set(); });
    event.wait();
    // The thread refers to the local event, so it has to end before the event does.
    setter.join();
}

TEST(SyncSemaphore, BoundsOnlyOnceAMaximumIsSet) {
    Sync::Semaphore semaphore;
    EXPECT_FALSE(semaphore.exists());
    EXPECT_TRUE(semaphore.acquire()); // no semaphore yet: nobody waits
    semaphore.setMax(0);
    EXPECT_FALSE(semaphore.exists());
    semaphore.setMax(2);
    semaphore.setMax(5); // the first maximum stays
    EXPECT_TRUE(semaphore.acquire());
    EXPECT_TRUE(semaphore.acquire());
    // Both places are taken, so this thread gets through only after the release below.
    std::thread waiter([&] { EXPECT_TRUE(semaphore.acquire()); });
    semaphore.release(1);
    waiter.join();
    semaphore.release(10); // never above the maximum
    EXPECT_TRUE(semaphore.acquire());
    EXPECT_TRUE(semaphore.acquire());
    // No place is free at this point; closing makes acquire() return false instead of waiting.
    semaphore.close();
    EXPECT_FALSE(semaphore.acquire());
}

TEST(SyncTimer, ExpiresPeriodicallyUntilCleared) {
    Sync::Timer timer;
    EXPECT_EQ(timer.takeExpirations(), 0u);
    timer.setInterval(1);
    pollfd entry{timer.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 10000), 1);
    // Several intervals may pass before the count is read, hence at least one.
    EXPECT_GE(timer.takeExpirations(), 1u);
    ASSERT_EQ(poll(&entry, 1, 10000), 1); // it fires again
    // Clearing also drops the expiration that the poll above left unread.
    timer.clear();
    EXPECT_EQ(timer.takeExpirations(), 0u);
    EXPECT_EQ(poll(&entry, 1, 0), 0);
}

} // namespace
