// Project text runs in the real program: a figure under "スクリプト制御" whose text moves it 40
// pixels to the right, rendered by bench_render; the Lua runtime is opened once, at the first
// script, and closed at the exit.
#include "effects/animation_filters.h"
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

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Measures what a script does to the picture by rendering the same figure with and without it and
// comparing where the lit pixels lie. litCentre takes the whole path: it builds and saves a
// project inside an in-process program, renders it to an AVI with bench_render, decodes the frame
// and averages the x of its bright pixels. The test subtracts the two means and reads the script
// runtime's load and free lines from the logs.
constexpr int width = 320, height = 160;

class ScriptControlProgram : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;

    // Renders frame 0 of a figure, under the script control with the text when one is given, and
    // answers the mean x of its lit pixels; the log goes to `log`.
    double litCentre(const std::string& scriptText, std::string& log) {
        // Every call in a test uses the same three paths, so a render's files must be read before
        // the next call; the mean and the log are what outlives it.
        const fs::path data = temp.path() / "data";
        const fs::path file = temp.path() / "x" / "script.lmp2";
        const fs::path avi = temp.path() / "x" / "script.avi";
        fs::create_directories(file.parent_path());
        fs::create_directories(data);
        {
            // The effect registry belongs to the running program, so the program is declared
            // before the project and destroyed after it. The block closes both before bench_render
            // opens the saved file.
            TestSupport::InProcessProgram program;
            auto* registry = Edit::EffectRegistry::current();
            Edit::Project project;
            project.path = file.string();
            Edit::Scene& scene = *project.getScene(0);
            scene.width = width;
            scene.height = height;
            auto object = scene.addObject(0, 0, 9);
            object->setEffectByDefine(registry->findEffect("図形"));
            if (!scriptText.empty()) {
                object->addEffectByName("スクリプト制御");
                // The effect just added is expected at the end of the list; the reference cast
                // throws std::bad_cast if something else is there, rather than writing into the
                // wrong effect.
                dynamic_cast<Effect::ScriptEdit&>(*object->effects.back()).script.text = scriptText;
            }
            scene.flushLayers();
            project.saveProjectFile(file.string());
        }
        const TestSupport::BenchRun run = TestSupport::runBenchRender(data, file, 1, avi);
        log = run.log;
        EXPECT_TRUE(run.succeeded) << log;
        const std::string frame = TestSupport::decodeVideo(avi, "rgb24");
        // A failed render can leave no frame or a short one, and the loop below indexes without
        // checks.
        if (frame.size() < static_cast<std::size_t>(width) * height * 3) {
            ADD_FAILURE() << "no frame\n" << log;
            return 0;
        }
        double sum = 0, count = 0;
        // Three bytes per pixel, row by row, green at offset 1: pixel (2, 1) has its green at (320
        // + 2) * 3 + 1 = 967. The cast matters because a signed char would turn 255 into -1, which
        // is never above 128.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (static_cast<unsigned char>(frame[(static_cast<std::size_t>(y) * width + x) * 3 + 1]) > 128) {
                    sum += x;
                    ++count;
                }
        EXPECT_GT(count, 0) << log;
        return count > 0 ? sum / count : 0;
    }
};

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(ScriptControlProgram, BenchRenderMovesTheFigureByWhatTheScriptWrote) {
    // bench_render is looked for beside the test's own executable, since the working directory may
    // be anywhere.
    if (!fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "bench_render"))
        GTEST_SKIP() << "bench_render is not built";
    std::string plainLog, scriptLog;
    const double plain = litCentre("", plainLog);
    EXPECT_EQ(occurrences(plainLog, "load script module"), 0) << "no script, no runtime\n" << plainLog;
    const double moved = litCentre("obj.ox = obj.ox + 40", scriptLog);
    // Only the difference is checked, so the figure's own place and shape cancel out; the 1.5
    // pixels leave room for edge smoothing and video coding.
    EXPECT_NEAR(moved - plain, 40, 1.5) << scriptLog;
    EXPECT_EQ(occurrences(scriptLog, "load script module [libluajit-5.1.so.2]"), 1) << scriptLog;
    // Together with the count before it, this shows that the one module loaded is the LuaJIT
    // library and that it is not loaded a second time.
    EXPECT_EQ(occurrences(scriptLog, "load script module"), 1) << scriptLog;
    const auto loaded = scriptLog.find("load script module");
    const auto freed = scriptLog.find("free script module");
    EXPECT_NE(freed, std::string::npos) << scriptLog;
    // npos is the largest value of its type, so a missing free line would pass this comparison;
    // the check before it rules that out.
    EXPECT_GT(freed, loaded) << scriptLog;
    EXPECT_EQ(scriptLog.find("ERROR"), std::string::npos) << scriptLog;
}

} // namespace
