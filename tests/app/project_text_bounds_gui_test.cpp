// Project text that would hold the render thread for good, crash it or fill the memory, in the
// real programs on both Lua engines: bench_render ends within its bound with a script error naming
// the script, and the editor that opens such a project answers keys and ends on SIGTERM with its
// save.
#include "effect/effect_item_value.h"
#include "effect/script_effect.h"
#include "effects/animation_filters.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Script files that hand their value, given as project text, to a trusted run: one per engine.
constexpr const char* luaScript = "--script:lua\r\n--value@v:V,0\r\nlocal x = v + 1\r\n";
constexpr const char* jitScript = "--value@v:V,0\r\nlocal x = v + 1\r\n";

// A trusted script that calls obj.draw after project text of the same state replaced it.
constexpr const char* drawScript = "obj.draw()\r\n";

struct Hostile {
    const char* value; // the value's project text
    std::vector<const char*> stopped; // what the script's report may say
};

const std::vector<Hostile> hostile = {
    {"(function() xpcall(function() while true do end end, function() while true do end end) end)()", {"ran too long"}},
    {"(function() xpcall(function() error('x') end, function() while true do end end) end)()", {"ran too long"}},
    {"string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')", {"ran too long"}},
    {"(function() local function f(s) return (s:gsub('.', f)) end return f('ab') end)()", {"stack overflow"}},
    // Each level holds a coroutine: the memory may end first. Each level also puts its place in
    // front of the message, as the runtimes do, so the log line may end before the message does.
    {"(function() local function f() coroutine.wrap(f)() end f() end)()",
     {"stack overflow", "more memory than allowed (64 MB)",
      "...\"]:1: [string \"return (function() local function f() corou"}},
    {"(function() local t = {} for i = 1, 1e5 do t[i] = string.rep('x', 1e6) .. i end end)()",
     {"more memory than allowed (64 MB)"}},
    {"setmetatable({}, {__add = function() while true do end end})", {"may not hold functions"}},
};

void writeScripts(const TestSupport::DataFolder& data) {
    data.write("Script/hostile_lua.anm2", luaScript);
    data.write("Script/hostile_jit.anm2", jitScript);
    data.write("Script/draw_caller.anm2", drawScript);
}

// A figure per hostile value and engine, each on a layer of its own, and a figure whose script
// control plants a function in obj before a trusted script of the same state calls obj.draw.
void writeProject(const fs::path& file) {
    TestSupport::InProcessProgram program(writeScripts);
    auto* registry = Edit::EffectRegistry::current();
    Edit::Project project;
    project.path = file.string();
    Edit::Scene& scene = *project.getScene(0);
    scene.width = 160;
    scene.height = 90;
    int layer = 0;
    for (const char* engine : {"hostile_lua", "hostile_jit"}) {
        for (const Hostile& value : hostile) {
            auto object = scene.addObject(layer++, 0, 9);
            object->setEffectByDefine(registry->findEffect("図形"));
            object->addEffectByName(engine);
            auto& script = dynamic_cast<Effect::ScriptEffect&>(*object->effects.back());
            auto* item = dynamic_cast<Effect::EffectItemString*>(script.findItem("@local v"));
            ASSERT_TRUE(item) << engine;
            item->text = value.value;
        }
    }
    auto planted = scene.addObject(layer++, 0, 9);
    planted->setEffectByDefine(registry->findEffect("図形"));
    planted->addEffectByName("スクリプト制御");
    dynamic_cast<Effect::ScriptEdit&>(*planted->effects.back()).script.text =
        "obj.draw = function() while true do end end";
    planted->addEffectByName("draw_caller");
    scene.flushLayers();
    project.saveProjectFile(file.string());
}

// The script reports of the log for the script file: the text of each of its log lines.
std::vector<std::string> scriptReports(const std::string& log, const std::string& script) {
    const std::string mark = "[SCRIPT] [" + script + "] ";
    std::vector<std::string> reports;
    for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const std::size_t start = at + mark.size();
        reports.push_back(log.substr(start, log.find('\n', start) - start));
    }
    return reports;
}

