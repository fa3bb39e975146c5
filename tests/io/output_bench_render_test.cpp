// bench_render as it is run to compare file output speed: the editor's services without a window
// render a small project through one output job, and the last line of standard output says how it
// went.
#include "tests/command_run.h"
#include "tests/foundation/data_folder.h"
#include "tests/io/index_frames.h"
#include "tests/io/media_fixtures.h"
#include "tests/io/media_probe.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The two streams are kept apart because the tests look for the result line on standard output and
// for failures and log lines on standard error. The code starts at -1, so a value that was never
// filled in cannot pass for exit code 0.
struct BenchRun {
    int code = -1;
    std::string out;
    std::string err;
};

// The link /proc/self/exe names the running test program itself, so bench_render is looked for in
// the same folder whatever the working directory is. This needs Linux's /proc.
fs::path benchPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "bench_render"; }

// Three squares of 90 pixels on ten frames of a 320 x 180 scene, each layer further right and
// lower: red in the top-left corner, then green, then blue; the bottom-right corner stays empty.
std::string smallProject() {
    std::string text = "[project]\r\nfile=\r\n[scene.0]\r\nscene=0\r\nvideo.width=320\r\nvideo.height=180\r\n"
                       "video.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\n";
    const char* colours[] = {"ff0000", "00ff00", "0000ff"};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        // The frame range includes both ends, so 0,9 gives ten frames. X and Y count from the
        // middle of the scene to the middle of the square: for i = 0, the left edge is 160 - 115 -
        // 45 = 0 and the top edge 90 - 45 - 45 = 0. For i = 2, X = 45 and Y = -5, so the square
        // ends at 250 across and 130 down, which leaves the bottom-right corner empty.
        text += "[" + n + "]\r\nlayer=" + n + "\r\nframe=0,9\r\n[" + n +
                ".0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=90\r\n色=" + colours[i] + "\r\n[" + n +
                ".1]\r\neffect.name=標準描画\r\nX=" + std::to_string(-115 + 80 * i) +
                "\r\nY=" + std::to_string(-45 + 20 * i) + "\r\n";
    }
    return text;
}

// One object per filter over four frames: a green figure, the filter with the items given, the
// standard output.
std::string filterProject(const std::vector<std::pair<std::string, std::string>>& filters) {
    std::string text = "[project]\r\nfile=\r\n[scene.0]\r\nscene=0\r\nvideo.width=320\r\nvideo.height=180\r\n"
                       "video.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\n";
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string n = std::to_string(i);
        // Every filter gets a layer of its own, so all the objects share frames 0 to 3. The next
        // section header follows the filter's items directly, so the items must be empty or end
        // with a line break.
        text += "[" + n + "]\r\nlayer=" + n + "\r\nframe=0,3\r\n[" + n + ".0]\r\neffect.name=図形\r\n色=20c040\r\n[" +
                n + ".1]\r\neffect.name=" + filters[i].first + "\r\n" + filters[i].second + "[" + n +
                ".2]\r\neffect.name=標準描画\r\n";
    }
    return text;
}

class BenchRender : public ::testing::Test {
protected:
    // A skip here also keeps the test's body from running, so a build without bench_render does
    // not count as a failure.
    void SetUp() override {
        if (!fs::exists(benchPath())) GTEST_SKIP() << "bench_render is not built";
        project = data.file("small.lmp2");
        data.write("small.lmp2", smallProject());
        // An object of an effect nobody knows is dropped as the project loads.
        std::string unknown = smallProject();
        const std::string figure = "effect.name=図形";
        // Only the first match is replaced, so object 0 gets the unknown effect while the other
        // two stay valid. The load then succeeds only in part, unlike that of a missing file.
        unknown.replace(unknown.find(figure), figure.size(), "effect.name=no such effect");
        data.write("unknown.lmp2", unknown);
    }

    // Runs bench_render to its end and gathers its exit code and both streams. Standard error goes
    // through a file in the data folder, which each run overwrites, so the text returned belongs
    // to this run alone.
    BenchRun run(const std::string& arguments) const {
        const std::string errFile = data.file("stderr.txt");
        const std::string command = benchPath().string() + " " + arguments + " 2> " + errFile;
        const TestSupport::CommandRun ran = TestSupport::runCommand(command);
        return {ran.status, ran.out, TestSupport::readFile(errFile)};
    }

