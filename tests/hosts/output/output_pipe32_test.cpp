// The program's client of older output plug-ins: against the real pipe32lmo host with the i386 test
// plug-in, and against a stand-in host that plays a scripted exchange and records the wire bytes.
#include "io/output_pipe32.h"

#include "foundation/string_util.h"
#include "io/shared_output_buffers.h"
#include "tests/foundation/data_folder.h"
#include "tests/hosts/wire_bytes.h"
#include "tests/io/output_fakes.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using Plugin::OutputPipe32;
using Plugin::OutputPipe32File;
using Plugin::OutputService;
using Clock = std::chrono::steady_clock;

const std::string testPlugin = LUMORA2_TEST_LMO;
const std::string wireHost = LUMORA2_WIRE_HOST;

using TestSupport::bytesOf;
using TestSupport::hexInt;
using TestSupport::hexOf;
using TestSupport::hexString;

std::string loadReply(std::int32_t capability) { return TestSupport::hexLoadReply(capability); }

bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class OutputPipe32Client : public TestSupport::OutputServiceFixture {
protected:
    void SetUp() override {
        OutputServiceFixture::SetUp();
        std::filesystem::create_directories(data.path() / "Plugin");
        std::filesystem::copy_file(testPlugin, data.path() / "Plugin" / "test_output.lmo");
        unsetenv("LUMORA2_TEST_LMO_CONFIG");
        unsetenv("LUMORA2_TEST_LMO_HANG_EXIT");
    }

    // The service with the program's older plug-in phase only, its scene 4 x 2 (the fake's frames).
    OutputService& buildPipe32() {
        OutputService::Phases phases;
        phases.pipe32Plugin = OutputService::builtinPhases().pipe32Plugin;
        auto& output = buildWith(phases);
        source->scene.width = 4;
        source->scene.height = 2;
        return output;
    }
    OutputPipe32& plugin() { return dynamic_cast<OutputPipe32&>(*service->plugins().at(0)); }
    // Runs a job writing `name` in the data folder to its end.
    std::shared_ptr<OutputPipe32File> run(OutputPipe32& saver, const std::string& name) {
        auto job = std::make_shared<OutputPipe32File>(*service, data.file(name), saver.channel());
        EXPECT_TRUE(service->startJob(job));
        finishJob();
        return job;
    }
    // A stand-in host playing `reply` (hexadecimal), then recording what the client sent.
    std::unique_ptr<OutputPipe32> wirePlugin(const std::string& reply) {
        data.write("reply.bin", bytesOf(reply));
        setenv("LUMORA2_WIRE_REPLY", data.file("reply.bin").c_str(), 1);
        setenv("LUMORA2_WIRE_LOG", data.file("wire.bin").c_str(), 1);
        return std::make_unique<OutputPipe32>("x.lmo", wireHost);
    }
    std::string wire() const { return hexOf(data.read("wire.bin")); }

    TestSupport::DataFolder data;
    System::ServiceReference<Plugin::SharedOutputBitmapBuffer> bitmapStaging;
    System::ServiceReference<Plugin::SharedRawAudioBuffer> audioStaging;
};

TEST_F(OutputPipe32Client, RegistersThroughTheServiceAndSkipsAFileItsHostRefuses) {
    data.write("Plugin/broken.lmo", "not a library\n");
    setenv("LUMORA2_TEST_LMO_CONFIG", "0", 1);
    buildPipe32();
    ASSERT_EQ(service->plugins().size(), 1u);
    EXPECT_EQ(plugin().name, "Test output");
    EXPECT_EQ(plugin().information, "Test output plug-in 1.0");
    EXPECT_EQ(plugin().flag, 7u);
    ASSERT_EQ(plugin().fileFilter.size(), 1u);
    EXPECT_EQ(plugin().fileFilter[0].description, "Test (*.tout)");
    EXPECT_EQ(plugin().fileFilter[0].patterns, "*.tout");
    EXPECT_TRUE(log.contains("register output plugin [Test output]"));
    ASSERT_EQ(boxes(), 1);
    EXPECT_NE(box->requests[0].text.find("load plugin failed."), std::string::npos) << box->requests[0].text;
    EXPECT_NE(box->requests[0].text.find("broken.lmo"), std::string::npos);
}

