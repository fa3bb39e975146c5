// The output host pipe32lmo, run for real (through qemu-i386 where needed) with an i386 test plug-in.
#include "foundation/exception.h"
#include "foundation/string_util.h"
#include "io/pipe32_protocol.h"
#include "tests/hosts/host_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace std::string_literals;

namespace {

using Plugin::Pipe32::Command;
using Plugin::Pipe32::Request;
using TestSupport::readFile;

const std::string hostProgram = LUMORA2_PIPE32LMO;
const std::string testPlugin = LUMORA2_TEST_LMO;

// A command crosses the pipe as a 32-bit integer; its arguments follow as separate writes.
void send(System::Pipe& pipe, Command command) { pipe.write(std::int32_t(command)); }

// The fixture prepares a host but does not start it, so a test can first set variables for the
// host to inherit, or send commands before any load. Most tests then go through startAndLoad,
// output, serve and quit in that order.
class OutputHost : public ::testing::Test {
protected:
    OutputHost() : runner_({testPlugin}) {
        // Several tests make the host exit early. Without this, a write to its closed pipe would
        // end the test process by signal.
        System::Pipe::ignoreBrokenPipeSignal();
        unsetenv("LUMORA2_TEST_LMO_CONFIG");
    }

    System::Pipe& pipe() { return runner_.pipe(); }
    std::string file(const std::string& name) const { return runner_.dataFolder() + "/" + name; }

    // Returns the capability and keeps the three texts in texts_. All three must be read even
    // where a test ignores them, or the first read in serve would take text for a request code.
    std::int32_t startAndLoad() {
        runner_.start(hostProgram);
        send(pipe(), Command::LoadPlugin);
        pipe().writeString(u"test_output.lmo");
        const std::int32_t capability = pipe().read();
        std::u16string text;
        for (int i = 0; i < 3; ++i) {
            pipe().readString(text);
            texts_.push_back(text);
        }
        return capability;
    }
    // Sends an output request of width x height, 10 frames at 30/1, 44100 Hz, 1000 samples.
    void output(const std::string& path, int width, int height) {
        send(pipe(), Plugin::Pipe32::OutputFile);
        // The protocol carries paths as UTF-16, so the UTF-8 path is converted first.
        pipe().writeString(System::utf8ToWide(path));
        for (std::int32_t value : {width, height, 30, 1, 10, 44100, 1000}) pipe().write(value);
    }
    // Serves requests as the program would: frames of `frameBytes` bytes of 7, audio of 0x22,
    // abort answered 0. Answers the result of request 20 and the requests seen (code, args).
    std::int32_t serve(std::int32_t frameBytes, std::vector<std::vector<std::int32_t>>& seen) {
        // The host drives this exchange: it sends requests until the plug-in's routine is done,
        // and the loop ends at the result. The result itself is not added to seen.
        for (;;) {
            const std::int32_t code = pipe().read();
            switch (Request(code)) {
            case Request::Result: return pipe().read();
            case Request::GetVideo: {
                // Declarators in one declaration are evaluated left to right, so the frame is read
                // before the format, as they arrive.
                const std::int32_t frame = pipe().read(), format = pipe().read();
                seen.push_back({code, frame, format});
                const std::vector<char> bytes(std::size_t(frameBytes), 7);
                // The size goes out as a value of its own, and writeBlock puts the length before
                // its bytes again. With frameBytes 0 this is the empty reply.
                pipe().write(frameBytes);
                pipe().writeBlock(bytes.data(), bytes.size());
                break;
            }
            case Request::GetAudio: {
                const std::int32_t start = pipe().read(), length = pipe().read();
                seen.push_back({code, start, length});
                // One sample is 4 bytes, 16-bit stereo, so a request for 4 samples is answered
                // with 16 bytes.
                const std::vector<char> bytes(std::size_t(length) * 4, 0x22);
                pipe().write(length);
                pipe().write(std::int32_t(bytes.size()));
                pipe().writeBlock(bytes.data(), bytes.size());
                break;
            }
            case Request::IsAbort:
                seen.push_back({code});
                pipe().write(0);
                break;
            case Request::Progress: {
                // Progress has no answer. Writing one would be read by the host as the reply to
                // its next request.
                const std::int32_t done = pipe().read(), total = pipe().read();
                seen.push_back({code, done, total});
                break;
            }
            // Nothing is known about an unknown request's arguments, so the exchange cannot go on.
            // The -1 differs from the results 0 and 1 that tests expect.
            default: ADD_FAILURE() << "request " << code; return -1;
            }
        }
    }
    int quit() {
        send(pipe(), Command::Quit);
        return runner_.wait();
    }

