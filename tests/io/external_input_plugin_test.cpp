// Native input plug-ins through the real test libraries (tests/io/plugins): registration, the frame
// layouts and audio blocks they deliver, multi-track selection, the checks on what they describe,
// faults inside them, and the serialisation of their calls.
#include "foundation/main_ini.h"
#include "foundation/message_box.h"
#include "io/external_input_plugin.h"
#include "io/input_service.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"
#include "tests/io/test_plugins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <latch>
#include <regex>
#include <thread>

namespace {

using Plugin::ExternalInputPlugin;
using Plugin::InputFile;
using Plugin::InputService;
using TestPlugin::Fault;

constexpr int video = Plugin::videoKind;
constexpr int audio = Plugin::audioKind;
// The information text of the test library behind "picture_tone". Registration is checked against
// it, and the fault message quotes it at its end, so faultText() needs the same words.
constexpr const char* pluginInformation = "test input plugin 1.0";

// Gives each test its own data folder, captured log and acquired settings. A test either loads one
// library directly with load() or installs several and lets build() register them; both ways
// control() reaches the switches and counters inside the library.
class NativeInputPlugin : public ::testing::Test {
protected:
    void SetUp() override { ini = &Setting::MainIni::acquire(); }
    void TearDown() override {
        // The service goes first, while the settings are still acquired. Left to the member
        // destructors it would outlive the release below, because those run only after TearDown().
        service.reset();
        Setting::MainIni::release();
    }

    // Copies a built plug-in into %Plugin%.
    std::string install(const std::string& built, const std::string& name) {
        return TestSupport::installTestPlugin(data.path() / "Plugin", built, name);
    }
    // A plug-in loaded on its own, outside the service; each name is a library of its own.
    std::shared_ptr<ExternalInputPlugin> load(const std::string& built, const std::string& name = {}) {
        // The shared pointer returned here is a local of the test, so a plug-in loaded this way is
        // gone before TearDown() runs, unlike those owned by the service.
        return std::make_shared<ExternalInputPlugin>(install(built, (name.empty() ? built : name) + ".lmi2"));
    }
    // The service with the program's native plug-in phase only.
    InputService& build() {
        InputService::Phases phases;
        phases.nativePlugin = InputService::builtinPhases().nativePlugin;
        service = std::make_unique<InputService>(phases);
        return *service;
    }
    // Finds the state by library path, so it belongs to that one copy of the library. It is a
    // reference: what a test writes to it steers the plug-in's next call, and the counters can be
    // read after each call.
    static TestPlugin::Control& control(const ExternalInputPlugin& plugin) {
        return TestSupport::testPluginControl(plugin.libraryPath());
    }
    std::string file(const std::string& name) const { return (data.path() / name).string(); }

    TestSupport::DataFolder data;
    TestSupport::CapturedLog log;
    // The fault test tries the mutex of this buffer from a second thread, to see that a failed
    // frame read has let go of it.
    System::ServiceReference<Plugin::SharedBitmapBuffer> bitmapStaging;
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> audioStaging;
    System::IniFile* ini = nullptr;
    std::unique_ptr<InputService> service;
};

// Turns a missing exception into a fixed text that matches none of the expected messages, so the
// test fails on the comparison and prints why. Something thrown that is not a std::exception
// passes through.
std::string exceptionText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no exception)";
}

// The text of the guard for a fault of `code` in a call of the test plug-in at `path`.
std::regex faultText(const std::string& call, int code, const std::string& module, const std::string& place) {
    // Puts a backslash before every character with a meaning in a regular expression, so that
    // paths, brackets and dots match literally: "open()" becomes "open\(\)". In the replacement,
    // $& stands for the character found.
    auto quote = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    char codeText[16];
    // Eight hexadecimal digits with leading zeros, so code 11 becomes 0x0000000B.
    std::snprintf(codeText, sizeof codeText, "0x%08X", code);
    // The address differs from run to run, so just its form is fixed, at 16 hexadecimal digits.
    // Everything else is quoted text, and the callers use regex_match, which lets nothing extra
    // stand before or after it.
    return std::regex(quote(call + "() structured exception\n\n[Note]\nCode: " + codeText + "\nAddress 0x") +
                      "[0-9A-F]{16}" + quote("\nModule: " + module + "\n\n[Place]\n" + place + "()\n\n[Plugin]\n") +
                      quote(pluginInformation));
}

