/*
 * Runs System::PipeProcess against a real child program, the test host, which answers over pipes.
 * A test starts the host, writes a command number and its operands one item at a time, then reads
 * the answer in the order the host sends it. Later tests cover the ways a host ends: asked to,
 * killed, gone by itself, or cut off after a framing error. They check the exception and also that
 * isRunning(), isBroken() and processId() agree afterwards. Settings such as the launch prefix and
 * the SIGPIPE action belong to the whole process, so they outlast the test that changes them.
 */
#include "foundation/pipe_process.h"

#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/string_util.h"
#include "tests/captured_log.h"
#include "tests/foundation/waiting.h"
#include "tests/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

using namespace std::string_literals;

namespace {

const std::string hostProgram = LUMORA2_PIPE_TEST_HOST;

// The test host's commands.
enum Command {
    // The values go over the pipe as plain integers, so the host program must use the same
    // numbers.
    EchoInt = 1,
    EchoBlock = 2,
    EchoString = 3,
    ListDescriptors = 4,
    Exit = 5,
    IgnoreQuit = 6,
    OversizedString = 7
};

using TestSupport::eventually;

TEST(PipeProcess, EachItemMakesTheRoundTripThroughTheHost) {
    System::PipeProcess host;
    host.start(hostProgram);
    EXPECT_TRUE(host.isRunning());
    host.write(EchoInt);
    host.write(-123456);
    EXPECT_EQ(host.read(), -123456);

    // The s suffix keeps the zero inside the string, which makes 15 bytes; a transfer that stopped
    // at a terminator would return only the first five.
    const std::string block = "block\0with zero"s;
    host.write(EchoBlock);
    host.writeBlock(block.data(), block.size());
    std::vector<char> buffer(64);
    std::int32_t length = host.readBlock(buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), block);

    // The last character lies outside the 16-bit range and takes two UTF-16 units, so the text has
    // seven units for six characters.
    const std::u16string text = System::utf8ToWide("シーン1 \U0001F3AC");
    host.write(EchoString);
    host.writeString(text);
    std::u16string received;
    host.readString(received);
    EXPECT_EQ(received, text);
    host.terminate();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(host.processId(), -1);
}

TEST(PipeProcess, HostSeesOnlyItsOwnDescriptors) {
    // A descriptor that this process leaves inheritable must still not reach the host.
    int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    System::PipeProcess host;
    host.start(hostProgram);
    host.write(ListDescriptors);
    std::u16string list;
    host.readString(list);
    close(leaked);
    // The three standard streams and two more make five. The leaked descriptor stays open until
    // the list has arrived, so it would show up here as an extra number.
    EXPECT_EQ(System::wideToUtf8(list), "0,1,2,3,4");
}

TEST(PipeProcess, ExitedHostIsNotRunningWhateverItsExitCode) {
    // A parent sees only the low eight bits of an exit code, so an exit with 259 looks like 3 (259
    // - 256). None of the codes may be mistaken for a running host.
    for (int code : {0, 3, 259}) {
        System::PipeProcess host;
        host.start(hostProgram);
        host.write(Exit);
        host.write(code);
        EXPECT_TRUE(eventually([&] { return !host.isRunning(); })) << code;
    }
}

TEST(PipeProcess, HostIgnoringQuitIsKilledAfterTheTimeOut) {
    TestSupport::CapturedLog log;
    System::PipeProcess host;
    host.setTerminateTimeout(50);
    host.start(hostProgram);
    // Kept now because processId() answers -1 once the host has been reaped.
    const pid_t pid = host.processId();
    host.write(IgnoreQuit);
    // The answer shows that the host has taken the command. Without this wait, terminate() could
    // reach a host that still quits by itself, and the expected warning would not come.
    EXPECT_EQ(host.read(), 1);
    host.terminate();
    EXPECT_FALSE(host.isRunning());
    // Signal 0 sends nothing and only asks whether the process exists. A child that is dead but
    // not yet reaped would still answer 0.
    EXPECT_EQ(kill(pid, 0), -1); // killed and reaped
    auto warnings = log.find("WARN", "System::PipeProcess::terminate");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "kill pipe process [" + std::to_string(pid) + "]");
}

