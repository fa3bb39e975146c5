// A project with one object of every media source (a movie, a sound, another scene, the frame so
// far and the object before) over files made by ffmpeg opens in the editor and is written back
// unchanged, and renders without an error through bench_render.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Builds a project through the model classes, saves it, and hands the saved file and its text to
// two shared checks, one for the editor and one for the bench renderer. writeProject needs the
// effect registry, so it runs while an InProcessProgram is alive, and that program is gone before
// either check starts. The temporary folder holds the project and the data folder in separate
// subfolders, and both checks use the same pair.
class MediaSourcesProject : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

// Sets the item of that name in the object's source.
template <typename Item>
Item& itemOf(Edit::Object& object, const std::string& name) {
    // Returns a reference to the item and changes nothing itself; the callers do the setting. Only
    // the object's first effect is searched, and an item with the right name but another type is
    // passed over. A miss throws, so callers can use the result without a null check.
    for (auto* item : object.effects.front()->items)
        if (item->name == name)
            if (auto* typed = dynamic_cast<Item*>(item)) return *typed;
    throw std::runtime_error("no item " + name);
}

// Returns the text read back from the saved file, or an empty string when no registry exists,
// which the test checks before going on.
std::string writeProject(const fs::path& file, const std::string& movie, const std::string& sound) {
    auto* registry = Edit::EffectRegistry::current();
    if (!registry) return {};
    Edit::Project project;
    project.path = file.string();
    auto shown = project.getScene(1);
    shown->width = 160;
    shown->height = 90;
    // Both ends count, so 0 to 59 is 60 frames, as many as the two-second movie made at 30 frames
    // per second.
    shown->addObject(0, 0, 59)->setEffectByDefine(registry->findEffect("図形"));
    shown->flushLayers();

    auto scene = project.getScene(0);
    scene->width = 160;
    scene->height = 90;
    int layer = 0;
    // Each call takes the next layer, so the five sources land on layers 0 to 4 in the order of
    // the calls below. Moving a call changes what lies before the last two.
    const auto add = [&](const char* effect) {
        auto object = scene->addObject(layer++, 0, 59);
        object->setEffectByDefine(registry->findEffect(effect));
        return object;
    };
    itemOf<Effect::EffectItemFile>(*add("動画ファイル"), "ファイル").setFilePath(movie);
    itemOf<Effect::EffectItemFile>(*add("音声ファイル"), "ファイル").setFilePath(sound);
    itemOf<Effect::EffectItemInteger>(*add("シーン"), "シーン").value = 1;
    add("フレームバッファ");
    add("直前オブジェクト");
    scene->flushLayers();
    project.saveProjectFile(file.string());
    return TestSupport::readFile(file);
}

TEST_F(MediaSourcesProject, EverySourceLoadsSavesAndRendersWithoutAnError) {
    const std::string movie =
        TestSupport::makeMedia("sources_movie.mp4", {"-f", "lavfi", "-i", "testsrc=s=160x90:r=30:d=2", "-f", "lavfi",
                                                     "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v",
                                                     "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"})
            .string();
    const std::string sound =
        TestSupport::makeMedia("sources_ramp.wav", {"-f", "lavfi", "-i", "aevalsrc=t/4|t/4:s=48000:d=2"}).string();
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "sources.lmp2";
    fs::create_directories(file.parent_path());
    std::string written;
    {
        TestSupport::InProcessProgram program;
        written = writeProject(file, movie, sound);
    }
    ASSERT_FALSE(written.empty());
    // Makes sure the movie's path reached the file; without it the round trip could pass on a
    // project that names no media.
    ASSERT_NE(written.find("sources_movie.mp4"), std::string::npos) << written;
    fs::create_directories(data);
    TestSupport::expectEditorKeepsProject(data, file, written);
    // A fatal assertion inside the helper only leaves the helper, so the test has to stop itself
    // before rendering.
    if (HasFatalFailure()) return;
    TestSupport::expectBenchRenders(data, file, 30);
}

} // namespace