    // Line breaks at the end are dropped first, or the text after the last one would be empty:
    // "a\nb\n" gives "b". Text of a single line comes back whole, and empty text stays empty.
    static std::string lastLine(const std::string& text) {
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
        const auto newline = trimmed.rfind('\n');
        return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
    }

    // Holds the projects, the outputs and lumora2.ini, through which a test can set up the logger
    // of the process it starts.
    TestSupport::DataFolder data;
    std::string project;
};

TEST_F(BenchRender, ASmallProjectIsRenderedAndMeasured) {
    struct Case {
        std::string arguments;
        int frames;
    };
    const Case cases[] = {
        {"--project " + project, 10},
        {"--project " + project + " --scene 0 --frames 4 --threads 2", 4},
        {"--project " + project + " --frames 50", 10}, // the job keeps to the scene
    };
    // The whole line has to match, with exactly three decimals in both figures. The times differ
    // from run to run, so only their form is checked; the frame count is captured for comparison.
    const std::regex line(R"(frames=(\d+) seconds=\d+\.\d{3} fps=\d+\.\d{3})");
    for (const auto& c : cases) {
        const BenchRun result = run(c.arguments);
        EXPECT_EQ(result.code, 0) << c.arguments << "\n" << result.err;
        std::smatch match;
        // The match keeps iterators into this string, so it has to be a named variable that
        // outlives the reading of match[1].
        const std::string last = lastLine(result.out);
        ASSERT_TRUE(std::regex_match(last, match, line)) << c.arguments << ": " << last;
        EXPECT_EQ(std::stoi(match[1]), c.frames) << c.arguments;
    }
    // The measurement leaves nothing of its own in the main ini.
    EXPECT_EQ(data.read("lumora2.ini").find("bench"), std::string::npos);
}

TEST_F(BenchRender, WithAnOutputPathTheAviWriterWritesTheFrames) {
    const std::string out = data.file("out.avi");
    const BenchRun result = run("--project " + project + " --frames 10 --out " + out);
    EXPECT_EQ(result.code, 0) << result.err;
    // A search backwards from position 0 can only succeed at the very start, so this checks the
    // prefix and leaves the timings open.
    EXPECT_EQ(lastLine(result.out).rfind("frames=10 seconds=", 0), 0u) << result.out;
    const auto streams = TestSupport::probeStreams(out);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("nb_read_frames"), "10");
    EXPECT_EQ(streams[0].at("width"), "320");
    EXPECT_EQ(streams[0].at("height"), "180");
    EXPECT_EQ(streams[1].at("sample_rate"), "48000");
    // The first layer's square: red, over a black background, with the others beside it.
    const std::string video = TestSupport::decodeVideo(out, "rgb24");
    // Three bytes a pixel with no padding make 1,728,000 bytes. The check must stop the test on
    // failure, as the lines below index into the data.
    ASSERT_EQ(video.size(), 10u * 320 * 180 * 3);
    // Row 10, column 10 of the first frame: (3200 + 10) * 3 = 9630, the red byte, with blue two
    // further on. The casts below matter because a plain char may be signed and would give -1 for
    // 255.
    const std::size_t pixel = (std::size_t(10) * 320 + 10) * 3;
    EXPECT_EQ(std::uint8_t(video[pixel]), 255);
    EXPECT_EQ(std::uint8_t(video[pixel + 2]), 0);
    EXPECT_EQ(std::uint8_t(video[(std::size_t(170) * 320 + 310) * 3]), 0);
    // Ten frames' worth of 16-bit stereo sound (48000 / 30 samples each).
    EXPECT_EQ(TestSupport::decodeAudio(out, "s16le").size(), 10u * 1600 * 2 * 2);
}

TEST_F(BenchRender, FailuresAreToldOnStandardErrorWithTheirExitCodes) {
    struct Case {
        std::string arguments;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"--project " + data.file("missing.lmp2"), 1, "the project could not be loaded"},
        {"--project " + data.file("unknown.lmp2"), 1, "the project loaded with errors"},
        {"--project " + project + " --scene 2", 1, "the project has no scene 2"},
        {"--project " + project + " --frames 0", 1, "usage: bench_render"},
        {"--scene 1", 1, "--project is missing"},
    };
    for (const auto& c : cases) {
        const BenchRun result = run(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.arguments << "\n" << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.arguments << "\n" << result.err;
        // A failed run must not print a result line, or a reader of standard output could take it
        // for a measurement.
        EXPECT_EQ(result.out.find("frames="), std::string::npos) << c.arguments;
    }
}

