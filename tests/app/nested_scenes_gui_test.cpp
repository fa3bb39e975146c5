// Scenes that show the next scene, thousands deep, as a project file may hold them: bench_render
// renders the frame, the scenes beyond the nesting bound draw nothing and say so, and nothing
// crashes.
#include "render/render_worker_base.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Scene k holds a scene object showing scene k + 1; the last holds a figure.
std::string nestedProject(const fs::path& file, int depth) {
    std::string text = "[project]\r\nfile=" + file.string() + "\r\ndisplay.scene=0\r\n";
    for (int k = 0; k < depth; ++k)
        text += "[scene." + std::to_string(k) + "]\r\nscene=" + std::to_string(k) +
                "\r\nvideo.width=64\r\nvideo.height=36\r\nvideo.rate=30\r\nvideo.scale=1\r\n";
    for (int k = 0; k < depth; ++k) {
        const std::string n = std::to_string(k);
        text += "[" + n + "]\r\nlayer=0\r\n" + (k ? "scene=" + n + "\r\n" : "") + "frame=0,9\r\n[" + n + ".0]\r\n";
        text +=
            k + 1 < depth ? "effect.name=シーン\r\nシーン=" + std::to_string(k + 1) + "\r\n" : "effect.name=図形\r\n";
    }
    return text;
}

class NestedScenes : public TestSupport::X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

TEST_F(NestedScenes, ThreeThousandLevelsRenderUpToTheBoundWithAWarning) {
    if (!fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "bench_render"))
        GTEST_SKIP() << "bench_render is not built";
    const fs::path file = temp.path() / "nested.lmp2";
    TestSupport::writeFile(file, nestedProject(file, 3000));
    const TestSupport::BenchRun run = TestSupport::runBenchRender(temp.path() / "data", file, 1);
    EXPECT_TRUE(run.succeeded) << run.log.substr(0, 4000);
    EXPECT_NE(run.out.find("frames=1 "), std::string::npos) << run.out;
    const int most = Render::RenderWorkerBase::maxSceneNesting;
    EXPECT_NE(run.log.find("scenes nested too deep: scene " + std::to_string(most) + " is not drawn at depth " +
                           std::to_string(most + 1) + " (at most " + std::to_string(most) + ")."),
              std::string::npos)
        << run.log.substr(0, 4000);
}

} // namespace
