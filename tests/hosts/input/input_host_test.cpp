// The input host pipe32lmi, run for real (through qemu-i386 where needed) with an i386 test plug-in.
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
using TestSupport::readFile;

const std::string hostProgram = LUMORA2_PIPE32LMI;
const std::string testPlugin = LUMORA2_TEST_LMI;

// A command travels as one 32-bit integer, ahead of its arguments.
void send(System::Pipe& pipe, Command command) { pipe.write(std::int32_t(command)); }

std::string readText(System::Pipe& pipe) {
    std::u16string text;
    pipe.readString(text);
    return System::wideToUtf8(text);
}

// Gives each test a runner whose Plugin folder holds the test plug-in. The plug-in is steered
// through environment variables, which the host inherits when it starts, so a test must set them
// before starting it. The calls the plug-in receives are checked through the trace file.
class InputHost : public ::testing::Test {
protected:
    InputHost() : runner_({testPlugin}) {
        // Some tests talk to a host that ends early; with the signal's default action, a write to
        // its closed pipe would kill the test process.
        System::Pipe::ignoreBrokenPipeSignal();
        // Clears what an earlier test may have set, since the environment belongs to the whole
        // test process.
        unsetenv("LUMORA2_TEST_LMI_FLAG");
        unsetenv("LUMORA2_TEST_LMI_CONFIG");
        setenv("LUMORA2_TEST_LMI_TRACE", trace().c_str(), 1);
    }
    ~InputHost() override { unsetenv("LUMORA2_TEST_LMI_TRACE"); }

    std::string trace() const { return runner_.dataFolder() + "/trace.txt"; }
    std::string log() const { return readFile(runner_.logFile("pipe32lmi")); }
    System::Pipe& pipe() { return runner_.pipe(); }

    // Starts the host and loads the test plug-in; answers the capability word.
    std::uint32_t startAndLoad() {
        runner_.start(hostProgram);
        send(pipe(), Command::LoadPlugin);
        pipe().writeString(u"test_input.lmi");
        // The reply has a fixed order: capability, name, filter, information. All four must be
        // read, or the next answer would be taken from the wrong place in the stream.
        const std::uint32_t capability = std::uint32_t(pipe().read());
        name_ = readText(pipe());
        std::u16string filter;
        pipe().readString(filter);
        filter_ = filter;
        information_ = readText(pipe());
        return capability;
    }
    // Sends an open and answers the handle (0: nothing more follows).
    std::int32_t open(const std::string& path) {
        send(pipe(), Command::OpenFile);
        pipe().writeString(System::utf8ToWide(path));
        // After a handle other than 0 the file's description is still waiting in the pipe, and the
        // caller must read it before the answer to any later command.
        return pipe().read();
    }
    // Opens a file the plug-in describes and skips its description.
    std::int32_t openDescribed(const std::string& path) {
        const std::int32_t handle = open(path);
        EXPECT_NE(handle, 0) << path;
        // Bit 0 announces six video integers. Bit 1 announces the audio group: a 64-bit sample
        // count, skipped here as two integers, and four more integers.
        const std::int32_t flag = pipe().read();
        if (flag & 1)
            for (int i = 0; i < 6; ++i) pipe().read();
        if (flag & 2)
            for (int i = 0; i < 2 + 4; ++i) pipe().read();
        return handle;
    }
    std::vector<unsigned char> readVideo(std::int32_t handle, std::int32_t frame, std::int32_t size) {
        send(pipe(), Command::ReadVideo);
        pipe().write(handle);
        pipe().write(frame);
        pipe().write(size);
        // The 16 spare bytes leave room for a block somewhat longer than requested, so that the
        // tests see the wrong length in the returned vector. The resize then trims it to what
        // arrived.
        std::vector<unsigned char> block(std::size_t(size) + 16);
        block.resize(std::size_t(pipe().readBlock(block.data(), block.size())));
        return block;
    }
    // Start and length count samples, while size counts bytes: two samples of 16-bit stereo take 2
    // * 4 = 8 bytes.
    std::vector<unsigned char> readAudio(std::int32_t handle, std::int32_t start, std::int32_t length,
                                         std::int32_t size) {
        send(pipe(), Command::ReadAudio);
        for (std::int32_t value : {handle, start, length, size}) pipe().write(value);
        std::vector<unsigned char> block(std::size_t(size) + 16);
        block.resize(std::size_t(pipe().readBlock(block.data(), block.size())));
        return block;
    }
    int quit() {
        send(pipe(), Command::Quit);
        return runner_.wait();
    }