// The pictures are not compared: a filter passes when the run ends with code 0, logs no error and
// renders all four frames.
TEST_F(BenchRender, TheColourKeyBlurAndClippingFiltersRenderWithoutAnError) {
    data.write("filters.lmp2", filterProject({
                                   {"色調補正", "明るさ=150.00\r\n色相=30.00\r\n"},
                                   {"グラデーション", "形状=円形\r\n"},
                                   {"単色化", ""},
                                   {"特定色域変換", "変換前の色=20c040\r\n"},
                                   {"クロマキー", "基準色=20c040\r\n"},
                                   {"ルミナンスキー", ""},
                                   {"カラーキー", "基準色=20c040\r\n境界補正=3\r\n"},
                                   {"エッジ抽出", ""},
                                   {"ぼかし", ""},
                                   {"レンズブラー", ""},
                                   {"放射ブラー", ""},
                                   {"方向ブラー", ""},
                                   {"境界ぼかし", ""},
                                   {"クリッピング", "左=10\r\n"},
                                   {"斜めクリッピング", ""},
                                   {"扇クリッピング", ""},
                                   {"マスク", ""},
                               }));
    const BenchRun result = run("--project " + data.file("filters.lmp2"));
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << result.err;
    EXPECT_EQ(lastLine(result.out).rfind("frames=4 seconds=", 0), 0u) << result.out;
}

// A raw H.264 stream saved under a movie's name, with no time stamps and no length: each rendered
// frame shows its own picture, and the log tells of the stream once, with no error.
TEST_F(BenchRender, EachFrameOfARawH264StreamShowsItsOwnPicture) {
    // The last -f h264 overrides the container that the .mp4 name would suggest. With B-frames
    // allowed, frames can be stored in another order than they are shown, so the reader has to
    // restore the order without time stamps.
    const auto movie =
        TestSupport::makeMedia("bench_raw_h264.mp4", {"-f", "lavfi", "-i", TestSupport::indexPattern, "-c:v", "libx264",
                                                      "-bf", "2", "-g", "12", "-pix_fmt", "yuv420p", "-f", "h264"});
    data.write("raw.lmp2", "[project]\r\nfile=\r\n[scene.0]\r\nscene=0\r\nvideo.width=64\r\nvideo.height=48\r\n"
                           "video.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\n[0]\r\nlayer=0\r\nframe=0,39\r\n"
                           "[0.0]\r\neffect.name=動画ファイル\r\nファイル=" +
                               movie.string() + "\r\n[0.1]\r\neffect.name=標準描画\r\n");
    // Every log line goes to standard error.
    data.write("lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    const std::string out = data.file("raw.avi");
    const BenchRun result = run("--project " + data.file("raw.lmp2") + " --out " + out);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err.find("[ERROR]"), std::string::npos) << result.err;
    // Counts the reader's warnings by searching on from one past each hit; exactly one is expected
    // for the forty frames.
    std::size_t warnings = 0;
    for (auto at = result.err.find("[WARN] [Media::MediaSourceReader]"); at != std::string::npos;
         at = result.err.find("[WARN] [Media::MediaSourceReader]", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << result.err;
    const std::string video = TestSupport::decodeVideo(out, "rgb24");
    constexpr std::size_t frameBytes = 64 * 48 * 3;
    ASSERT_EQ(video.size(), 40 * frameBytes);
    for (std::size_t frame = 0; frame < 40; ++frame) {
        // The red byte of the pixel at row 24, column 32. A frame takes 9216 bytes and the pixel
        // lies 4704 into it, so frame 2 is read at 18432 + 4704 = 23136.
        const std::size_t centre = frame * frameBytes + (24 * 64 + 32) * 3;
        // Red and green together identify the source picture, so a repeated, skipped or swapped
        // frame shows up as a wrong index.
        EXPECT_EQ(TestSupport::frameOfColour(std::uint8_t(video[centre]), std::uint8_t(video[centre + 1])),
                  static_cast<int>(frame));
    }
}

} // namespace