TEST_F(NativeInputPlugin, TheLibrariesOfThePluginFolderAreRegisteredAndBrokenOnesReportedOnce) {
    const std::string good = install("picture_tone", "good.lmi2");
    // The prefixes a_ to f_ follow the order of the reasons below, where request i is compared
    // with reason i. A further broken library needs a name and a reason at the same position.
    install("table_fault", "a_table_fault.lmi2");
    install("no_export", "b_no_export.lmi2");
    install("null_name", "c_null_name.lmi2");
    TestSupport::writeFile(data.path() / "Plugin" / "d_not_elf.lmi2", "not a library\n");
    install("null_read_video", "e_null_read_video.lmi2");
    install("long_information", "f_long_information.lmi2");
    auto box = std::make_shared<System::RecordingMessageBox>();
    // The recording box is in place just while the service is built, so its requests are those of
    // the registration. The previous box is put back before any check can leave the test.
    auto previous = System::MessageBox::install(box);
    auto& input = build();
    System::MessageBox::install(previous);

    const std::string head = "failed to register input plugin. [Plugin::ExternalInputPlugin]\n\n";
    const char* reasons[] = {"(INPUT_PLUGIN_TABLE*(*)())proc() structured exception",
                             "GetProcAddress() failed.",
                             "invalid input plugin table.\n\n[Note]\nname: null",
                             "LoadLibrary() failed.",
                             "invalid input plugin table.\n\n[Note]\nfunc_read_video: null",
                             "invalid input plugin table.\n\n[Note]\ninformation: null or longer than 65536"};
    // One request for each of the six broken libraries and none for the good one. It has to be an
    // ASSERT, since the loop below indexes the requests by the same count.
    ASSERT_EQ(box->requests.size(), std::size(reasons));
    for (std::size_t i = 0; i < std::size(reasons); ++i)
        EXPECT_TRUE(box->requests[i].text.starts_with(head + reasons[i])) << box->requests[i].text;
    // 0x0B is 11, the number of SIGSEGV on Linux: the first library faults while its table is
    // being fetched, and the registration still carries on with the others.
    EXPECT_NE(box->requests[0].text.find("Code: 0x0000000B"), std::string::npos) << box->requests[0].text;

    ASSERT_EQ(input.plugins().size(), 1u);
    const auto& plugin = *input.plugins()[0];
    EXPECT_EQ(plugin.name, "Test picture and tone");
    EXPECT_EQ(plugin.information, pluginInformation);
    ASSERT_EQ(plugin.fileFilter.size(), 1u);
    EXPECT_EQ(plugin.fileFilter[0].description, "Test picture (*.tpic)");
    EXPECT_EQ(plugin.fileFilter[0].patterns, "*.tpic");
    EXPECT_EQ(plugin.flag, 7u); // video, audio, a setting dialog
    EXPECT_TRUE(input.isVideoExtension("tpic"));
    EXPECT_TRUE(log.contains("Plugin::ExternalInputPlugin::ExternalInputPlugin: LoadLibrary: " + good));
    EXPECT_TRUE(log.contains("register input plugin [Test picture and tone]"));
    // The table itself says 3, for video and audio. The flag of 7 checked above has a further 4
    // for the setting dialog, which is not part of the table's value.
    EXPECT_TRUE(log.contains("Plugin::ExternalInputPlugin::initializeExternalInputPlugin: [Test picture and tone] "
                             "INPUT_PLUGIN_TABLE.flag=3 video=1 audio=1"));

    auto opened = input.getInputFile(file("clip.tpic"), video);
    ASSERT_NE(opened, nullptr);
    // An opened file points back to the plug-in that opened it, which is how the tests tell which
    // of several was chosen.
    EXPECT_EQ(opened->plugin, input.plugins()[0].get());
    EXPECT_EQ(opened->width, 8);
    EXPECT_EQ(opened->frameNum, 10);
    input.plugins()[0]->showSetting(nullptr);
    // The service lists its plug-ins by their base type. The cast holds because build() enables
    // the native phase alone.
    EXPECT_EQ(control(static_cast<const ExternalInputPlugin&>(plugin)).configs.load(), 1);
}

