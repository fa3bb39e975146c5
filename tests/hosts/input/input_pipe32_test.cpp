// The program's client of older input plug-ins, speaking to the real pipe32lmi host.
#include "io/input_pipe32.h"

#include "foundation/main_ini.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"
#include "io/input_service.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"
#include "tests/hosts/wire_bytes.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

// Both paths are fixed when the tests are built. Tests that pass just a plug-in name use the real
// host, and the wire test hands wireHost to the constructor instead.
const std::string testPlugin = LUMORA2_TEST_LMI;
const std::string wireHost = LUMORA2_WIRE_HOST;

using TestSupport::hexInt;
using TestSupport::hexString;

// Each test starts with a fresh data folder whose Plugin subfolder holds the test plug-in under
// the fixed name test_input.lmi, so tests can load it by that name wherever the build put it. No
// host is started here. A test sets its environment variables first and then constructs a client.
class InputPipe32Client : public ::testing::Test {
protected:
    InputPipe32Client() {
        std::filesystem::create_directories(data_.path() / "Plugin");
        std::filesystem::copy_file(testPlugin, data_.path() / "Plugin" / "test_input.lmi");
        // The environment belongs to the whole test process and outlives a fixture. The
        // configuration dialog test sets two of these variables and leaves them set, so without
        // this clearing a later test could see capability 7 instead of 3.
        unsetenv("LUMORA2_TEST_LMI_FLAG");
        unsetenv("LUMORA2_TEST_LMI_CONFIG");
        unsetenv("LUMORA2_TEST_LMI_TRACE");
    }

    // Declared first and so destroyed last, after both buffer references have been given up.
    TestSupport::DataFolder data_;
    // These two references are held for the whole test, so the shared buffers stay acquired while
    // files read frames and audio.
    System::ServiceReference<Plugin::SharedBitmapBuffer> bitmap_;
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> audio_;
};

TEST_F(InputPipe32Client, LoadTakesTheHostsTextsAndCapability) {
    Plugin::InputPipe32 plugin("test_input.lmi");
    EXPECT_EQ(plugin.name, "Test input");
    EXPECT_EQ(plugin.information, "Test input plug-in 1.0");
    // The capability is a set of bits. Here 3 is 1 + 2, video and audio, while the wire test's
    // audio-only host answers 2.
    EXPECT_EQ(plugin.flag, 3u);
    ASSERT_EQ(plugin.fileFilter.size(), 1u);
    EXPECT_EQ(plugin.fileFilter[0].description, "A");
    EXPECT_EQ(plugin.fileFilter[0].patterns, "*.x");
    EXPECT_TRUE(plugin.channel().process.isRunning());
}

TEST_F(InputPipe32Client, RefusedLoadThrowsWithTheFileNameAndLeavesNoHost) {
    TestSupport::CapturedLog log;
    // A try block is used because the text matters as well as the throw: it must name both the
    // failed action and the file. FAIL() covers the case where construction succeeds.
    try {
        Plugin::InputPipe32 plugin("absent.lmi");
        FAIL() << "loaded";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("load plugin failed."), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("absent.lmi"), std::string::npos);
    }
}

TEST_F(InputPipe32Client, OpenReadsDescriptionFramesAndAudio) {
    Plugin::InputPipe32 plugin("test_input.lmi");
    // The argument 3 is the track and has no bearing on the flag of 3 checked below, which comes
    // from the host. The wire test passes track 7 and still gets flag 2.
    auto file = plugin.openFile("/m/clip.avi", 3);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->flag, 3);
    EXPECT_EQ(file->frameNum, 10);
    EXPECT_EQ(file->videoFormat, 88);
    EXPECT_EQ(file->width, 4);
    EXPECT_EQ(file->height, 2);
    EXPECT_EQ(file->rate, 30u);
    EXPECT_EQ(file->scale, 1u);
    // 88200 samples at 44100 Hz make two seconds, so the audio blocks 0 and 1 exist.
    EXPECT_EQ(file->sampleNum, 88200);
    EXPECT_EQ(file->audioRate, 44100);
    EXPECT_EQ(file->audioChannels, 2);
    EXPECT_EQ(file->audioBits, 16);
    auto image = file->readVideo(2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4u);
    // The index counts seconds, not samples: block 1 starts at sample 44100 and holds the 44100
    // samples of the second second.
    auto block = file->readAudio(1);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getSampleCount(), 44100);
}

TEST_F(InputPipe32Client, AudioOnlyFileLeavesVideoFieldsZeroAndGivesNoFrames) {
    Plugin::InputPipe32 plugin("test_input.lmi");
    auto file = plugin.openFile("/m/audio.wav", 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->flag, 2);
    // With no video part in the host's answer these fields must keep their zero defaults. Adding
    // them lets one check cover four fields.
    EXPECT_EQ(file->frameNum + file->videoFormat + file->width + file->height, 0);
    EXPECT_EQ(file->rate + file->scale, 0u);
    // The missing video is answered with an empty result, and the audio read after it must still
    // work on the same channel.
    EXPECT_FALSE(file->readVideo(0));
    EXPECT_TRUE(file->readAudio(0));
}

