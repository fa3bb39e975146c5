// The guard around calls into outside code: faults and escaping exceptions become the system's
// exception with the signal, the faulting instruction and its module, on any thread and nested;
// faults of our own code outside a guarded call still end the process.
#include "foundation/plugin_guard.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Plugin::callPluginFunction;

// Faults of each kind, kept out of line so that the fault happens in a frame of its own.
__attribute__((noinline)) int writeNowhere() {
    volatile int* volatile nowhere = nullptr; // not known to be null, so the write stays
    *nowhere = 1;
    return 0;
}

__attribute__((noinline)) int divideByZero() {
    volatile int zero = 0, hundred = 100;
    return hundred / zero;
}

__attribute__((noinline)) int illegalInstruction() { __builtin_trap(); }

__attribute__((noinline)) int throwSomething() { throw std::runtime_error("escaped"); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int recurseForever(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return recurseForever(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

std::string faultText(int (*function)()) {
    try {
        callPluginFunction([function] { return function(); }, "table.func_test", "Test::place", "the plugin");
    } catch (const System::Exception& error) {
        return error.what();
    }
    return "(no exception)";
}

TEST(PluginGuard, AnsweringCallsPassTheirResult) {
    EXPECT_EQ(callPluginFunction([] { return 42; }, "f", "P", "p"), 42);
    int calls = 0;
    callPluginFunction([&calls] { ++calls; }, "f", "P", "p");
    EXPECT_EQ(calls, 1);
    const char16_t* text = u"x";
    EXPECT_EQ(callPluginFunction([text] { return text; }, "f", "P", "p"), text);
}

TEST(PluginGuard, AFaultBecomesTheStructuredExceptionWithItsSignal) {
    struct Case {
        const char* name;
        int (*function)();
        const char* code;
    };
    const Case cases[] = {
        {"null write", writeNowhere, "Code: 0x0000000B"},
        {"division by zero", divideByZero, "Code: 0x00000008"},
        {"illegal instruction", illegalInstruction, "Code: 0x00000004"},
        {"escaping exception", throwSomething, "Code: 0x00000000"},
    };
    for (const auto& c : cases) {
        TestSupport::CapturedLog log;
        const std::string text = faultText(c.function);
        EXPECT_TRUE(text.starts_with("table.func_test() structured exception\n\n[Note]\n")) << c.name << text;
        EXPECT_NE(text.find(c.code), std::string::npos) << c.name << text;
        EXPECT_TRUE(text.ends_with("\n\n[Place]\nTest::place()\n\n[Plugin]\nthe plugin")) << c.name << text;
        const auto errors = log.find("ERROR", "Exception");
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_TRUE(errors[0].text.starts_with("table.func_test() structured exception in Test::place() [Code: 0x"))
            << errors[0].text;
        // The guard goes on working after each fault.
        EXPECT_EQ(callPluginFunction([] { return 7; }, "f", "P", "p"), 7) << c.name;
    }
}

TEST(PluginGuard, ACodecFaultNamesTheCallAndItsModuleWithoutAPlugin) {
    TestSupport::CapturedLog log;
    std::string text;
    try {
        Plugin::callCodecFunction([] { return writeNowhere(); }, "avcodec_send_packet", "Media::Test::decode");
    } catch (const System::Exception& error) {
        text = error.what();
    }
    EXPECT_TRUE(text.starts_with("avcodec_send_packet() structured exception\n\n[Note]\nCode: 0x0000000B")) << text;
    EXPECT_NE(text.find("test_foundation"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n\n[Place]\nMedia::Test::decode()")) << text;
    ASSERT_EQ(log.find("ERROR", "Exception").size(), 1u);
    EXPECT_EQ(Plugin::callCodecFunction([] { return 5; }, "f", "P"), 5);
}

TEST(PluginGuard, TheAddressIsTheFaultingInstruction) {
    try {
        callPluginFunction([] { return writeNowhere(); }, "f", "P", "p");
        FAIL() << "no fault";
    } catch (const System::Exception& error) {
        const std::string text = error.what();
        const auto at = text.find("Address 0x");
        ASSERT_NE(at, std::string::npos) << text;
        const auto address = std::stoull(text.substr(at + 10, 16), nullptr, 16);
        // Inside the function that wrote, not at the null address it wrote to.
        const auto start = reinterpret_cast<std::uintptr_t>(&writeNowhere);
        EXPECT_GE(address, start);
        EXPECT_LT(address, start + 64);
    }
}

TEST(PluginGuard, AStackOverflowIsCaughtOnTheSignalStack) {
    // On a thread of its own, so the overflow does not eat into the test's stack.
    std::string text;
    std::thread([&text] {
        try {
            callPluginFunction([] { return recurseForever(0); }, "f", "P", "p");
        } catch (const System::Exception& error) {
            text = error.what();
        }
    }).join();
    EXPECT_NE(text.find("Code: 0x0000000B"), std::string::npos) << text;
}

TEST(PluginGuard, NestedGuardsCatchTheirOwnFaults) {
    std::string inner;
    const int outer = callPluginFunction(
        [&inner] {
            try {
                callPluginFunction([] { return writeNowhere(); }, "inner", "P", "p");
            } catch (const System::Exception& error) {
                inner = error.what();
            }
            return 5;
        },
        "outer", "P", "p");
    EXPECT_EQ(outer, 5);
    EXPECT_TRUE(inner.starts_with("inner() structured exception")) << inner;
    // Back at the outer level the outer guard is the armed one.
    EXPECT_TRUE(faultText(writeNowhere).starts_with("table.func_test() structured exception"));
}

TEST(PluginGuard, ThreadsFaultIndependently) {
    constexpr int threads = 4;
    std::latch ready(threads);
    std::atomic<int> caught{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            ready.arrive_and_wait();
            for (int n = 0; n < 50; ++n) {
                if (faultText(writeNowhere).find("Code: 0x0000000B") != std::string::npos) ++caught;
                EXPECT_EQ(callPluginFunction([n] { return n; }, "f", "P", "p"), n);
            }
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(caught.load(), threads * 50);
}

using PluginGuardDeathTest = ::testing::Test;

TEST(PluginGuardDeathTest, OurOwnFaultsOutsideAGuardStayCrashes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The guard is installed by an earlier guarded call; a fault after it is not the guard's.
    EXPECT_EXIT(
        {
            callPluginFunction([] { return 1; }, "f", "P", "p");
            writeNowhere();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Inside a guarded call, our own callbacks run unguarded.
    EXPECT_EXIT(callPluginFunction(
                    [] {
                        Plugin::UnguardedScope ours;
                        return writeNowhere();
                    },
                    "f", "P", "p"),
                ::testing::KilledBySignal(SIGSEGV), "");
    // A fault of the kind that is sent rather than raised by the processor is sent again.
    EXPECT_EXIT(
        {
            callPluginFunction([] { return 1; }, "f", "P", "p");
            std::raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

} // namespace