TEST_F(NativeInputPlugin, FramesOfEveryAcceptedLayoutReadBackExactly) {
    // One layout the plug-in announces and what the program should make of it: the number of the
    // image format, then how many components a pixel has and how many bytes each takes. The checks
    // below walk the pixels by these sizes.
    struct Case {
        const char* name;
        std::uint32_t compression;
        std::uint16_t bitCount; // the FourCC layouts give none: the program does not read it there
        int format; // 0: refused
        int components;
        int componentSize;
    };
    const Case cases[] = {
        {"RGB 24", INPUT_COMPRESSION_RGB, 24, 88, 3, 1}, {"RGB 32", INPUT_COMPRESSION_RGB, 32, 87, 4, 1},
        {"YUY2", INPUT_FOURCC_YUY2, 0, 107, 2, 1},       {"PA64", INPUT_FOURCC_PA64, 0, 11, 4, 2},
        {"HF64", INPUT_FOURCC_HF64, 0, 10, 4, 2},        {"YC48", INPUT_FOURCC_YC48, 0, 13, 3, 2},
        {"RGB 16", INPUT_COMPRESSION_RGB, 16, 0, 0, 0},  {"ABCD", INPUT_FOURCC('A', 'B', 'C', 'D'), 32, 0, 0, 0},
    };
    auto plugin = load("picture_tone");
    auto& media = control(*plugin).media;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one library, so its settings go back to their defaults first; otherwise
        // a case would inherit what the one before it had set.
        media = {};
        media.compression = c.compression;
        media.bitCount = c.bitCount;
        media.width = 6; // rows of 18 bytes in 24-bit: padded to 20
        media.height = 4;
        auto opened = plugin->openFile(file("a.tpic"), 0);
        if (c.format == 0) {
            EXPECT_EQ(opened, nullptr);
            continue;
        }
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->videoFormat, c.format);
        auto image = opened->readVideo(3);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(static_cast<int>(image->format), c.format);
        // The step between pixels comes from the image format and not from components times size,
        // because the two can differ: a YC48 pixel has three components of 2 bytes, yet its alpha
        // follows in bytes 6 and 7.
        const unsigned bytes = Media::ImageBuffer::bytesPerPixel(image->format, "test");
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const std::uint8_t* pixel = image->row(y) + x * bytes;
                for (int i = 0; i < c.components; ++i) {
                    // Cleared first because the copy fills just the low 1 or 2 bytes on a
                    // little-endian machine. The upper bytes have to be zero for the comparison
                    // with the full number.
                    std::uint32_t value = 0;
                    std::memcpy(&value, pixel + i * c.componentSize, c.componentSize);
                    // The expected value is worked out for component i of frame 3 at this column
                    // and row, the frame that readVideo(3) asked for above.
                    ASSERT_EQ(value, TestPlugin::component(i, 3, x, y)) << x << "," << y << " component " << i;
                }
                if (c.format == 13) {
                    // The plug-in supplies three components for this layout, so the fourth has to
                    // be filled by the program, and with zero. Starting at 1 keeps the variable
                    // itself from passing the check.
                    std::uint16_t alpha = 1;
                    std::memcpy(&alpha, pixel + 6, 2);
                    ASSERT_EQ(alpha, 0) << x << "," << y;
                }
            }
    }
}