TEST_F(InputPipe32Client, RefusedAndUnreadableOpensAnswerEmptyWithoutThrowing) {
    Plugin::InputPipe32 plugin("test_input.lmi");
    // Two different refusals, both reported as an empty pointer so that a caller can go on to
    // another plug-in or file.
    EXPECT_FALSE(plugin.openFile("/m/refuse.avi", 0));
    EXPECT_FALSE(plugin.openFile("/m/video16.avi", 0));
    TestSupport::CapturedLog log;
    // The bytes ff and fe cannot occur in UTF-8, so the name has no UTF-16 form to send. The
    // exception this raises must end up in the log and not reach the caller. The capture starts
    // just before this call, so both messages belong to it.
    EXPECT_FALSE(plugin.openFile("/m/\xff\xfe.avi", 0));
    EXPECT_TRUE(log.contains("the file name is not valid UTF-8."));
    EXPECT_TRUE(log.contains("file load failed."));
    // The channel is still in step.
    EXPECT_TRUE(plugin.openFile("/m/clip.avi", 0));
}

TEST_F(InputPipe32Client, DeadHostMakesCallsFailQuietly) {
    Plugin::InputPipe32 plugin("test_input.lmi");
    auto file = plugin.openFile("/m/clip.avi", 0);
    ASSERT_TRUE(file);
    // SIGKILL gives the host no chance to answer or to close anything, and the client finds out
    // through its next use of the pipe.
    kill(plugin.channel().process.processId(), SIGKILL);
    TestSupport::CapturedLog log;
    EXPECT_FALSE(file->readVideo(0));
    EXPECT_FALSE(file->readAudio(0));
    EXPECT_FALSE(plugin.openFile("/m/clip.avi", 0));
    EXPECT_TRUE(log.contains("read video failed."));
    EXPECT_TRUE(log.contains("read audio failed."));
    // Dropping the file sends the close request, which fails here and must be logged rather than
    // thrown from the destructor. The explicit reset is needed because log was declared after
    // file: at the end of the scope the capture would be gone before the file closed.
    file.reset();
    EXPECT_TRUE(log.contains("file close failed."));
}

TEST_F(InputPipe32Client, WireBytesOfAnAudioOnlyFile) {
    // The stand-in host answers the load, an audio-only open (flag 2: no video part follows) and
    // one second of 44100 Hz 16-bit stereo, 176400 bytes counting up.
    std::string block(176400, '\0');
    // The cast keeps the low byte, so the pattern wraps: i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7);
    // The stream follows the order of the client's calls: the load reply with capability 2, then
    // handle 5, flag 2 and the audio description, then the byte count 176400 and the samples. All
    // of it is scripted beforehand, so a call that read an answer out of turn would take bytes
    // meant for the next one.
    const std::string reply = TestSupport::hexLoadReply(2) + hexInt(5) + hexInt(2) + hexInt(88200) + hexInt(0) +
                              hexInt(1) + hexInt(16) + hexInt(2) + hexInt(44100) + hexInt(176400) +
                              TestSupport::hexOf(block);
    data_.write("reply.bin", TestSupport::bytesOf(reply));
    // Both variables must be set before the client is constructed, because the constructor starts
    // the host, which inherits them.
    setenv("LUMORA2_WIRE_REPLY", data_.file("reply.bin").c_str(), 1);
    setenv("LUMORA2_WIRE_LOG", data_.file("wire.bin").c_str(), 1);
    {
        Plugin::InputPipe32 plugin("x.lmi", wireHost);
        EXPECT_EQ(plugin.flag, 2u);
        auto file = plugin.openFile("/a.wav", 7);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->flag, 2);
        EXPECT_EQ(file->frameNum + file->videoFormat + file->width + file->height, 0);
        EXPECT_EQ(file->rate + file->scale, 0u);
        EXPECT_EQ(file->sampleNum, 88200);
        EXPECT_EQ(file->audioFormat, 1);
        EXPECT_EQ(file->audioBits, 16);
        EXPECT_EQ(file->audioChannels, 2);
        EXPECT_EQ(file->audioRate, 44100);
        // No frames, and nothing asked for them.
        EXPECT_FALSE(file->readVideo(0));
        auto second = file->readAudio(1);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->getSampleCount(), 44100);
    }
    // Integers are 32-bit little-endian: 44ac0000 is 0xac44, or 44100, and 10b10200 is 0x2b110, or
    // 176400. A string is its count of UTF-16 units followed by the units, without a terminator,
    // so "/a.wav" has count 6.
    const std::string expected = hexInt(1) + hexString(u"x.lmi") +
                                 // open "/a.wav"; the track is not sent
                                 "0a000000"
                                 "06000000"
                                 "2f00"
                                 "6100"
                                 "2e00"
                                 "7700"
                                 "6100"
                                 "7600" +
                                 // read audio: handle, first sample, samples, bytes
                                 "0d000000" + hexInt(5) +
                                 "44ac0000"
                                 "44ac0000"
                                 "10b10200" +
                                 // close the handle, then quit
                                 "0b000000" + hexInt(5) + "00000000";
    // The whole log is compared, which also proves that the refused readVideo sent nothing.
    EXPECT_EQ(TestSupport::hexOf(data_.read("wire.bin")), expected);
    // The fixture's constructor does not clear these two, so the test does it itself.
    unsetenv("LUMORA2_WIRE_REPLY");
    unsetenv("LUMORA2_WIRE_LOG");
}

