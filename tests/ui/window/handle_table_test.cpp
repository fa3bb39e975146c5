/*
 * Checks a table that ties descriptors to callbacks on a GLib main context. The tests register
 * descriptors, signal them and then iterate a private context by hand, so a callback can run only
 * inside pump() or a direct iteration call. A descriptor that stays signalled calls back again on
 * the next round, which is why the callbacks here reset it or remove it. The context is declared
 * ahead of the table, so the table is destroyed first, while the context it was built on is still
 * held.
 */
#include "ui/window/handle_table.h"

#include "foundation/sync.h"
#include "tests/ui/window/event_fd.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using TestSupport::EventFd;

// A private main context, iterated by hand.
struct Context {
    GMainContext* context = g_main_context_new();
    // Gives back the reference that g_main_context_new() handed out.
    ~Context() { g_main_context_unref(context); }
    // Runs what is ready now, a few rounds.
    void pump(int rounds = 5) const {
        // FALSE makes an iteration return at once when nothing is ready, so a test that expects no
        // call ends instead of blocking.
        for (int i = 0; i < rounds; ++i) g_main_context_iteration(context, FALSE);
    }
};

TEST(HandleTable, RunsTheCallbackWhileTheHandleIsSignalled) {
    Context loop;
    Window::HandleTable table(loop.context);
    EventFd event;
    int calls = 0;
    // The reset ties the count to the signals: pump() runs five rounds, and without it one signal
    // would be counted in more than one of them.
    ASSERT_TRUE(table.registerHandle(event.fd, [&] {
        ++calls;
        event.reset();
    }));
    loop.pump();
    EXPECT_EQ(calls, 0);
    event.signal();
    loop.pump();
    EXPECT_EQ(calls, 1);
    event.signal();
    loop.pump();
    EXPECT_EQ(calls, 2);
}

TEST(HandleTable, TheFirstRegistrationWins) {
    Context loop;
    Window::HandleTable table(loop.context);
    EventFd event;
    std::vector<int> calls;
    EXPECT_TRUE(table.registerHandle(event.fd, [&] {
        calls.push_back(1);
        event.reset();
    }));
    // A replaced callback would log 2 and a second watch would log both numbers; the expected {1}
    // rules out either.
    EXPECT_FALSE(table.registerHandle(event.fd, [&] {
        calls.push_back(2);
        event.reset();
    }));
    EXPECT_EQ(table.size(), 1u);
    event.signal();
    loop.pump();
    EXPECT_EQ(calls, std::vector<int>{1});
}

TEST(HandleTable, UnregisteredHandlesAreNotCalledAndUnknownOnesIgnored) {
    Context loop;
    Window::HandleTable table(loop.context);
    EventFd event;
    int calls = 0;
    table.registerHandle(event.fd, [&] { ++calls; });
    table.unregisterHandle(event.fd);
    // A second removal and a number that was not registered must both pass without effect or
    // exception.
    table.unregisterHandle(event.fd);
    table.unregisterHandle(12345);
    EXPECT_TRUE(table.empty());
    // Nothing consumes this signal. The later registration finds the descriptor already signalled
    // and gets its call without a second signal().
    event.signal();
    loop.pump();
    EXPECT_EQ(calls, 0);
    // Registering again after removal takes the new callback.
    EXPECT_TRUE(table.registerHandle(event.fd, [&] {
        calls += 10;
        event.reset();
    }));
    loop.pump();
    EXPECT_EQ(calls, 10);
}

TEST(HandleTable, ACallbackMayRemoveItsOwnHandle) {
    Context loop;
    Window::HandleTable table(loop.context);
    EventFd event;
    int calls = 0;
    // The descriptor is never reset: only the removal stops the calls.
    table.registerHandle(event.fd, [&] {
        ++calls;
        table.unregisterHandle(event.fd);
    });
    event.signal();
    loop.pump(10);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(table.contains(event.fd));
}

TEST(HandleTable, ACallbackMayRegisterAndRemoveOtherHandles) {
    Context loop;
    Window::HandleTable table(loop.context);
    EventFd first, second, third;
    std::vector<int> calls;
    // Registered ahead of the others but signalled only after the first callback has removed it,
    // so a 3 in the log would mean that a removal from inside another callback did not hold.
    table.registerHandle(third.fd, [&] { calls.push_back(3); });
    table.registerHandle(first.fd, [&] {
        calls.push_back(1);
        first.reset();
        table.unregisterHandle(third.fd);
        table.registerHandle(second.fd, [&] {
            calls.push_back(2);
            second.reset();
        });
    });
    first.signal();
    loop.pump();
    EXPECT_EQ(calls, std::vector<int>{1});
    second.signal();
    third.signal();
    loop.pump();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(table.contains(second.fd));
    EXPECT_FALSE(table.contains(third.fd));
}

TEST(HandleTable, ErrorsOfCallbacksGoToTheHandler) {
    Context loop;
    Window::HandleTable table(loop.context);
    EventFd failing, empty;
    std::vector<std::string> errors;
    table.setErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_function_call&) {
            errors.push_back("empty");
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    });
    table.registerHandle(failing.fd, [&] {
        failing.reset();
        throw std::runtime_error("callback failed");
    });
    // An empty std::function throws std::bad_function_call when it is called, so registration
    // accepts it and the error arrives through the handler.
    table.registerHandle(empty.fd, {});
    failing.signal();
    loop.pump();
    table.unregisterHandle(failing.fd);
    empty.signal();
    // A single round on purpose: no callback resets this descriptor, so further rounds would
    // report "empty" again.
    g_main_context_iteration(loop.context, FALSE);
    table.unregisterHandle(empty.fd);
    EXPECT_EQ(errors, (std::vector<std::string>{"callback failed", "empty"}));
}

TEST(HandleTable, DestroyingTheTableStopsEveryWatch) {
    Context loop;
    EventFd event;
    int calls = 0;
    {
        Window::HandleTable table(loop.context);
        table.registerHandle(event.fd, [&] { ++calls; });
    }
    // The context outlives the table here, so a watch left attached to it would still fire in the
    // pump below.
    event.signal();
    loop.pump();
    EXPECT_EQ(calls, 0);
}

TEST(HandleTable, ATimerIsResetByTheWaitAndAnEventByItsOwner) {
    Context loop;
    Window::HandleTable table(loop.context);
    Sync::Timer timer;
    Sync::Event event;
    int ticks = 0;
    int eventCalls = 0;
    table.registerHandle(timer, [&] { ++ticks; });
    table.registerHandle(event, [&] {
        ++eventCalls;
        if (eventCalls == 3) event.reset();
    });
    timer.setInterval(1000); // far away: only the wait's reset is watched here
    event.set();
    loop.pump(10);
    // The event stays signalled until its callback resets it on the third call.
    EXPECT_EQ(eventCalls, 3);
    EXPECT_EQ(ticks, 0);
    timer.setInterval(20);
    // 30 ms is past the 20 ms expiry, so the timer is due before the ten non-blocking rounds
    // start.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop.pump(10);
    // One call for the expirations gathered so far, and none after: the wait reset the timer.
    EXPECT_EQ(ticks, 1);
    timer.clear();
    table.unregisterHandle(timer);
    table.unregisterHandle(event);
    EXPECT_TRUE(table.empty());
}

} // namespace