TEST(PipeProcess, HostThatQuitsIsNotKilled) {
    TestSupport::CapturedLog log;
    System::PipeProcess host;
    host.start(hostProgram);
    host.terminate();
    host.terminate(); // harmless when nothing runs
    EXPECT_TRUE(log.find("WARN").empty());
}

TEST(PipeProcess, WritingToADeadHostRaisesAnErrorAndTheCallerLives) {
    signal(SIGPIPE, SIG_DFL); // starting a host must ignore SIGPIPE for the whole process
    System::PipeProcess host;
    host.start(hostProgram);
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    host.write(Exit);
    host.write(0);
    // While the host lives, a write can still land in the pipe's buffer and succeed, so the error
    // is certain only after the exit.
    ASSERT_TRUE(eventually([&] { return !host.isRunning(); }));
    EXPECT_THROW(host.write(EchoInt), System::Exception);
    EXPECT_TRUE(host.isBroken());
    EXPECT_EQ(host.processId(), -1); // reaped
}

TEST(PipeProcess, FramingErrorOnEitherSideEndsTheHost) {
    // The first failure arises on reading a string the host sends, the second in our own
    // writeString() before the host is involved. Both must end the same way.
    const std::vector<std::function<void(System::PipeProcess&)>> failures = {
        [](System::PipeProcess& host) {
            host.write(OversizedString);
            std::u16string text;
            host.readString(text);
        },
        [](System::PipeProcess& host) { host.writeString(std::u16string(System::Pipe::stringLimit + 1, u'x')); },
    };
    for (const auto& failure : failures) {
        System::PipeProcess host;
        host.start(hostProgram);
        const pid_t pid = host.processId();
        EXPECT_THROW(failure(host), System::Exception);
        EXPECT_TRUE(host.isBroken());
        EXPECT_EQ(host.processId(), -1);
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_THROW(host.write(EchoInt), System::Exception);
    }
}

TEST(PipeProcess, MissingProgramFailsCleanly) {
    System::PipeProcess host;
    try {
        host.start("/nonexistent/host");
        FAIL() << "no error";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("posix_spawn() failed."), std::string::npos) << error.what();
    }
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(host.processId(), -1);
    EXPECT_THROW(host.write(1), System::Exception);
}

TEST(PipeProcess, ProgramTheKernelCannotRunGoesThroughTheLaunchPrefix) {
    TestSupport::TempDir folder;
    const auto program = folder.path() / "foreign-host";
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape.
    TestSupport::writeFile(program, std::string("\x7f"
                                                "ELF not really",
                                                14));
    // With execute permission set, the start can fail only over the file's content, which is the
    // case the prefix is for.
    chmod(program.c_str(), 0755);
    // The test host takes its descriptors from its last two arguments, so it can stand in for
    // an emulator that is given the program first.
    System::PipeProcess::setLaunchPrefix({hostProgram});
    System::PipeProcess host;
    host.start(program.string());
    // The prefix is static and would otherwise send later starts in this process through the test
    // host.
    System::PipeProcess::setLaunchPrefix({"qemu-i386"});
    host.write(EchoInt);
    host.write(5);
    EXPECT_EQ(host.read(), 5);
}

TEST(PipeProcess, WaitForTheAnswerKeepsTheMainLoopRunning) {
    Event::EventService events;
    System::PipeProcess host;
    host.start(hostProgram);
    // The request goes out from an event command, so the answer can only arrive if commands run
    // during the wait.
    events.cacheListeners.add([&] {
        host.write(EchoInt);
        host.write(99);
    });
    Event::EventService::post(Event::EventCommandType::CacheReady);
    std::vector<bool> inputEnabled;
    host.waitAnswerProcessMessage([&](bool enabled) { inputEnabled.push_back(enabled); });
    EXPECT_EQ(host.read(), 99);
    // Input is switched off once when the wait begins and on once when it ends.
    EXPECT_EQ(inputEnabled, (std::vector<bool>{false, true}));

    host.write(Exit);
    host.write(0);
    host.waitAnswerProcessMessage(); // ends when the host exits
    EXPECT_TRUE(eventually([&] { return !host.isRunning(); }));
}

} // namespace