TEST_F(NativeInputPlugin, AFrameThePluginLeavesUnwrittenIsBlackNotTheLastFilesPixels) {
    auto plugin = load("picture_tone");
    auto& media = control(*plugin).media;
    media.compression = INPUT_COMPRESSION_RGB;
    media.bitCount = 32;
    auto first = plugin->openFile(file("a.tpic"), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->readVideo(5), nullptr);
    // From here the plug-in reports frames but writes no rows. The second file has the same size
    // and layout and is asked for the same frame number, so pixels left over from the first file
    // would show up in the loop below.
    media.rowsWritten = 0;
    auto second = plugin->openFile(file("b.tpic"), 0);
    auto image = second->readVideo(5);
    ASSERT_NE(image, nullptr);
    for (std::uint32_t y = 0; y < image->height; ++y)
        for (std::uint32_t x = 0; x < image->width * 4; ++x) ASSERT_EQ(image->row(y)[x], 0) << x << "," << y;
}

TEST_F(NativeInputPlugin, AudioComesInWholeSecondsSilentPastTheEnd) {
    auto plugin = load("picture_tone");
    auto& seen = control(*plugin);
    seen.media.sampleNum = 24000; // half a second at 48 kHz
    auto opened = plugin->openFile(file("a.tpic"), 0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->sampleNum, 24000);
    EXPECT_EQ(opened->audioRate, 48000);

    // The argument counts seconds, so 0 means samples 0 to 47999. The plug-in is asked for the
    // full 48000 although the file ends at 24000, and the rest of the block has to be silence.
    auto first = opened->readAudio(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(seen.lastAudioStart, 0);
    EXPECT_EQ(seen.lastAudioLength, 48000);
    ASSERT_EQ(first->getSampleCount(), 48000);
    ASSERT_EQ(first->getChannelCount(), 2);
    for (int channel = 0; channel < 2; ++channel) {
        const float* samples = first->getChannelBuffer(channel);
        for (int n = 0; n < 24000; ++n)
            ASSERT_EQ(samples[n], TestPlugin::toneSample(n, channel) / 32768.0f) << channel << " " << n;
        for (int n = 24000; n < 48000; ++n) ASSERT_EQ(samples[n], 0.0f) << channel << " " << n;
    }

    auto second = opened->readAudio(1);
    ASSERT_NE(second, nullptr);
    // Second 1 starts at 1 x 48000, wholly past the 24000 samples. The plug-in is still called,
    // and the answer is a silent block and not a null pointer.
    EXPECT_EQ(seen.lastAudioStart, 48000);
    EXPECT_EQ(seen.lastAudioLength, 48000);
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < 48000; ++n) ASSERT_EQ(second->getChannelBuffer(channel)[n], 0.0f);
}

