// A filter script in the user's script folder, as the program starts with it: registered under its
// name with the items of its header, saved in a project by name in header order, and rendered by
// bench_render, where the script reads its own track.
#include "effect/effect_base.h"
#include "effect/effect_service.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_probe.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Follows script files from the data folder through registration, saving and rendering. A script
// has to be in the folder before a program starts, and the effect it registers takes the file's
// name without its extension. The render tests use two data folders, the in-process program's own
// and the one given to bench_render, and write the script into both: the first program needs it to
// build and save the project, the second to render it. Results are read from the project text, the
// decoded frame or the log.
constexpr const char* script = "--track0:Size,0,100,50\r\n--check0:Flip,1\r\n--color:0xff0000\r\n"
                               "--select@m:Mode=5,A=3,B=1\r\nobj.ox = obj.ox + obj.track0\r\n";
constexpr int filesSceneWidth = 320, filesSceneHeight = 160;

// A figure object with the script's filter behind it, saved to the path.
void saveProject(const std::string& path) {
    Edit::Project project;
    project.path = path;
    auto scene = project.getScene(0);
    scene->width = filesSceneWidth;
    scene->height = filesSceneHeight;
    auto object = scene->addObject(0, 0, 9);
    // Needs a running InProcessProgram, because current() is dereferenced without a check, and one
    // whose script folder holds t.anm2, because the next line adds the effect by that name.
    object->setEffectByDefine(Edit::EffectRegistry::current()->findEffect("図形"));
    object->addEffectByName("t");
    scene->flushLayers();
    project.saveProjectFile(path);
}

class ScriptFiles : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

TEST_F(ScriptFiles, AScriptFileIsAnEffectSavedByNameWithItsHeaderItems) {
    // The callback fills the program's data folder during construction, so the script is in place
    // when the effects are registered.
    TestSupport::InProcessProgram program(
        [](const TestSupport::DataFolder& data) { data.write("Script/t.anm2", script); });
    auto& registry = Effect::EffectService::get();
    auto& define = registry.findEffect("t");
    EXPECT_EQ(std::string(define.prototype->label), "アニメーション効果");
    const fs::path file = temp.path() / "t.lmp2";
    saveProject(file.string());
    const std::string text = TestSupport::readFile(file);
    // What the script's header should become, in its order: the track's default 50 with one
    // decimal, the check as 1, the colour under the name 色 although its header line gives none,
    // and the selection by the name of an option rather than its number. The 5 given for Mode is
    // neither A's 3 nor B's 1, and B is the name expected.
    const std::vector<std::string> lines = {"effect.name=t", "Size=50.0", "Flip=1", "色=ff0000", "Mode=B"};
    std::size_t at = text.find("effect.name=t");
    ASSERT_NE(at, std::string::npos) << text;
    for (const auto& line : lines) {
        // Each search starts where the previous line was found, so a line out of order is not
        // found and the test fails. The line end belongs to the match, which keeps "Flip=1" from
        // matching a longer value such as "Flip=10".
        auto found = text.find(line + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
}

TEST_F(ScriptFiles, BenchRenderRegistersAndRendersTheScript) {
    const fs::path bench = fs::read_symlink("/proc/self/exe").parent_path() / "bench_render";
    if (!fs::exists(bench)) GTEST_SKIP() << "bench_render is not built";
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "t.lmp2";
    const fs::path avi = temp.path() / "x" / "t.avi";
    fs::create_directories(file.parent_path());
    {
        // The program lives only in this block: it registers "t" so that saveProject can add it,
        // and it is gone again before bench_render starts.
        TestSupport::InProcessProgram program(
            [](const TestSupport::DataFolder& folder) { folder.write("Script/t.anm2", script); });
        saveProject(file.string());
    }
    // bench_render reads its own data folder, not the one of the program above, so the script is
    // written a second time.
    TestSupport::writeFile(data / "Script" / "t.anm2", script);
    const TestSupport::BenchRun run = TestSupport::runBenchRender(data, file, 1, avi);
    const std::string& log = run.log;
    ASSERT_TRUE(run.succeeded) << log;
    EXPECT_NE(log.find("register effect [t]"), std::string::npos) << log;
    EXPECT_EQ(log.find("script file load faild"), std::string::npos) << log;
    // The script read its track (50) and moved the figure from the middle by that much.
    const std::string frame = TestSupport::decodeVideo(avi, "rgb24");
    // Stops the test before the loop would read past the end of a short frame.
    ASSERT_GE(frame.size(), static_cast<std::size_t>(filesSceneWidth) * filesSceneHeight * 3) << log;
    double sum = 0, count = 0;
    for (int y = 0; y < filesSceneHeight; ++y)
        for (int x = 0; x < filesSceneWidth; ++x)
            if (static_cast<unsigned char>(frame[(static_cast<std::size_t>(y) * filesSceneWidth + x) * 3 + 1]) > 128) {
                sum += x;
                ++count;
            }
    // Guards the division below, which would otherwise give a NaN for a black frame.
    ASSERT_GT(count, 0) << log;
    // Pixel columns run from 0 to 319, so the middle is 159.5 and the expected mean is 209.5.
    EXPECT_NEAR(sum / count, (filesSceneWidth - 1) / 2.0 + 50, 1.5) << log;
}

// A scene-change script over frames 10 to 19 reads its progress, a tenth more on each frame up
// to 1 on the last.
TEST_F(ScriptFiles, ASceneChangeScriptReadsItsProgressAcrossTheChange) {
    const fs::path bench = fs::read_symlink("/proc/self/exe").parent_path() / "bench_render";
    if (!fs::exists(bench)) GTEST_SKIP() << "bench_render is not built";
    // Two decimals make each value below 10 exactly four characters long, which the cutting of the
    // log below relies on.
    constexpr const char* change = "debug_print(string.format('progress %.2f', obj.getvalue('scenechange')))\r\n";
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "s.lmp2";
    fs::create_directories(file.parent_path());
    {
        TestSupport::InProcessProgram program(
            [&](const TestSupport::DataFolder& folder) { folder.write("Script/s.scn2", change); });
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        scene->width = filesSceneWidth;
        scene->height = filesSceneHeight;
        scene->addObject(0, 0, 29)->setEffectByDefine(Edit::EffectRegistry::current()->findEffect("図形"));
        // Spans ten frames, both ends included: frame 10 is 1/10 = 0.10 and frame 19 is 10/10 =
        // 1.00. The figure beneath lasts from 0 to 29, so it is there during the whole change.
        scene->addObject(1, 10, 19)->setEffectByDefine(Edit::EffectRegistry::current()->findEffect("s"));
        scene->flushLayers();
        project.saveProjectFile(file.string());
    }
    TestSupport::writeFile(data / "Script" / "s.scn2", change);
    // Twenty frames, 0 to 19, end exactly with the change's last frame.
    const TestSupport::BenchRun run = TestSupport::runBenchRender(data, file, 20);
    ASSERT_TRUE(run.succeeded) << run.log;
    std::vector<std::string> read;
    // "progress " is nine characters long, so the value starts at at + 9.
    for (auto at = run.log.find("progress "); at != std::string::npos; at = run.log.find("progress ", at + 1))
        read.push_back(run.log.substr(at + 9, 4));
    // The whole list is compared, so a frame skipped, run twice or out of order fails as well as a
    // wrong value.
    EXPECT_EQ(read, (std::vector<std::string>{"0.10", "0.20", "0.30", "0.40", "0.50", "0.60", "0.70", "0.80", "0.90",
                                              "1.00"}))
        << run.log;
}

} // namespace
