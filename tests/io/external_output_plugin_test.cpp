// Native output plug-ins through the real test libraries (tests/io/plugins): registration, the
// OUTPUT_INFO they see, the frames and samples their callbacks deliver, abort and progress, their
// setting row, and faults inside them. The test writer does what a side file beside its output
// file says and writes down what it fetched.
#include "io/external_output_plugin.h"
#include "io/shared_output_buffers.h"
#include "tests/foundation/data_folder.h"
#include "tests/io/output_fakes.h"
#include "tests/io/test_plugins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

using Media::DxgiFormat;
using Plugin::ExternalOutputFile;
using Plugin::ExternalOutputPlugin;
using Plugin::OutputService;

constexpr const char* information = "test output plugin 1.0";

// Splits with getline, so a final newline adds no empty last line and empty text gives an empty
// vector. Tests rely on both: one "info" line compares equal to a one-element list, and a writer
// that never ran leaves written().empty() true.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Two lowercase digits a byte, so the text is twice as long as the data; pair has a third char for
// the terminator snprintf writes.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char pair[3];
    for (auto byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

// Each test installs libraries, calls buildNative(), then drives jobs with run(). The plan file
// beside the output tells the test writer what to fetch, and written() reads back what it noted,
// so checks compare text that crossed the plug-in interface both ways.
class NativeOutputPlugin : public TestSupport::OutputServiceFixture {
protected:
    void SetUp() override {
        OutputServiceFixture::SetUp();
        outputPath = data.file("out.tout");
    }

    // Call this before buildNative(), as the tests do, and give names in alphabetical order:
    // "a_plan.lmo2" is expected at index 0 and "b_plain.lmo2" at index 1. The returned path is the
    // text the plug-in later reports as its libraryPath().
    std::string install(const std::string& built, const std::string& name) {
        return TestSupport::installTestPlugin(data.path() / "Plugin", built, name, ".lmo2");
    }
    // The service with the program's native plug-in phase only, its scene 4 x 2 (the fake's frames).
    OutputService& buildNative() {
        // Only the native plug-in phase is copied from the built-in ones; the others stay as a
        // default Phases leaves them, so index 0 is the first library of the test's own folder.
        OutputService::Phases phases;
        phases.nativePlugin = OutputService::builtinPhases().nativePlugin;
        auto& output = buildWith(phases);
        source->scene.width = 4;
        source->scene.height = 2;
        // Stands in for the user accepting the dialog. It notes the filter and setting saver for
        // later checks and reads outputPath when called, so a test may change the path after
        // building the service.
        output.seams.saveFileDialog = [this](std::string& path, const System::FileFilter& filter,
                                             Plugin::OutputPlugin* settingSaver) {
            dialogFilter = filter;
            dialogSettingSaver = settingSaver;
            path = outputPath;
            return true;
        };
        return output;
    }
    ExternalOutputPlugin& plugin(std::size_t index) {
        // Both steps throw on a mismatch: at() for an index past the end, the reference cast for a
        // plug-in of another type. A wrong registration therefore fails the test instead of
        // reading a bad object.
        return dynamic_cast<ExternalOutputPlugin&>(*service->plugins().at(index));
    }
    // A job of the first plug-in running the plan to its end; answers the lines it wrote.
    std::shared_ptr<ExternalOutputFile> run(const std::string& plan, std::size_t index = 0) {
        // The plan has to be on disk before the job starts, since the writer acts on it during the
        // job. The finished job is returned so its fields can still be read; the lines come from
        // written(). EXPECT_TRUE is used because ASSERT macros cannot stand in a function that
        // returns a value.
        data.write("out.tout.plan", plan);
        auto job = std::make_shared<ExternalOutputFile>(*service, outputPath, plugin(index));
        EXPECT_TRUE(service->startJob(job));
        finishJob();
        return job;
    }
    std::vector<std::string> written() const { return linesOf(data.read("out.tout")); }
    bool ended(const std::string& how) const { return log.contains("Plugin::OutputService::outputFileEnd: " + how); }

    // The bitmap rows of a fake frame in the layout the plug-in asks for.
    static std::string expectedFrame(int frame, DxgiFormat format) {
        // Marks the first pixel as the fake source does: frame number in two bytes, low first,
        // then the format number, then 1. Media's own bitmap conversion produces the expected
        // bytes, so this checks which frame and format arrived; the layout itself is checked by a
        // literal in the frame test.
        auto image = Media::ImageBuffer::create(format, 4, 2);
        auto* pixel = image->row(0);
        pixel[0] = std::uint8_t(frame);
        pixel[1] = std::uint8_t(frame >> 8);
        pixel[2] = std::uint8_t(Media::toNumber(format));
        pixel[3] = 1;
        Media::BitmapInfoHeader header;
        Media::ImageBuffer::getBitmapInfoHeader(header, format, 4, 2);
        std::vector<std::uint8_t> rows(header.sizeImage);
        image->copyToBitmap(header, rows.data());
        return hex(rows);
    }

    TestSupport::DataFolder data;
    System::ServiceReference<Plugin::SharedOutputBitmapBuffer> bitmapStaging;
    System::ServiceReference<Plugin::SharedRawAudioBuffer> audioStaging;
    std::string outputPath;
    System::FileFilter dialogFilter;
    // Overwritten at every dialog, with null for a plug-in without settings, so a null after an
    // earlier non-null value shows that a new dialog was opened.
    Plugin::OutputPlugin* dialogSettingSaver = nullptr;
};

// Two good libraries surround one that faults while handing over its table, and a text file comes
// last. The good ones must end up at neighbouring indices, so a failed library leaves no gap.
TEST_F(NativeOutputPlugin, TheLibrariesOfThePluginFolderAreRegisteredAndABrokenOneReportedOnce) {
    const std::string first = install("plan_writer", "a_plan.lmo2");
    install("output_table_fault", "b_table_fault.lmo2");
    install("plain_writer", "c_plain.lmo2");
    TestSupport::writeFile(data.path() / "Plugin" / "d_not_elf.lmo2", "not a library\n");
    buildNative();

    // An ASSERT, because the lines below index both plug-ins.
    ASSERT_EQ(service->plugins().size(), 2u);
    EXPECT_EQ(plugin(0).name, "Test plan writer");
    EXPECT_EQ(plugin(0).information, information);
    EXPECT_EQ(plugin(0).flag, 7u);
    EXPECT_EQ(plugin(0).libraryPath(), first);
    EXPECT_EQ(plugin(1).name, "Test plain writer");
    EXPECT_EQ(plugin(1).flag, 3u) << "no func_config: no setting row";
    EXPECT_TRUE(log.contains("Plugin::ExternalOutputPlugin::ExternalOutputPlugin: LoadLibrary: " + first));
    EXPECT_TRUE(log.contains("register output plugin [Test plan writer]"));

    ASSERT_EQ(boxes(), 2);
    const std::string head = "failed to register output plugin. [Plugin::ExternalOutputPlugin]\n\n";
    // rfind(text, 0) looks at position 0 only, so a result of 0 means "starts with". The rest of
    // the message varies with the run and is shown only on failure.
    EXPECT_EQ(box->requests[0].text.rfind(head + "(OUTPUT_PLUGIN_TABLE * (*)())proc() structured exception", 0), 0u)
        << box->requests[0].text;
    EXPECT_EQ(box->requests[1].text.rfind(head + "LoadLibrary() failed.", 0), 0u) << box->requests[1].text;
}

TEST_F(NativeOutputPlugin, TheSaveDialogHasThePluginsFilterAndItsSettingRow) {
    install("plan_writer", "a_plan.lmo2");
    install("plain_writer", "b_plain.lmo2");
    buildNative();
    data.write("out.tout.plan", "info\n");

    // Goes through the save dialog, unlike run(), which builds the job itself and never fills
    // dialogFilter or dialogSettingSaver.
    service->outputFile(0);
    finishJob();
    ASSERT_EQ(dialogFilter.size(), 1u);
    EXPECT_EQ(dialogFilter[0].description, "Test output (*.tout)");
    EXPECT_EQ(dialogFilter[0].patterns, "*.tout");
    EXPECT_EQ(dialogSettingSaver, &plugin(0));
    EXPECT_EQ(plugin(0).getSettingText(), "test setting");
    EXPECT_TRUE(ended("export file complete"));
    EXPECT_EQ(journal.notices.size(), 1u) << "the job has the notify flag";

    service->outputFile(1);
    finishJob();
    // The first dialog left &plugin(0) here, so null can only come from the second one.
    EXPECT_EQ(dialogSettingSaver, nullptr);
    EXPECT_EQ(plugin(1).getSettingText(), "");
}

TEST_F(NativeOutputPlugin, TheSettingDialogIsOwnedByTheSaveDialogAndGivenItsLibrary) {
    const std::string path = install("plan_writer", "a.lmo2");
    buildNative();
    int dialogWindow = 0; // stands in for the save dialog's window
    plugin(0).settingOwner = &dialogWindow;
    plugin(0).showSetting();
    void* owner = nullptr;
    void* module = nullptr;
    // The library counts its config calls and keeps the arguments of the call; this exported
    // function hands them back through the two pointers. The cast must match its signature
    // exactly, as the symbol lookup carries no type.
    auto calls = reinterpret_cast<int (*)(void**, void**)>(
        TestSupport::testPluginSymbol(path, "test_output_plugin_config_calls"));
    EXPECT_EQ(calls(&owner, &module), 1);
    EXPECT_EQ(owner, &dialogWindow);
    // RTLD_NOLOAD returns the handle only if the library is already loaded, so it must be the one
    // the plug-in holds. It still adds a reference, which the dlclose below gives back.
    void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(module, loaded) << "the library's own handle";
    dlclose(loaded);
    EXPECT_EQ(boxes(), 0);
}

TEST_F(NativeOutputPlugin, ThePluginSeesTheSceneAndTheJob) {
    install("plan_writer", "a.lmo2");
    buildNative();
    run("info\n");
    // After the leading 3: 4 x 2 pixels, rate 30 over scale 1, 30 frames, 48000 Hz, 2 channels,
    // 48000 samples. Thirty frames at 30 a second last one second, hence as many samples as the
    // rate.
    EXPECT_EQ(written(), (std::vector<std::string>{"info 3 4 2 30 1 30 48000 2 48000"}));

    // 13 hours of audio do not fit the interface's 32 bits: the count is clamped, not wrapped.
    source->scene.lastFrame = 30 * 3600 * 13 - 1;
    // lastFrame is inclusive, so there are 1404000 frames, or 46800 seconds, and 46800 x 48000 =
    // 2246400000 samples. That is above 2147483647, the largest signed 32-bit value; wrapped it
    // would read -2048567296.
    run("info\n");
    EXPECT_EQ(written(), (std::vector<std::string>{"info 3 4 2 30 1 1404000 48000 2 2147483647"}));
    EXPECT_TRUE(log.contains("audio samples 2246400000 exceed the plugin interface"));
}

TEST_F(NativeOutputPlugin, FramesComeInTheLayoutOfTheirCode) {
    install("plan_writer", "a.lmo2");
    buildNative();
    struct Case {
        const char* plan;
        int frame;
        DxgiFormat format;
    };
    // Each plan names a frame and a format code. The last two ask outside the scene's 0 to 29: -5
    // gives frame 0 and 500 gives frame 29.
    const std::vector<Case> cases = {
        {"video 3 0", 3, DxgiFormat::B8G8R8X8Unorm},        {"video 4 YUY2", 4, DxgiFormat::Yuy2},
        {"video 5 PA64", 5, DxgiFormat::R16G16B16A16Unorm}, {"video 6 HF64", 6, DxgiFormat::R16G16B16A16Float},
        {"video 7 YC48", 7, DxgiFormat::R16G16B16A16Snorm}, {"video -5 0", 0, DxgiFormat::B8G8R8X8Unorm},
        {"video 500 0", 29, DxgiFormat::B8G8R8X8Unorm},
    };
    for (const auto& c : cases) {
        run(std::string(c.plan) + "\n");
        const auto lines = written();
        ASSERT_EQ(lines.size(), 1u) << c.plan;
        // Cuts the number out between "video " (6 characters) and the next space: "video -5 0"
        // gives "-5". The writer notes the frame it asked for, while the bytes are those of the
        // clamped one.
        const std::string frameText = std::string(c.plan).substr(6, std::string(c.plan).find(' ', 6) - 6);
        EXPECT_EQ(lines[0], "video " + frameText + " " + expectedFrame(c.frame, c.format)) << c.plan;
    }
    // Code 0 by hand: the fake's marked pixel is the top row's first, so it comes in the last row,
    // as B, G, R without the fourth byte.
    run("video 3 0\n");
    // A row is 4 x 3 = 12 bytes and needs no padding. The bottom row comes first as 12 zero bytes,
    // then 03 00 for frame 3 and 58, the format number 88 in hex, then the 9 bytes left of the top
    // row.
    EXPECT_EQ(written(),
              (std::vector<std::string>{"video 3 " + std::string(12 * 2, '0') + "030058" + std::string(9 * 2, '0')}));
    // Neither a code it does not know nor a frame that does not come leaves the plug-in reading
    // past the buffer: a zero frame of 8 bytes a pixel, or of the asked layout.
    run("video 0 ABCD\n");
    // 4 pixels x 8 bytes x 2 rows is 64 bytes, or 128 hex digits.
    EXPECT_EQ(written(), (std::vector<std::string>{"video 0 " + std::string(4 * 8 * 2 * 2, '0')}));
    source->failFrame(2);
    run("video 2 PA64\n");
    EXPECT_EQ(written(), (std::vector<std::string>{"video 2 " + std::string(4 * 8 * 2 * 2, '0')}));
    EXPECT_TRUE(log.contains("getVideo() failed."));
    // A frame that could not be fetched is logged and replaced by zeros; it does not fail the job.
    EXPECT_TRUE(ended("export file complete"));
}

TEST_F(NativeOutputPlugin, AudioComesAsTheScenesSamples) {
    install("plan_writer", "a.lmo2");
    buildNative();
    // Sums the fake's ramp over the requested range, so a shifted or shortened block gives another
    // total without listing every sample.
    auto sum = [](std::int64_t first, int count) {
        long long total = 0;
        for (int i = 0; i < count; ++i) total += TestSupport::rampValue(first + i);
        return std::to_string(total);
    };
    struct Case {
        const char* plan;
        std::string line;
    };
    // A plan holds start, length and format code. Codes 1 and 3 give the same sums and code 2
    // gives nothing. The scene has 48000 samples, so 300 from 47900 are cut to 100, while a
    // negative start yields none at all.
    const std::vector<Case> cases = {
        {"audio 100 1000 1", "audio 1000 " + sum(100, 1000)},
        {"audio 1500 2000 3", "audio 2000 " + sum(1500, 2000)},
        {"audio 0 100 2", "audio 0 0"},
        {"audio 47900 300 1", "audio 100 " + sum(47900, 100)},
        {"audio -10 300 1", "audio 0 0"},
    };
    for (const auto& c : cases) {
        run(std::string(c.plan) + "\n");
        EXPECT_EQ(written(), (std::vector<std::string>{c.line})) << c.plan;
    }
}

TEST_F(NativeOutputPlugin, PreloadsAreFourUnlessThePluginSetsThem) {
    install("plan_writer", "a.lmo2");
    buildNative();
    auto job = run("info\n");
    EXPECT_EQ(job->videoPreload, 4);
    EXPECT_EQ(job->audioPreload, 4);
    // Both 0 and -3 are raised to 1, the smallest preload a job keeps.
    job = run("preload 0 -3\n");
    EXPECT_EQ(job->videoPreload, 1);
    EXPECT_EQ(job->audioPreload, 1);
}

TEST_F(NativeOutputPlugin, AnAbortStopsThePluginAndProgressReachesTheFooter) {
    install("plan_writer", "a.lmo2");
    buildNative();
    // run() would wait for the end, but this test needs the job while it is still working, so it
    // starts the job by hand.
    data.write("out.tout.plan", "frames 20\n");
    auto job = std::make_shared<ExternalOutputFile>(*service, outputPath, plugin(0));
    ASSERT_TRUE(service->startJob(job));
    // The deadline keeps a job that makes no progress from hanging the test; the ASSERT after the
    // loop then reports it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (job->progress.done.load() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(job->progress.done.load(), 3);
    EXPECT_EQ(job->progress.total.load(), 30);
    ASSERT_TRUE(journal.timerCallback);
    // Fires the footer's timer by hand. The done count is still moving, so only the fixed "/30)"
    // is looked for.
    journal.timerCallback();
    ASSERT_FALSE(journal.footerDetails.empty());
    EXPECT_NE(journal.footerDetails.back().find("/30)"), std::string::npos) << journal.footerDetails.back();
    job->abortFlag = true;
    finishJob();
    const auto lines = written();
    ASSERT_EQ(lines.size(), 1u);
    // How far the writer came depends on timing, so only the start of its line is compared.
    EXPECT_EQ(lines[0].rfind("aborted ", 0), 0u) << lines[0];
    EXPECT_TRUE(ended("export file cancel"));
    EXPECT_EQ(boxes(), 0);
}

TEST_F(NativeOutputPlugin, AFaultInTheWriterFailsTheJobAndDisablesThePlugin) {
    const std::string path = install("plan_writer", "a.lmo2");
    buildNative();
    run("fault\n");
    ASSERT_EQ(boxes(), 1);
    // Address and module differ from run to run and are matched by pattern; the remaining text is
    // fixed and ends with the plug-in's own information line.
    const std::regex guardText(
        R"(table\.func_output\(\) structured exception\n\n\[Note\]\nCode: 0x0000000B\nAddress 0x[0-9A-F]{16}\nModule: .*)"
        R"(\n\n\[Place\]\nPlugin::ExternalOutputFile::save\(\)\n\n\[Plugin\]\ntest output plugin 1\.0)");
    EXPECT_TRUE(std::regex_search(box->requests[0].text, guardText)) << box->requests[0].text;
    EXPECT_TRUE(ended("export file failed"));
    EXPECT_TRUE(plugin(0).disabled());

    // The next job fails at once, without calling into the library.
    run("info\n");
    ASSERT_EQ(boxes(), 2);
    EXPECT_NE(box->requests[1].text.find("output plugin is disabled after a fault."), std::string::npos);
    // An "info" plan makes a running writer leave one line, so an empty result shows it was not
    // entered.
    EXPECT_TRUE(written().empty());
}

TEST_F(NativeOutputPlugin, CallbacksAfterTheWriterReturnedAnswerAsFailures) {
    install("plan_writer", "a.lmo2");
    buildNative();
    run("late\n");
    const auto late = data.path() / "out.tout.late";
    // The late calls happen after the job has ended, so finishJob() cannot wait for them; the test
    // polls for the file they leave.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(late) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the file is written in one go
    EXPECT_EQ(linesOf(data.read("out.tout.late")), (std::vector<std::string>{"video zero", "audio 0", "abort 1"}));
}

TEST_F(NativeOutputPlugin, AFrameFetchedAfterTheWriterReturnedIsAZeroedFrameOfThePromisedSize) {
    install("plan_writer", "a.lmo2");
    buildNative();
    // No frame was fetched during the job, so the staging buffer never grew to a frame.
    source->scene.width = 64;
    // Has to follow buildNative(), which sets the scene to 4 x 2.
    source->scene.height = 32;
    run("late\n");
    const auto late = data.path() / "out.tout.late";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(late) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // 64 x 32 in 24-bit rows: what the record promised the writer it could read.
    std::lock_guard lock(bitmapStaging->mutex);
    // 64 x 3 = 192 bytes a row, times 32 is 6144. The staging buffer is shared with the callbacks,
    // so its mutex is held while the size is read.
    EXPECT_GE(bitmapStaging->buffer.size(), 64u * 3 * 32);
    EXPECT_EQ(linesOf(data.read("out.tout.late")).at(0), "video zero");
}

TEST_F(NativeOutputPlugin, AFileNameUtf16CannotCarryIsRefused) {
    install("plan_writer", "a.lmo2");
    buildNative();
    // The byte ff occurs in no valid UTF-8 text.
    outputPath = data.file("bad\xff.tout");
    run("info\n");
    ASSERT_EQ(boxes(), 1);
    EXPECT_NE(box->requests[0].text.find("the file name is not valid UTF-8."), std::string::npos);
    EXPECT_TRUE(ended("export file failed"));
    // ef bf bd is U+FFFD, the replacement character. A lossy conversion would have written to this
    // other name.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "bad\xef\xbf\xbd.tout"));
}

TEST_F(NativeOutputPlugin, AFaultInTheSettingDialogIsShownThereAndDisablesThePlugin) {
    install("config_fault", "a.lmo2");
    buildNative();
    auto& saver = plugin(0);
    // The fault is caught inside the call: the caller gets an empty setting text and the box is
    // already up.
    EXPECT_EQ(saver.getSettingText(), "");
    ASSERT_EQ(boxes(), 1);
    EXPECT_NE(box->requests[0].text.find("table.func_get_config_text() structured exception"), std::string::npos);
    EXPECT_NE(box->requests[0].text.find("[Place]\nPlugin::ExternalOutputPlugin::getSettingText()"), std::string::npos);
    EXPECT_TRUE(saver.disabled());
    // Disabled: nothing more is called, and nothing more is shown.
    saver.showSetting();
    EXPECT_EQ(boxes(), 1);
}

TEST_F(NativeOutputPlugin, AFaultInFuncConfigIsShownThere) {
    install("config_fault", "a.lmo2");
    buildNative();
    // Needs a freshly built service, since a fault in getSettingText() would disable the plug-in
    // before func_config is reached.
    plugin(0).showSetting();
    ASSERT_EQ(boxes(), 1);
    EXPECT_NE(box->requests[0].text.find("table.func_config() structured exception"), std::string::npos);
    EXPECT_NE(box->requests[0].text.find("[Plugin]\ntest output plugin 1.0"), std::string::npos);
    EXPECT_TRUE(plugin(0).disabled());
}

} // namespace