TEST_F(NativeInputPlugin, MultiTrackFilesSelectTheTrackAskedForWithinTheirCounts) {
    using Calls = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        int videoTracks, audioTracks;
        unsigned track;
        int answerOffset;
        bool opens;
        Calls calls; // type, index
    };
    // In the calls, type 0 is video and 1 is audio; index -1 asks for the count and any other
    // index selects. Both counts are asked for before anything is selected. Track 5 of 3 is
    // brought down to the last index, 2. A type with no tracks gets no selection, and a negative
    // count ends the open before one is made.
    const Case cases[] = {
        {"track 5 of 3 audio tracks, no video", 0, 3, 5, 0, true, {{0, -1}, {1, -1}, {1, 2}}},
        {"the plug-in selects another track", 0, 3, 5, 1, false, {{0, -1}, {1, -1}, {1, 2}}},
        {"track 1 of 2 video and 3 audio", 2, 3, 1, 0, true, {{0, -1}, {1, -1}, {0, 1}, {1, 1}}},
        {"no tracks at all", 0, 0, 4, 0, true, {{0, -1}, {1, -1}}},
        {"a negative count", -1, 3, 0, 0, false, {{0, -1}, {1, -1}}},
    };
    int copy = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A library of its own per case, so the calls it saw start from none.
        auto plugin = load("multi_track", "multi" + std::to_string(copy++));
        auto& seen = control(*plugin);
        seen.media.videoTracks = c.videoTracks;
        seen.media.audioTracks = c.audioTracks;
        seen.media.trackAnswerOffset = c.answerOffset;
        auto opened = plugin->openFile(file("a.tpic"), c.track);
        EXPECT_EQ(opened != nullptr, c.opens);
        Calls calls;
        for (int i = 0; i < seen.setTrackCount; ++i)
            calls.emplace_back(seen.setTrackCalls[i][0], seen.setTrackCalls[i][1]);
        // Compares the whole sequence, so an additional call, a missing one or a different order
        // fails as well as a wrong index.
        EXPECT_EQ(calls, c.calls);
        if (!opened) {
            EXPECT_EQ(seen.closes.load(), 1); // the handle is closed at once
            continue;
        }
        EXPECT_TRUE(opened->flag & InputFile::multiTrack);
        EXPECT_EQ(opened->videoTrackNum, c.videoTracks);
        EXPECT_EQ(opened->audioTrackNum, c.audioTracks);
    }
    // This line comes from the first case, with 0 video and 3 audio tracks. The log is not cleared
    // between the cases, so it can still be found here.
    EXPECT_TRUE(log.contains("[Multi-track test plugin] INPUT_INFO.flag=3 video=0 audio=3 multitrack=1 time2frame=0"));
}

TEST_F(NativeInputPlugin, DescriptionsTheProgramCannotUseFailTheOpenQuietly) {
    struct Case {
        const char* name;
        std::function<void(TestPlugin::Media&)> change;
        bool opens;
    };
    // The limits are tested from both sides. A width of 16384 passes and 16385 does not. For audio
    // the bytes of one second count: 2^28 samples x 2 channels x 4 bytes is exactly 2^31 and
    // passes, while 48000 x 65535 channels is over 3 billion even at one byte per sample.
    const Case cases[] = {
        {"as it is", [](auto&) {}, true},
        {"width 0", [](auto& m) { m.width = 0; }, false},
        {"width 16385", [](auto& m) { m.width = 16385; }, false},
        {"16384 x 1", [](auto& m) { m.width = 16384, m.height = 1; }, true},
        {"height -4", [](auto& m) { m.height = -4; }, false},
        {"height 16385", [](auto& m) { m.height = 16385; }, false},
        {"rate 0", [](auto& m) { m.rate = 0; }, false},
        {"scale -1", [](auto& m) { m.scale = -1; }, false},
        {"frames -1", [](auto& m) { m.frameNum = -1; }, false},
        {"no frames", [](auto& m) { m.frameNum = 0; }, true},
        {"samples -1", [](auto& m) { m.sampleNum = -1; }, false},
        {"audio rate 0", [](auto& m) { m.sampleRate = 0; }, false},
        {"audio rate above 2^31", [](auto& m) { m.sampleRate = 0x80000000u; }, false},
        {"no channels", [](auto& m) { m.channels = 0; }, false},
        {"no bits", [](auto& m) { m.bits = 0; }, false},
        {"12 bits", [](auto& m) { m.bits = 12; }, false},
        {"a second above 2^31 bytes", [](auto& m) { m.channels = 65535; }, false},
        {"a second of exactly 2^31 bytes", [](auto& m) { m.audioTag = 3, m.bits = 32, m.sampleRate = 1u << 28; }, true},
        {"ADPCM", [](auto& m) { m.audioTag = 2; }, false},
        {"neither video nor audio", [](auto& m) { m.infoFlag = 0; }, true},
        {"video only: the audio record is not looked at", [](auto& m) { m.infoFlag = 1, m.channels = 0; }, true},
        {"info refused", [](auto& m) { m.infoAnswer = false; }, false},
    };
    auto plugin = load("picture_tone");
    auto& seen = control(*plugin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.media = {};
        c.change(seen.media);
        log.clear();
        // The library is shared by all cases and its counter keeps running, so each case looks at
        // the difference.
        const int closes = seen.closes;
        // The returned pointer is a temporary that dies at the end of this statement. A file that
        // did open is therefore already closed when the counter is read below.
        EXPECT_EQ(plugin->openFile(file("a.tpic"), 0) != nullptr, c.opens);
        EXPECT_TRUE(log.find("ERROR").empty());
        EXPECT_EQ(seen.closes - closes, 1); // opened or not, the handle is closed once the file goes
    }
    EXPECT_EQ(plugin->openFile(file("missing.tpic"), 0), nullptr);
    // Refusing a description is not a fault: after all these failed opens the plug-in can still be
    // used.
    EXPECT_FALSE(plugin->disabled());
}