    TestSupport::HostRunner runner_;
    std::string name_, information_;
    std::u16string filter_;
};

TEST(InputHostCommandLine, FewerThanTwoArgumentsEndsWithOneAndWritesNoLog) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{"3"}}) {
        TestSupport::HostRunner runner({});
        runner.start(hostProgram, arguments);
        EXPECT_EQ(runner.wait(), 1) << arguments.size();
        // The data folder is this runner's own, so a log found there could only come from this
        // run.
        EXPECT_FALSE(std::filesystem::exists(runner.logFile("pipe32lmi")));
    }
}

TEST_F(InputHost, QuitRightAfterStartLoadsNothing) {
    runner_.start(hostProgram);
    EXPECT_EQ(quit(), 0);
    // A load would have left "init" in the trace, so an empty one shows that the plug-in was never
    // initialised.
    EXPECT_EQ(readFile(trace()), "");
}

TEST_F(InputHost, CapabilityWordFollowsTheTableFlagAndConfigRoutine) {
    struct Case {
        const char* flag;
        bool config;
        std::uint32_t capability;
    };
    // Bits 0 and 1 of the flag pass through, 0x8 appears as 0x10000, and a config routine adds
    // 0x4. So 0xB is 0x10003 without the routine and 0x10007 with it, while 0x10 alone leaves 0.
    for (const Case& c : {Case{"0x3", false, 0x3}, Case{"0xB", false, 0x10003}, Case{"0xB", true, 0x10007},
                          Case{"0x1", true, 0x5}, Case{"0x10", false, 0x0}}) {
        // Each case needs a host of its own, because the variables reach the host only at its
        // start and a second load is refused.
        TestSupport::HostRunner runner({testPlugin});
        setenv("LUMORA2_TEST_LMI_FLAG", c.flag, 1);
        if (c.config)
            setenv("LUMORA2_TEST_LMI_CONFIG", "1", 1);
        else
            unsetenv("LUMORA2_TEST_LMI_CONFIG");
        runner.start(hostProgram);
        send(runner.pipe(), Command::LoadPlugin);
        runner.pipe().writeString(u"test_input.lmi");
        EXPECT_EQ(std::uint32_t(runner.pipe().read()), c.capability) << c.flag << " " << c.config;
        for (int text = 0; text < 3; ++text) readText(runner.pipe());
        send(runner.pipe(), Command::Quit);
        EXPECT_EQ(runner.wait(), 0);
    }
}

TEST_F(InputHost, LoadSendsTheTextsWithTheFilterKeepingItsInnerNuls) {
    startAndLoad();
    EXPECT_EQ(name_, "Test input");
    // The s suffix keeps the length of the literal, where a plain pointer would end at the first
    // NUL: A, NUL, three characters of the pattern and the closing NUL make 6 units.
    EXPECT_EQ(filter_, u"A\0*.x\0"s);
    EXPECT_EQ(filter_.size(), 6u);
    EXPECT_EQ(information_, "Test input plug-in 1.0");
    EXPECT_EQ(quit(), 0);
    // The trace is read only after the host has ended, as "exit" is written on the way out.
    EXPECT_EQ(readFile(trace()), "init\nexit\n");
}