TEST_F(OutputPipe32Client, AJobRunsThePluginsOutputRoutineThroughTheHost) {
    buildPipe32();
    auto job = run(plugin(), "out.tout");
    EXPECT_EQ(service->lastResult(), OutputService::JobResult::Complete);
    EXPECT_EQ(job->videoPreload, 4);
    EXPECT_EQ(job->audioPreload, 4);
    EXPECT_EQ(job->progress.done, 1);
    EXPECT_EQ(job->progress.total, 30);
    // 4 x 2 at 24 bits; the asked "RGBA" is no layout of the protocol and comes as an empty frame;
    // the ramp's first sample is 0.
    EXPECT_EQ(data.read("out.tout"), "frame_size=24 channels=2 sample_size=4 flag=3\nframe0=0\naudio=4 first=0\n"
                                     "abort=0,0\nflag=0 preview=1\n");
    // The host serves the next job on the same channel.
    run(plugin(), "again.tout");
    EXPECT_EQ(service->lastResult(), OutputService::JobResult::Complete);
}

TEST_F(OutputPipe32Client, WireBytesOfAJobAndItsReplies) {
    buildWith({});
    source->scene.width = 4;
    source->scene.height = 2;
    source->scene.audioRate = 44100;
    // The host asks frame 2 as 24-bit rows, frame 0 with code 0 and with 107 for a frame the
    // program cannot render, 4 samples, the abort flag, reports progress and succeeds.
    source->failFrame(7);
    const std::string requests = hexInt(21) + hexInt(2) + hexInt(88) + hexInt(21) + hexInt(0) + hexInt(0) + hexInt(21) +
                                 hexInt(7) + hexInt(107) + hexInt(22) + hexInt(0) + hexInt(4) + hexInt(23) +
                                 hexInt(24) + hexInt(5) + hexInt(10) + hexInt(20) + hexInt(1);
    auto saver = wirePlugin(loadReply(7) + requests);
    EXPECT_EQ(saver->name, "Wire");
    EXPECT_EQ(saver->flag, 7u);
    ASSERT_EQ(saver->fileFilter.size(), 1u);
    EXPECT_EQ(saver->fileFilter[0].description + "|" + saver->fileFilter[0].patterns, "W|*.w");
    auto job = std::make_shared<OutputPipe32File>(*service, "/o.w", saver->channel());
    ASSERT_TRUE(service->startJob(job));
    finishJob();
    EXPECT_EQ(service->lastResult(), OutputService::JobResult::Complete);
    EXPECT_EQ(job->progress.done, 5);
    EXPECT_EQ(job->progress.total, 10);
    saver.reset();

    const std::string sent = wire();
    const std::string load = hexInt(1) + hexString(u"x.lmo");
    const std::string output = hexInt(10) + hexString(u"/o.w") + hexInt(4) + hexInt(2) + hexInt(30) + hexInt(1) +
                               hexInt(30) + hexInt(44100) + hexInt(44100);
    ASSERT_EQ(sent.substr(0, load.size() + output.size()), load + output);
    std::string rest = sent.substr(load.size() + output.size());
    // Frame 2: 24 bytes of rows (4 pixels of 3 bytes, 2 rows), the size then the block.
    ASSERT_GE(rest.size(), 2 * (4 + 4 + 24u));
    EXPECT_EQ(rest.substr(0, 16), hexInt(24) + hexInt(24));
    rest = rest.substr(2 * (4 + 4 + 24));
    // Code 0 and an unrendered frame: size 0, an empty block.
    EXPECT_EQ(rest.substr(0, 32), hexInt(0) + hexInt(0) + hexInt(0) + hexInt(0));
    rest = rest.substr(32);
    // 4 samples of 16-bit stereo: 16 bytes.
    EXPECT_EQ(rest.substr(0, 24), hexInt(4) + hexInt(16) + hexInt(16));
    rest = rest.substr(2 * (12 + 16));
    // Not aborted; nothing for progress and the result; quit at the end.
    EXPECT_EQ(rest, hexInt(0) + hexInt(0));
}

TEST_F(OutputPipe32Client, AudioSamplesBeyondTheProtocolAreClampedWithAWarning) {
    buildWith({});
    // 13 hours at 48000 Hz do not fit 32 bits.
    source->scene.lastFrame = 30 * 3600 * 13 - 1;
    auto saver = wirePlugin(loadReply(3) + hexInt(20) + hexInt(0));
    auto job = std::make_shared<OutputPipe32File>(*service, "/o.w", saver->channel());
    ASSERT_TRUE(service->startJob(job));
    finishJob();
    EXPECT_EQ(service->lastResult(), OutputService::JobResult::Failed);
    saver.reset();
    const std::string sent = wire();
    EXPECT_EQ(sent.substr(sent.size() - 24), hexInt(48000) + hexInt(2147483647) + hexInt(0));
    EXPECT_TRUE(log.contains("audio samples 2246400000 exceed the plugin interface; clamped to 2147483647"));
}