TEST_F(NativeInputPlugin, TimesBecomeFramesThroughThePluginWhenItSaysSo) {
    auto plugin = load("picture_tone");
    auto& media = control(*plugin).media;
    media.infoFlag = 3 | INPUT_INFO_FLAG_TIME_TO_FRAME;
    auto exact = plugin->openFile(file("a.tpic"), 0);
    ASSERT_NE(exact, nullptr);
    EXPECT_TRUE(exact->flag & InputFile::exactTime);
    EXPECT_EQ(exact->timeToFrame(1.5), 1500); // the plug-in's own answer, unclamped
    media.infoFlag = 3;
    auto computed = plugin->openFile(file("b.tpic"), 0);
    // A tenth of a second is frame 3 at the file's rate, so 1.5 seconds lies far beyond the ten
    // frames, and the answer is held at number 9.
    EXPECT_EQ(computed->timeToFrame(0.1), 3);
    EXPECT_EQ(computed->timeToFrame(1.5), 9); // clamped to the last frame

    // A plug-in that says it converts times but has no conversion: the rate decides.
    auto without = load("no_time_to_frame");
    control(*without).media.infoFlag = 3 | INPUT_INFO_FLAG_TIME_TO_FRAME;
    auto fallback = without->openFile(file("c.tpic"), 0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->timeToFrame(0.1), 3);
}

TEST_F(NativeInputPlugin, AFaultInOpenIsReportedAndDisablesThePluginWhileTheOthersGoOn) {
    // Two copies of the same library under different names, each with its own state. The one that
    // will fault has to be registered first, so that it is asked before the working one.
    const std::string broken = install("picture_tone", "a.lmi2");
    const std::string other = install("picture_tone", "b.lmi2");
    auto& input = build();
    ASSERT_EQ(input.plugins().size(), 2u);
    auto& faulting = TestSupport::testPluginControl(broken);
    auto& working = TestSupport::testPluginControl(other);
    faulting.media.fault = Fault::nullInOpen;

    // Called through openFile(), the fault reaches the caller as an exception. getInputFile()
    // further down keeps it from the caller.
    const std::string text = exceptionText([&] { input.openFile(file("x.tpic"), video); });
    EXPECT_TRUE(std::regex_match(
        text, faultText("table.func_open", 11, broken, "Plugin::ExternalInputPlugin::ExternalInputFile::open")))
        << text;
    const auto errors = log.find("ERROR");
    // A fault leaves two lines in the log: the first names the call, the place and the code, the
    // second says that the plug-in is now disabled.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].text.starts_with("table.func_open() structured exception in "
                                           "Plugin::ExternalInputPlugin::ExternalInputFile::open() [Code: 0x0000000B"))
        << errors[0].text;
    EXPECT_EQ(errors[1].text, "input plugin [Test picture and tone] is disabled after a fault (" + broken + ")");

    // Through the service the fault is an empty answer; afterwards the disabled plug-in is passed
    // over and the next one opens the file.
    log.clear();
    auto opened = input.getInputFile(file("z.tpic"), video);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->plugin, input.plugins()[1].get());
    // Still 1, from the open that faulted: the second request never reached the disabled library.
    EXPECT_EQ(faulting.opens.load(), 1);
    EXPECT_TRUE(log.find("ERROR").empty());

    // No mutex stayed held: the other plug-in reads on another thread, and the broken one's calls
    // can still be locked there.
    auto& disabled = static_cast<ExternalInputPlugin&>(*input.plugins()[0]);
    EXPECT_TRUE(disabled.disabled());
    // This has to be another thread. A lock the main thread had failed to release would block it
    // here, while the main thread might get past a lock it already held.
    auto reading = std::async(std::launch::async, [&] {
        auto lock = disabled.lockCalls();
        return opened->readVideo(0) != nullptr && opened->readAudio(0) != nullptr;
    });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(reading.get());
    EXPECT_GE(working.opens.load(), 1);
}

