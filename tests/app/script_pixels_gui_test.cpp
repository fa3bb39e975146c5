// Scripts in the real program, rendered by bench_render: a figure under "スクリプト制御" whose
// text puts a green pixel into the frame, copies the object into the temporary buffer, clears the
// object and copies it back, against the same figure without the text; and script blocks in a
// text object's text.
#include "effects/animation_filters.h"
#include "effects/text_input.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_probe.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr int frameWidth = 320, frameHeight = 160;

class ScriptPixelProgram : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;

    // Frame 0 of a one-object project, as RGB bytes; `build` makes the object in the scene.
    std::string render(const std::string& name, const std::function<void(Edit::EffectRegistry&, Edit::Scene&)>& build,
                       std::string& log) {
        const fs::path data = temp.path() / "data";
        const fs::path file = temp.path() / "x" / (name + ".lmp2");
        const fs::path avi = temp.path() / "x" / (name + ".avi");
        fs::create_directories(file.parent_path());
        fs::create_directories(data);
        {
            TestSupport::InProcessProgram program;
            auto* registry = Edit::EffectRegistry::current();
            Edit::Project project;
            project.path = file.string();
            Edit::Scene& scene = *project.getScene(0);
            scene.width = frameWidth;
            scene.height = frameHeight;
            build(*registry, scene);
            scene.flushLayers();
            project.saveProjectFile(file.string());
        }
        TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
        const fs::path errors = data / (name + "_stderr.txt");
        const fs::path bench = fs::read_symlink("/proc/self/exe").parent_path() / "bench_render";
        const std::string command = "LUMORA2_DATA=" + data.string() + " " + bench.string() + " --project " +
                                    file.string() + " --frames 1 --out " + avi.string() + " 2> " + errors.string() +
                                    " > /dev/null";
        const int status = std::system(command.c_str());
        log = TestSupport::readFile(errors);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
        std::string frame = TestSupport::decodeVideo(avi, "rgb24");
        if (frame.size() < static_cast<std::size_t>(frameWidth) * frameHeight * 3) ADD_FAILURE() << "no frame\n" << log;
        frame.resize(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
        return frame;
    }

    // A figure, under the script control with the text when one is given.
    std::string renderFigure(const std::string& name, const std::string& scriptText, std::string& log) {
        return render(
            name,
            [&](Edit::EffectRegistry& registry, Edit::Scene& scene) {
                auto object = scene.addObject(0, 0, 9);
                object->setEffectByDefine(registry.findEffect("図形"));
                if (scriptText.empty()) return;
                object->addEffectByName("スクリプト制御");
                dynamic_cast<Effect::ScriptEdit&>(*object->effects.back()).script.text = scriptText;
            },
            log);
    }

    // A text object of that text.
    std::string renderText(const std::string& name, const std::string& text, std::string& log) {
        return render(
            name,
            [&](Edit::EffectRegistry& registry, Edit::Scene& scene) {
                auto object = scene.addObject(0, 0, 9);
                object->setEffectByDefine(registry.findEffect("テキスト"));
                dynamic_cast<Effect::TextInput&>(*object->effects.front()).text.text = text;
            },
            log);
    }

    static bool benchBuilt() { return fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "bench_render"); }
};

int channel(const std::string& frame, int x, int y, int c) {
    return static_cast<unsigned char>(frame[(static_cast<std::size_t>(y) * frameWidth + x) * 3 + c]);
}

TEST_F(ScriptPixelProgram, BenchRenderShowsThePutPixelAndTheObjectCopiedThroughTheTemporaryBuffer) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    std::string plainLog, scriptLog;
    const std::string plain = renderFigure("plain", "", plainLog);
    const std::string scripted = renderFigure("scripted", R"(obj.pixeloption("put", "frm")
obj.putpixel(5, 5, 0x00ff00, 1)
assert(obj.copybuffer("tmp", "obj"))
obj.clearbuffer("object")
assert(obj.copybuffer("obj", "tmp")))",
                                              scriptLog);
    EXPECT_EQ(scriptLog.find("ERROR"), std::string::npos) << scriptLog;
    EXPECT_EQ(scriptLog.find("script exception"), std::string::npos) << scriptLog;
    EXPECT_EQ(channel(plain, 5, 5, 1), 0) << "the background is black";
    EXPECT_EQ(channel(scripted, 5, 5, 0), 0);
    EXPECT_EQ(channel(scripted, 5, 5, 1), 255) << scriptLog;
    EXPECT_EQ(channel(scripted, 5, 5, 2), 0);
    int lit = 0, differing = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            if (x == 5 && y == 5) continue;
            if (channel(plain, x, y, 1) > 128) ++lit;
            for (int c = 0; c < 3; ++c)
                if (std::abs(channel(plain, x, y, c) - channel(scripted, x, y, c)) > 1) {
                    ++differing;
                    break;
                }
        }
    EXPECT_GT(lit, 100) << "the figure is drawn";
    EXPECT_EQ(differing, 0) << "the object came back unchanged\n" << scriptLog;
}

TEST_F(ScriptPixelProgram, ATextObjectsScriptBlocksWriteIntoItsTextAndLogThroughTheScriptLog) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    std::string log, scriptLog, otherLog, debugLog;
    const std::string plain = renderText("a2", "A2", log);
    const std::string scripted = renderText("a-script", "A<?=1+1?>", scriptLog);
    const std::string other = renderText("a3", "A3", otherLog);
    EXPECT_EQ(scriptLog.find("ERROR"), std::string::npos) << scriptLog;
    EXPECT_TRUE(scripted == plain) << "the block's value is written into the text\n" << scriptLog;
    EXPECT_FALSE(other == plain) << "the text's pixels tell its characters apart";

    // The sandbox has no os table; what a block prints goes to the log as a script line.
    renderText("debug", "<?debug_print(tostring(os))?>", debugLog);
    const auto start = debugLog.find("[SCRIPT]");
    ASSERT_NE(start, std::string::npos) << debugLog;
    const std::string line = debugLog.substr(start, debugLog.find('\n', start) - start);
    EXPECT_TRUE(line.size() >= 4 && line.compare(line.size() - 4, 4, " nil") == 0) << line;
}

} // namespace