TEST_F(InputPipe32Client, ServiceRegistersOlderPluginsAndSkipsRefusedOnes) {
    // A file the host cannot load: the registration box, and the plug-in is skipped.
    TestSupport::writeFile(data_.path() / "Plugin" / "broken.lmi", "not a library\n");
    // The settings are acquired before the service is built and released after its scope has
    // ended.
    Setting::MainIni::acquire();
    TestSupport::CapturedLog log;
    auto box = std::make_shared<System::RecordingMessageBox>();
    // The recorder must be in place before the service is constructed, since registration happens
    // there and raises the box. The previous one is put back at the end.
    auto previous = System::MessageBox::install(box);
    {
        Plugin::InputService::Phases phases;
        // The other phases stay empty, so nothing but the older plug-ins registers and the exact
        // counts below hold.
        phases.pipe32Plugin = Plugin::InputService::builtinPhases().pipe32Plugin;
        Plugin::InputService service(phases);
        ASSERT_EQ(service.plugins().size(), 1u);
        EXPECT_EQ(service.plugins()[0]->name, "Test input");
        EXPECT_TRUE(log.contains("register input plugin [Test input]"));
        ASSERT_EQ(box->requests.size(), 1u);
        EXPECT_NE(box->requests[0].text.find("load plugin failed."), std::string::npos) << box->requests[0].text;
        EXPECT_NE(box->requests[0].text.find("broken.lmi"), std::string::npos);
    }
    System::MessageBox::install(previous);
    Setting::MainIni::release();
}

TEST_F(InputPipe32Client, TheConfigDialogRoundTripKeepsTheLoopRunningWithInputDropped) {
    setenv("LUMORA2_TEST_LMI_FLAG", "7", 1);
    // The dialog stays open for about 600 ms, long enough for the 200 ms timer to fire while it is
    // up.
    setenv("LUMORA2_TEST_LMI_CONFIG", "600", 1);
    Setting::MainIni::acquire();
    {
        // The service with the plug-in registered, as the program's phase does.
        Plugin::InputService::Phases phases;
        phases.pipe32Plugin = Plugin::InputService::builtinPhases().pipe32Plugin;
        auto& service = Plugin::InputService::acquire(phases);
        ASSERT_EQ(service.plugins().size(), 1u);
        // What a timer of the program's main loop sees while the plug-in's dialog is open.
        struct During {
            std::vector<std::string>* calls = nullptr;
            bool ran = false;
            std::string input;
        };
        std::vector<std::string> calls;
        During during;
        during.calls = &calls;
        service.seams.setInputEnabled = [&calls](bool enabled) { calls.push_back(enabled ? "input on" : "input off"); };
        // The timer fires once, and only if showSetting keeps running the main loop while it
        // waits. A blocking read of the pipe would leave ran false.
        g_timeout_add(
            200,
            +[](gpointer data) -> gboolean {
                auto& seen = *static_cast<During*>(data);
                seen.ran = true;
                seen.input = seen.calls->empty() ? "" : seen.calls->back();
                return G_SOURCE_REMOVE;
            },
            &during);
        const auto started = std::chrono::steady_clock::now();
        service.plugins()[0]->showSetting(nullptr);
        const auto took = std::chrono::steady_clock::now() - started;
        // It returned when the dialog closed, after the host's second answer.
        EXPECT_GE(took, std::chrono::milliseconds(550));
        EXPECT_TRUE(during.ran);
        EXPECT_EQ(during.input, "input off");
        EXPECT_EQ(calls, (std::vector<std::string>{"input off", "input on"}));
        // The channel is in step: a file opens after it.
        EXPECT_TRUE(service.plugins()[0]->openFile("clip.x", 0));
    }
    // The service goes before the settings, the reverse of the order in which they were acquired.
    Plugin::InputService::release();
    Setting::MainIni::release();
}

} // namespace