TEST_F(InputHost, MissingPluginEndsTheHostWithAnErrorBeforeAnyReply) {
    runner_.start(hostProgram);
    send(pipe(), Command::LoadPlugin);
    pipe().writeString(u"absent.lmi");
    // The host ends without writing, so the read meets the end of the stream and throws.
    EXPECT_THROW(pipe().read(), System::Exception);
    EXPECT_EQ(runner_.wait(), 2);
    EXPECT_NE(log().find("absent.lmi"), std::string::npos);
}

TEST_F(InputHost, OpenDescribesVideoAndAudioInTheirOrder) {
    startAndLoad();
    const std::int32_t handle = open("/media/clip.avi");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(pipe().read(), 3); // flag
    std::vector<std::int32_t> video;
    for (int i = 0; i < 6; ++i) video.push_back(pipe().read());
    EXPECT_EQ(video, (std::vector<std::int32_t>{10, 88, 4, 2, 30, 1}));
    // The sample count is the one 64-bit value here and is read as eight bytes between the two
    // groups. 88200 samples at 44100 per second are two seconds.
    std::int64_t samples = 0;
    pipe().read(&samples, sizeof samples);
    EXPECT_EQ(samples, 88200);
    std::vector<std::int32_t> audio;
    for (int i = 0; i < 4; ++i) audio.push_back(pipe().read());
    EXPECT_EQ(audio, (std::vector<std::int32_t>{1, 16, 2, 44100}));
    EXPECT_EQ(quit(), 0);
}

TEST_F(InputHost, AudioOnlyFileSendsNoVideoGroup) {
    startAndLoad();
    const std::int32_t handle = open("/media/audio.wav");
    ASSERT_NE(handle, 0);
    // Flag 2 has only the audio bit, so the sample count must follow at once.
    EXPECT_EQ(pipe().read(), 2);
    std::int64_t samples = 0;
    pipe().read(&samples, sizeof samples);
    EXPECT_EQ(samples, 88200);
    for (std::int32_t expected : {1, 16, 2, 44100}) EXPECT_EQ(pipe().read(), expected);
    // The stream is in step: the next answer is the block of a read.
    EXPECT_EQ(readAudio(handle, 0, 2, 8), std::vector<unsigned char>(8, 0x11));
    EXPECT_EQ(quit(), 0);
}

TEST_F(InputHost, PixelLayoutsMapToTheirCodes) {
    startAndLoad();
    ASSERT_NE(open("/media/yuy2.avi"), 0);
    EXPECT_EQ(pipe().read(), 3);
    // Skips the first video value, because the pixel format code is the second.
    pipe().read();
    EXPECT_EQ(pipe().read(), 107);
    // What remains is four video integers, the sample count as two, and four audio integers.
    for (int i = 0; i < 4 + 2 + 4; ++i) pipe().read();
    EXPECT_EQ(quit(), 0);
}

TEST_F(InputHost, FailedOpensAnswerZeroAndCloseAnyHandleTheyGot) {
    struct Case {
        const char* path;
        const char* traced; // what the plug-in saw closed
        const char* logged; // an expected part of the log file, or ""
    };
    // A refused open yields no handle, so nothing is closed. In the other two cases the plug-in
    // did open handle 1, and the host must close it before answering 0.
    for (const Case& c : {Case{"/m/refuse.avi", "init\n", ""}, Case{"/m/noinfo.avi", "init\nclose 1\n", ""},
                          Case{"/m/video16.avi", "init\nclose 1\n", "invalid format. format=00000000"}}) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove(trace());
        TestSupport::HostRunner runner({testPlugin});
        // Points the trace into this runner's folder before the start, so that each case begins
        // with an empty one.
        setenv("LUMORA2_TEST_LMI_TRACE", (runner.dataFolder() + "/trace.txt").c_str(), 1);
        runner.start(hostProgram);
        send(runner.pipe(), Command::LoadPlugin);
        runner.pipe().writeString(u"test_input.lmi");
        // The first reply is the capability integer, the other three are strings.
        for (int i = 0; i < 4; ++i) i == 0 ? (void)runner.pipe().read() : (void)readText(runner.pipe());
        send(runner.pipe(), Command::OpenFile);
        runner.pipe().writeString(System::utf8ToWide(c.path));
        EXPECT_EQ(runner.pipe().read(), 0);
        // The host goes on serving.
        send(runner.pipe(), Command::CloseFile);
        // Handle 9 was never opened, yet the plug-in traces its closing, which shows that the host
        // still reads and passes on commands after the failed open.
        runner.pipe().write(9);
        send(runner.pipe(), Command::Quit);
        EXPECT_EQ(runner.wait(), 0);
        EXPECT_EQ(readFile(runner.dataFolder() + "/trace.txt"), std::string(c.traced) + "close 9\nexit\n");
        const std::string logText = readFile(runner.logFile("pipe32lmi"));
        if (*c.logged) {
            EXPECT_NE(logText.find(std::string("[ERROR] [Plugin::InputPipe32Client::openFile] ") + c.logged),
                      std::string::npos)
                << logText;
        }
    }
}