class ProjectTextBounds : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data() / "Script");
        TestSupport::writeFile(data() / "Script/hostile_lua.anm2", luaScript);
        TestSupport::writeFile(data() / "Script/hostile_jit.anm2", jitScript);
        TestSupport::writeFile(data() / "Script/draw_caller.anm2", drawScript);
        // The limit comes from the settings: a copy of system.conf in the data folder overrides.
        TestSupport::writeFile(data() / "system.conf", "[Config]\r\nScriptMemoryLimit=64\r\n");
        fs::create_directories(project().parent_path());
        writeProject(project());
    }
    fs::path data() const { return temp.path() / "data"; }
    fs::path project() const { return temp.path() / "x" / "hostile.lmp2"; }

    TestSupport::TempDir temp;
};

TEST_F(ProjectTextBounds, BenchRenderEndsEveryHostileScriptWithItsError) {
    if (!fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "bench_render"))
        GTEST_SKIP() << "bench_render is not built";
    const auto start = std::chrono::steady_clock::now();
    const TestSupport::BenchRun run = TestSupport::runBenchRender(data(), project(), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run.succeeded) << run.log;
    EXPECT_NE(run.out.find("frames=1 "), std::string::npos) << run.out << run.log;
    // Each engine's run of each value ends with a report of its own, named after its script file:
    // the reports of one engine are matched to its values, each report to one value, the values with
    // one possible message first.
    for (const char* engine : {"hostile_lua", "hostile_jit"}) {
        std::vector<std::string> reports = scriptReports(run.log, engine);
        for (const bool oneMessage : {true, false}) {
            for (const Hostile& value : hostile) {
                if ((value.stopped.size() == 1) != oneMessage) continue;
                SCOPED_TRACE(std::string(engine) + ": " + value.value);
                const auto report = std::find_if(reports.begin(), reports.end(), [&](const std::string& text) {
                    return std::any_of(value.stopped.begin(), value.stopped.end(),
                                       [&](const char* message) { return text.find(message) != std::string::npos; });
                });
                EXPECT_NE(report, reports.end()) << run.log;
                if (report != reports.end()) reports.erase(report);
            }
        }
    }
    // The planted function was gone before the trusted call: obj.draw drew, with no error.
    EXPECT_EQ(scriptReports(run.log, "draw_caller"), std::vector<std::string>{}) << run.log;
    EXPECT_LT(took, std::chrono::minutes(2)) << run.log;
}

// The editor opens the project and renders its first frame: the render ends within its bound, so
// a key reaches the editor and changes the screen, and SIGTERM ends it with its exit save.
TEST_F(ProjectTextBounds, TheEditorAnswersKeysAndEndsOnSigtermWithItsSave) {
    TestSupport::writeFile(data() / "lumora2.ini",
                           "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n");
    TestSupport::ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("ran too long", 120000)) << editor.errorOutput();
    const auto before = X::screenshot(window);
    ASSERT_TRUE(before);
    bool changed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    X::run("xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.3 key F10");
    while (!changed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto now = X::screenshot(window);
        if (!now) continue;
        const int width = gdk_pixbuf_get_width(now.get()), height = gdk_pixbuf_get_height(now.get());
        for (int y = 0; y < height && !changed; y += 2)
            for (int x = 0; x < width && !changed; x += 2) changed = X::pixel(now, x, y) != X::pixel(before, x, y);
    }
    EXPECT_TRUE(changed) << "no key changed the screen\n" << editor.errorOutput();
    X::run("xdotool key Escape");
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(60000), 0) << editor.errorOutput();
    const fs::path resume = data() / "resume.lmp2";
    ASSERT_TRUE(fs::exists(resume)) << editor.errorOutput();
    const std::string saved = TestSupport::readFile(resume);
    EXPECT_NE(saved.find("effect.name=hostile_lua"), std::string::npos) << saved;
    EXPECT_NE(saved.find("string.rep('a*', 40)"), std::string::npos) << saved;
}

} // namespace