    TestSupport::HostRunner runner_;
    std::vector<std::u16string> texts_;
};

TEST_F(OutputHost, CapabilityIsSevenWithAConfigRoutineAndThreeWithout) {
    // The capability is 3 without a configuration routine, and having one adds 4.
    EXPECT_EQ(startAndLoad(), 3);
    // The s suffix keeps the embedded nulls that separate description and pattern; a plain literal
    // would end at the first.
    EXPECT_EQ(texts_[1], u"Test (*.tout)\0*.tout\0"s);
    EXPECT_EQ(quit(), 0);
    setenv("LUMORA2_TEST_LMO_CONFIG", "1", 1);
    // A new host is needed because the first was started before the variable was set and has
    // already quit.
    TestSupport::HostRunner second({testPlugin});
    second.start(hostProgram);
    send(second.pipe(), Command::LoadPlugin);
    second.pipe().writeString(u"test_output.lmo");
    EXPECT_EQ(second.pipe().read(), 7);
    unsetenv("LUMORA2_TEST_LMO_CONFIG");
}

TEST_F(OutputHost, OutputRunsTheRequestsAndReportsTheResult) {
    startAndLoad();
    // Commands 3 and 4 change nothing and answer nothing.
    send(pipe(), Command::Ignored3);
    send(pipe(), Command::Ignored4);
    output(file("out.tout"), 2, 1);
    std::vector<std::vector<std::int32_t>> seen;
    // A row of 2 pixels takes 6 bytes, padded to 8, and there is one row.
    EXPECT_EQ(serve(8, seen), 1);
    // Each entry is the request code and its arguments: frame 0 in format 88, frame 1 in format 0,
    // 4 samples from sample 0, the abort question, then progress 1 of 10.
    const std::vector<std::vector<std::int32_t>> expected{{21, 0, 88}, {21, 1, 0}, {22, 0, 4}, {23}, {24, 1, 10}};
    EXPECT_EQ(seen, expected);
    // The plug-in writes down what it received, which shows the replies arrived intact: 34 is the
    // 0x22 that serve puts in the audio.
    EXPECT_EQ(readFile(file("out.tout")), "frame_size=8 channels=2 sample_size=4 flag=3\nframe0=7\naudio=4 first=34\n"
                                          "abort=0,0\nflag=0 preview=1\n");
    EXPECT_EQ(quit(), 0);
}

TEST_F(OutputHost, FrameSizeOfOnePixelRowIsPaddedToFourBytes) {
    startAndLoad();
    output(file("one.tout"), 1, 1);
    std::vector<std::vector<std::int32_t>> seen;
    // One pixel takes 3 bytes and its row is padded to 4. The space ending the compared text rules
    // out longer numbers such as 40.
    EXPECT_EQ(serve(4, seen), 1);
    EXPECT_EQ(readFile(file("one.tout")).substr(0, 13), "frame_size=4 ");
    EXPECT_EQ(quit(), 0);
}

TEST_F(OutputHost, EmptyFrameReplyHandsTheFullSizeZeroedAfterAFullFrame) {
    startAndLoad();
    std::vector<std::vector<std::int32_t>> seen;
    output(file("a.tout"), 3, 2);
    // Rows of 3 pixels take 9 bytes, padded to 12, so two rows make 24. This first output fills
    // the frame with sevens, so that leftovers would show in the second, whose frame reply is
    // empty.
    EXPECT_EQ(serve(24, seen), 1);
    output(file("empty.tout"), 3, 2);
    EXPECT_EQ(serve(0, seen), 1);
    EXPECT_EQ(readFile(file("empty.tout")), "zero=52 of 52\n");
    EXPECT_EQ(quit(), 0);
}

TEST_F(OutputHost, FaultingOutputRoutineAnswersResultZeroAndTheHostGoesOn) {
    startAndLoad();
    output(file("fault.tout"), 2, 1);
    std::vector<std::vector<std::int32_t>> seen;
    // The routine faults before asking for anything, so serve meets the result at once and seen
    // stays empty.
    EXPECT_EQ(serve(8, seen), 0);
    EXPECT_TRUE(seen.empty());
    // A clean exit after the fault shows that the host was still reading commands.
    EXPECT_EQ(quit(), 0);
    EXPECT_NE(readFile(runner_.logFile("pipe32lmo"))
                  .find("plugin.table.func_output() structured exception in "
                        "Plugin::OutputPipe32Client::outputFile()"),
              std::string::npos);
}

TEST_F(OutputHost, ProgramGoneDuringAnOutputEndsTheHostWithAnError) {
    startAndLoad();
    output(file("out.tout"), 2, 1);
    // Just the code of the first frame request is read and no reply is sent, so the host is in the
    // middle of an output when the program stops serving it.
    EXPECT_EQ(pipe().read(), 21);
    EXPECT_EQ(runner_.wait(), 2);
}

TEST_F(OutputHost, AnOutputBeforeALoadOrASecondLoadEndsTheHostWithTwo) {
    runner_.start(hostProgram);
    output(file("out.tout"), 2, 1);
    EXPECT_EQ(runner_.wait(true), 2);
    EXPECT_NE(readFile(runner_.logFile("pipe32lmo")).find("invalid pipe command."), std::string::npos);
    // The missing file shows that the plug-in's routine was not run.
    EXPECT_FALSE(std::filesystem::exists(file("out.tout")));

    TestSupport::HostRunner second({testPlugin});
    second.start(hostProgram);
    // Both loads are sent before anything is read. The first is answered in full, with the
    // capability and three texts, and the second ends the host.
    for (int load = 0; load < 2; ++load) {
        send(second.pipe(), Command::LoadPlugin);
        second.pipe().writeString(u"test_output.lmo");
    }
    EXPECT_EQ(second.pipe().read(), 3);
    std::u16string text;
    for (int i = 0; i < 3; ++i) second.pipe().readString(text);
    EXPECT_EQ(second.wait(true), 2);
    EXPECT_NE(readFile(second.logFile("pipe32lmo")).find("invalid pipe command."), std::string::npos);
}

TEST_F(OutputHost, UnknownCommandEndsTheHostWithTwo) {
    startAndLoad();
    // The number is written directly, without send, because it stands for no command the host
    // accepts.
    pipe().write(12);
    EXPECT_EQ(runner_.wait(true), 2);
    EXPECT_NE(readFile(runner_.logFile("pipe32lmo")).find("Plugin::OutputPipe32Client::processPipe"),
              std::string::npos);
}

} // namespace
