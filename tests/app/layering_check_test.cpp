// The layering check of test.sh (tools/check_layering.sh) on small trees of library folders shaped
// like ours: an include passes exactly when the including folder's library links the included
// folder's, directly or through the libraries it links, and folders that link each other fail.
#include "tests/command_run.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace layering_check {
namespace {

namespace fs = std::filesystem;

// The check run on the tree: its exit status and what it printed.
TestSupport::CommandRun runCheck(const fs::path& tree) {
    return TestSupport::runCommand("bash '" + (TestSupport::sourceRoot() / "tools" / "check_layering.sh").string() +
                                   "' '" + tree.string() + "' 2>&1");
}

// Five library folders in our order: foundation, media (with a second library of its own), effect
// below model, render above both. render/cache has no CMakeLists.txt and belongs to render.
const std::vector<std::pair<std::string, std::string>> baseTree = {
    {"CMakeLists.txt", "project(x)\nadd_subdirectory(foundation)\n"},
    {"foundation/CMakeLists.txt", "lumora_library(foundation DEPS fmt::fmt Threads::Threads)\n"},
    {"media/CMakeLists.txt", "add_library(media_audio STATIC ${audio_sources})\n"
                             "target_link_libraries(media_audio PUBLIC foundation)\n"
                             "# the GPU side links the sound side (no cycle between folders)\n"
                             "lumora_library(media DEPS foundation media_audio PkgConfig::PANGO)\n"},
    {"effect/CMakeLists.txt", "lumora_library(effect DEPS foundation media)\n"},
    {"model/CMakeLists.txt", "lumora_library(model\n  DEPS foundation # the files\n  effect)\n"},
    {"render/CMakeLists.txt", "lumora_library(render DEPS effect model)\n"},
    {"foundation/log.h", "#pragma once\n"},
    {"media/render_buffer.h", "#pragma once\n#include \"foundation/log.h\"\n"},
    {"effect/effect_base.h", "#pragma once\n#include \"media/render_buffer.h\"\n#include <vector>\n"},
    {"model/object.h", "#pragma once\n#include \"effect/effect_base.h\"\n"},
    {"render/cache/image_cache.cpp", "#include \"model/object.h\"\n#include \"foundation/log.h\"\n"},
    {"render/object_list.cpp", "#include \"render/cache/image_cache.h\"\n#include \"shaders/blur.glsl\"\n"},
};

struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // written over the base tree
    bool passes;
    const char* reported; // a line the failing check prints
};

const Case cases[] = {
    {"TheBaseTreePasses", {}, true, "every include follows"},
    {"AnEffectFileIncludingTheModelFails",
     {{"effect/effect_context.cpp", "#include \"effect/effect_base.h\"\n#include \"model/object.h\"\n"}},
     false,
     "layering: effect/effect_context.cpp:2 includes model/object.h, but effect/ does not link model/"},
    {"AHeaderIsCheckedAsASourceIs",
     {{"media/render_buffer.h", "#pragma once\n  #  include \"effect/effect_base.h\"\n"}},
     false,
     "layering: media/render_buffer.h:2 includes effect/effect_base.h, but media/ does not link effect/"},
    {"ASubFolderChecksAsItsFolder",
     {{"media/resource/figure.cpp", "#include \"render/cache/image_cache.h\"\n"}},
     false,
     "layering: media/resource/figure.cpp:1 includes render/cache/image_cache.h, but media/ does not link render/"},
    {"ALibraryIncludingATestFileFails",
     {{"model/scene.cpp", "#include \"tests/model/fake_effects.h\"\n"}},
     false,
     "layering: model/scene.cpp:1 includes tests/model/fake_effects.h, a test file"},
    {"FoldersLinkingEachOtherFail",
     {{"effect/CMakeLists.txt", "lumora_library(effect DEPS foundation media model)\n"}},
     false,
     "layering: the folders effect/ and model/ link each other"},
    {"TestsAndTheHostsAreLeftOut",
     {{"tests/effect/effect_test.cpp", "#include \"render/object_list.h\"\n"},
      {"hosts/input/host.cpp", "#include \"model/object.h\"\n"}},
     true,
     "every include follows"},
};

class LayeringCheck : public ::testing::TestWithParam<Case> {
protected:
    TestSupport::TempDir temp;
};

TEST_P(LayeringCheck, PassesExactlyWhenTheLinksAllowEveryInclude) {
    const Case& check = GetParam();
    for (const auto& [path, text] : baseTree) TestSupport::writeFile(temp.path() / path, text);
    for (const auto& [path, text] : check.files) TestSupport::writeFile(temp.path() / path, text);
    const TestSupport::CommandRun run = runCheck(temp.path());
    EXPECT_EQ(run.status, check.passes ? 0 : 1) << run.out;
    EXPECT_NE(run.out.find(check.reported), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Trees, LayeringCheck, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace layering_check