TEST_F(NativeInputPlugin, FaultsInReadsCloseAndInfoAreReportedWithTheirCallAndCode) {
    // One fault and how it is set off. With inOpen it strikes during openFile(); otherwise the
    // file is opened while the plug-in still works, and the fault strikes in a later read.
    struct Case {
        const char* name;
        Fault fault;
        const char* call;
        int code;
        bool inOpen;
    };
    // The codes are Linux signal numbers: 8 is SIGFPE, raised by the integer division, and 11 is
    // SIGSEGV. A C++ exception has no signal, and its code is 0.
    const Case cases[] = {
        {"C++ exception in open", Fault::throwInOpen, "table.func_open", 0, true},
        {"division by zero in info", Fault::divideInInfo, "table.func_info_get", 8, true},
        {"null read in a frame", Fault::nullInReadVideo, "table.func_read_video", 11, false},
    };
    int copy = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plugin = load("picture_tone", "fault" + std::to_string(copy++));
        auto& seen = control(*plugin);
        std::shared_ptr<InputFile> opened;
        if (!c.inOpen) opened = plugin->openFile(file("a.tpic"), 0);
        // Set after the open above, or the case with a fault in a read could be disturbed before
        // it has a file to read from.
        seen.media.fault = c.fault;
        log.clear();
        const std::string text = exceptionText([&] {
            if (c.inOpen)
                plugin->openFile(file("a.tpic"), 0);
            else
                opened->readVideo(0);
        });
        EXPECT_TRUE(text.starts_with(std::string(c.call) + "() structured exception\n\n[Note]\n")) << text;
        char code[32];
        std::snprintf(code, sizeof code, "Code: 0x%08X\n", c.code);
        EXPECT_NE(text.find(code), std::string::npos) << text;
        EXPECT_TRUE(plugin->disabled());
        EXPECT_EQ(log.find("ERROR").size(), 2u);
        // Disabled: opens and reads answer empty, the staging buffers are free, close is not called.
        EXPECT_EQ(plugin->openFile(file("b.tpic"), 0), nullptr);
        if (opened) {
            EXPECT_EQ(opened->readVideo(1), nullptr);
            EXPECT_EQ(opened->readAudio(0), nullptr);
            auto free = std::async(std::launch::async, [&] {
                const bool bitmap = bitmapStaging->mutex.try_lock();
                if (bitmap) bitmapStaging->mutex.unlock();
                return bitmap;
            });
            EXPECT_TRUE(free.get());
            opened.reset();
        }
        // Holds for a fault in the info call too, where the library had already handed out a
        // handle: once disabled, the plug-in gets no further call, not even to close.
        EXPECT_EQ(seen.closes.load(), 0);
    }
}