TEST_F(InputHost, VideoBlocksCarryTheRequestedSizeAndNoStaleBytes) {
    startAndLoad();
    const std::int32_t full = openDescribed("/m/clip.avi");
    // The test plug-in fills a frame with its number plus one, so frame 4 is all 5 and frame 1 all
    // 2.
    EXPECT_EQ(readVideo(full, 4, 24), std::vector<unsigned char>(24, 5));
    // A plug-in writing half a frame after a full one: the rest is zero, not the last frame.
    const std::int32_t half = openDescribed("/m/half.avi");
    std::vector<unsigned char> expected(24, 0);
    // Frame 0 writes ones into 12 of the 24 bytes. Fives in the second half would be left over
    // from the read before.
    std::fill(expected.begin(), expected.begin() + 12, 1);
    EXPECT_EQ(readVideo(half, 0, 24), expected);
    // A larger request grows the buffer, a smaller one after it reuses it.
    EXPECT_EQ(readVideo(full, 0, 4096).size(), 4096u);
    EXPECT_EQ(readVideo(full, 1, 8), std::vector<unsigned char>(8, 2));
    EXPECT_EQ(quit(), 0);
}

TEST_F(InputHost, FaultingReadsSendAFullZeroBlockAndTheHostGoesOn) {
    startAndLoad();
    const std::int32_t good = openDescribed("/m/clip.avi");
    // These good reads leave non-zero bytes behind, so the zero blocks expected from the faulty
    // file cannot pass merely because the buffers were still fresh.
    EXPECT_EQ(readVideo(good, 0, 24).size(), 24u);
    EXPECT_EQ(readAudio(good, 0, 4, 16), std::vector<unsigned char>(16, 0x11));
    const std::int32_t faulty = openDescribed("/m/fault.avi");
    EXPECT_EQ(readVideo(faulty, 3, 24), std::vector<unsigned char>(24, 0));
    EXPECT_EQ(readAudio(faulty, 0, 4, 16), std::vector<unsigned char>(16, 0));
    // A good read after both faults shows that the host lives on and the stream is still in step.
    EXPECT_EQ(readVideo(good, 1, 24), std::vector<unsigned char>(24, 2));
    EXPECT_EQ(quit(), 0);
    const std::string logText = log();
    EXPECT_NE(logText.find("plugin.table.func_read_video() structured exception in "
                           "Plugin::InputPipe32Client::readVideo()"),
              std::string::npos)
        << logText;
    EXPECT_NE(logText.find("plugin.table.func_read_audio() structured exception"), std::string::npos);
}

TEST_F(InputHost, UnknownCommandLogsItsNoteReleasesThePluginAndExitsWithTwo) {
    startAndLoad();
    pipe().write(7);
    // The pipe stays open during this wait. A closed pipe also ends the host with 2, so closing it
    // would hide whether the command was the cause.
    EXPECT_EQ(runner_.wait(true), 2);
    const std::string logText = log();
    EXPECT_NE(logText.find("[ERROR] [Exception] invalid pipe command."), std::string::npos) << logText;
    EXPECT_NE(logText.find("\n7\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Plugin::InputPipe32Client::processPipe"), std::string::npos) << logText;
    // The "exit" line shows that the plug-in is released on the error path too.
    EXPECT_EQ(readFile(trace()), "init\nexit\n");
}