TEST_F(OutputPipe32Client, FailuresEndTheJobAsOutputFileFailed) {
    struct Case {
        const char* what;
        std::string requests;
        std::string path;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"unknown request", hexInt(25), "/o.w",
         "invalid pipe command. in "
         "Plugin::OutputPipe32Process::ControlSection::processOutputFile() [25]"},
        {"path not UTF-8", hexInt(20) + hexInt(1), "/o\xff.w", "the file name is not valid UTF-8."},
    };
    for (const auto& c : cases) {
        buildWith({});
        auto saver = wirePlugin(loadReply(3) + c.requests);
        log.clear();
        auto job = std::make_shared<OutputPipe32File>(*service, c.path, saver->channel());
        ASSERT_TRUE(service->startJob(job));
        finishJob();
        EXPECT_EQ(service->lastResult(), OutputService::JobResult::Failed) << c.what;
        EXPECT_TRUE(log.contains("Exception: output file failed.")) << c.what;
        EXPECT_TRUE(log.contains(c.note)) << c.what;
        saver.reset();
        service.reset();
    }
}

TEST_F(OutputPipe32Client, AHostKilledMidOutputFailsTheJobAndItEnds) {
    buildPipe32();
    auto job = std::make_shared<OutputPipe32File>(*service, data.file("hang.tout"), plugin().channel());
    ASSERT_TRUE(service->startJob(job));
    // The plug-in asks for frame 0 and then never returns.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (source->totalFramesAsked() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(source->totalFramesAsked(), 0);
    kill(plugin().channel().process.processId(), SIGKILL);
    finishJob();
    EXPECT_EQ(service->lastResult(), OutputService::JobResult::Failed);
    EXPECT_TRUE(log.contains("output file failed."));
    EXPECT_EQ(service->runningJob(), nullptr);
}

TEST_F(OutputPipe32Client, AHostIgnoringQuitIsKilledAfterFiveSeconds) {
    setenv("LUMORA2_TEST_LMO_HANG_EXIT", "1", 1);
    auto saver = std::make_unique<OutputPipe32>("test_output.lmo");
    const pid_t pid = saver->channel().process.processId();
    const auto started = Clock::now();
    saver.reset();
    const auto took = Clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    EXPECT_LT(took, std::chrono::milliseconds(7000));
    const auto warnings = log.find("WARN", "System::PipeProcess::terminate");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "kill pipe process [" + std::to_string(pid) + "]");
    EXPECT_TRUE(processGone(pid));
}

TEST_F(OutputPipe32Client, TheConfigDialogRoundTripKeepsTheLoopRunningWithInputDropped) {
    setenv("LUMORA2_TEST_LMO_CONFIG", "600", 1);
    buildPipe32();
    // What a timer of the program's main loop sees while the plug-in's dialog is open.
    struct During {
        TestSupport::ShellJournal* journal = nullptr;
        bool ran = false;
        std::string input;
        bool closeRequestPassed = true;
    };
    During during;
    during.journal = &journal;
    Clock::duration took{};
    std::vector<std::string> calls;
    service->seams.saveFileDialog = [&](std::string&, const System::FileFilter&, Plugin::OutputPlugin* saver) {
        EXPECT_EQ(saver, &plugin());
        g_timeout_add(
            200,
            +[](gpointer data) -> gboolean {
                auto& seen = *static_cast<During*>(data);
                seen.ran = true;
                seen.input = seen.journal->calls.empty() ? "" : seen.journal->calls.back();
                if (seen.journal->inputFilter) seen.closeRequestPassed = seen.journal->inputFilter(true);
                return G_SOURCE_REMOVE;
            },
            &during);
        const auto started = Clock::now();
        saver->showSetting();
        took = Clock::now() - started;
        calls = journal.calls;
        return false;
    };
    EXPECT_FALSE(plugin().createOutputFile(*service));
    // It returned when the dialog closed, after the second answer, not at the first.
    EXPECT_GE(took, std::chrono::milliseconds(550));
    EXPECT_TRUE(during.ran);
    EXPECT_EQ(during.input, "input off");
    EXPECT_FALSE(during.closeRequestPassed);
    EXPECT_EQ(calls, (std::vector<std::string>{"input off", "input on"}));
    // The channel is in step: a job runs after it.
    run(plugin(), "out.tout");
    EXPECT_EQ(service->lastResult(), OutputService::JobResult::Complete);
}

} // namespace