TEST_F(NativeInputPlugin, AFaultInCloseIsLoggedAndTheProgramGoesOn) {
    auto plugin = load("picture_tone");
    auto& seen = control(*plugin);
    auto opened = plugin->openFile(file("a.tpic"), 0);
    ASSERT_NE(opened, nullptr);
    seen.media.fault = Fault::nullInClose;
    // Dropping the last reference runs the destructor, which calls close. An exception must not
    // leave a destructor, so this fault shows up in the log and in disabled(), and the test simply
    // goes on.
    opened.reset();
    const auto errors = log.find("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].text.starts_with("table.func_close() structured exception in "
                                           "Plugin::ExternalInputPlugin::ExternalInputFile::~ExternalInputFile() "
                                           "[Code: 0x0000000B"))
        << errors[0].text;
    EXPECT_TRUE(plugin->disabled());
    EXPECT_EQ(plugin->openFile(file("b.tpic"), 0), nullptr);
    EXPECT_EQ(seen.opens.load(), 1);
}

// Four threads read frames and audio from two files of one plug-in. Two files are used because the
// calls are serialised for the plug-in as a whole and not file by file.
TEST_F(NativeInputPlugin, WithoutConcurrentCallsNoTwoCallsOfAPluginOverlap) {
    auto plugin = load("picture_tone");
    auto& seen = control(*plugin);
    auto first = plugin->openFile(file("a.tpic"), 0);
    auto second = plugin->openFile(file("b.tpic"), 0);
    ASSERT_TRUE(first && second);
    // One count for each thread, 2 files x 2 kinds. All of them wait until the last has arrived,
    // so the reads begin together and have a real chance to overlap.
    std::latch start(4);
    std::vector<std::thread> readers;
    for (auto* opened : {first.get(), second.get()})
        for (int kind : {video, audio})
            readers.emplace_back([&start, opened, kind] {
                start.arrive_and_wait();
                for (int n = 0; n < 100; ++n) {
                    // The remainders keep the requests within the ten frames and within seconds 0
                    // and 1, so every read has to give a result.
                    bool read =
                        kind == video ? opened->readVideo(n % 10) != nullptr : opened->readAudio(n % 2) != nullptr;
                    ASSERT_TRUE(read);
                }
            });
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(seen.mostInside.load(), 1);
}

// Two reads that wait for each other inside the plug-in, up to a limit.
struct Meeting {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    bool met = false;
};
// Lives outside the test because meet() is a plain function and can capture nothing.
Meeting meeting;

// Runs inside the plug-in during a read. The first caller counts itself and waits, which releases
// the mutex; the second raises the count to 2, wakes the first and finds its own condition already
// true. The limit of 20 seconds keeps a caller that stays alone from waiting for ever.
void meet(int) {
    std::unique_lock lock(meeting.mutex);
    ++meeting.count;
    meeting.arrived.notify_all();
    if (meeting.arrived.wait_for(lock, std::chrono::seconds(20), [] { return meeting.count >= 2; })) meeting.met = true;
}

TEST_F(NativeInputPlugin, WithConcurrentCallsAFrameAndAnAudioReadRunAtOnce) {
    auto plugin = load("concurrent");
    auto& seen = control(*plugin);
    auto first = plugin->openFile(file("a.tpic"), 0);
    auto second = plugin->openFile(file("b.tpic"), 0);
    ASSERT_TRUE(first && second);
    // Set once both files are open and before the threads start, and taken away after both have
    // been joined, so no read is running while the hook changes.
    seen.duringRead = meet;
    std::thread frames([&] { EXPECT_NE(first->readVideo(0), nullptr); });
    std::thread sound([&] { EXPECT_NE(second->readAudio(0), nullptr); });
    frames.join();
    sound.join();
    seen.duringRead = nullptr;
    EXPECT_TRUE(meeting.met);
    // Both calls were inside the library at the same moment, where the plug-in without concurrent
    // calls never gets above 1.
    EXPECT_EQ(seen.mostInside.load(), 2);
}

} // namespace