TEST_F(InputHost, CommandsOutOfOrderEndTheHostWithoutCallingIntoNothing) {
    // Before a load the table has no routines; a second load would leave the first library behind.
    struct Case {
        bool loadFirst;
        Command command;
    };
    for (const Case& c :
         {Case{false, Command::OpenFile}, Case{false, Command::ReadVideo}, Case{false, Command::CloseFile},
          Case{false, Command::ShowConfig}, Case{true, Command::LoadPlugin}}) {
        TestSupport::HostRunner runner({testPlugin});
        runner.start(hostProgram);
        if (c.loadFirst) {
            send(runner.pipe(), Command::LoadPlugin);
            runner.pipe().writeString(u"test_input.lmi");
            runner.pipe().read();
            for (int i = 0; i < 3; ++i) readText(runner.pipe());
        }
        // Only the command word is sent, without arguments. As the pipe stays open, a host that
        // tried to read them first would wait forever instead of refusing.
        send(runner.pipe(), c.command);
        EXPECT_EQ(runner.wait(true), 2) << int(c.command);
        const std::string logText = readFile(runner.logFile("pipe32lmi"));
        EXPECT_NE(logText.find("invalid pipe command."), std::string::npos) << logText;
        EXPECT_NE(logText.find("\n" + std::to_string(int(c.command)) + "\n"), std::string::npos) << logText;
        // A call through an empty table entry would fault and be logged as a structured exception;
        // its absence shows that the command was refused before any call.
        EXPECT_EQ(logText.find("structured exception"), std::string::npos) << logText;
    }
}

TEST_F(InputHost, StringsOfTheLimitPassAndOneUnitMoreEndsTheHost) {
    startAndLoad();
    // "/refuse" has 7 characters, so 4089 more make exactly 4096, the longest string accepted. The
    // answer 0 also means that no description has to be read.
    EXPECT_EQ(open("/refuse" + std::string(4096 - 7, 'x')), 0);
    // One unit more: written by hand, since our own side refuses to send it.
    send(pipe(), Command::OpenFile);
    // The length in front counts UTF-16 units, while the write below counts bytes: 4097 units are
    // 8194 bytes.
    pipe().write(4097);
    const std::u16string text(4097, u'x');
    pipe().write(text.data(), text.size() * 2);
    EXPECT_EQ(runner_.wait(), 2);
    EXPECT_NE(log().find("System::Pipe::readString"), std::string::npos);
    EXPECT_EQ(readFile(trace()), "init\nexit\n");
}

TEST_F(InputHost, ConfigAnswersBeforeAndAfterTheDialog) {
    // Must come after the fixture's constructor, which clears the variable, and before the host
    // starts.
    setenv("LUMORA2_TEST_LMI_CONFIG", "1", 1);
    EXPECT_EQ(startAndLoad() & 0x4, 0x4u);
    send(pipe(), Command::ShowConfig);
    // This value comes back in the trace in decimal: 0x1234 is 4660.
    pipe().write(0x1234);
    pipe().write(0);
    EXPECT_EQ(pipe().read(), 1);
    EXPECT_EQ(pipe().read(), 1);
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(readFile(trace()), "init\nconfig 4660\nexit\n");
}

TEST_F(InputHost, ProgramClosingItsPipeEndsTheHostWithAnError) {
    startAndLoad();
    // No Quit is sent: wait closes the pipe, and the host meets the end of the stream where it
    // expects a command. It reports this with 2, but still lets the plug-in exit.
    EXPECT_EQ(runner_.wait(), 2);
    EXPECT_EQ(readFile(trace()), "init\nexit\n");
}

} // namespace
