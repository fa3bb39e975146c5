// A project with waveform displays (of a file, of the scene's sound, the mirrored spectrum) opens
// in the editor without an error, is written back unchanged, and renders through bench_render.
#include "effects/movie_sources.h"
#include "effects/wave_image_input.h"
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

class WaveformProject : public X::DisplayTest {
protected:
    // Holds the editor's data, the project file and the bench output of a test, each in a path of
    // its own.
    TestSupport::TempDir temp;
};

TEST_F(WaveformProject, WaveformDisplaysLoadSaveAndRender) {
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "waveform.lmp2";
    fs::create_directories(file.parent_path());
    fs::create_directories(data);
    const std::string tone = TestSupport::makeWave("waveform_tone.wav", "pcm_s16le", 48000, 2.0).string();
    // Declared outside the block because the text is compared after the in-process program, which
    // writes the project, has ended.
    std::string written;
    {
        TestSupport::InProcessProgram program;
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        scene->width = 320;
        scene->height = 180;
        // Adds a display on the given layer for frames 0 to 5. The reference it returns belongs to
        // the object in the scene, so it is good only while the project lives.
        const auto display = [&](int layer) -> Effect::WaveImageInput& {
            auto object = scene->addObject(layer, 0, 5);
            object->setEffectByDefine(registry->findEffect("音声波形表示"));
            return dynamic_cast<Effect::WaveImageInput&>(*object->effects.front());
        };
        auto& ofFile = display(0);
        ofFile.fileItem.setFilePath(tone);
        ofFile.width.setPointValue(300, 0);
        ofFile.height.setPointValue(100, 0);
        // No file path is set on this display, which leaves it the scene's sound; the audio object
        // on layer 2 supplies that, over the same frames.
        display(1).applyPreset(Effect::WaveImageInput::presets()[4]); // the scene's sound
        auto sound = scene->addObject(2, 0, 5);
        sound->setEffectByDefine(registry->findEffect("音声ファイル"));
        dynamic_cast<Effect::AudioLoad&>(*sound->effects.front()).fileItem.setFilePath(tone);
        scene->flushLayers();
        project.saveProjectFile(file.string());
        // Read back from disk, so the reference is what the save really wrote.
        written = TestSupport::readFile(file);
    }
    TestSupport::expectEditorKeepsProject(data, file, written);
    // A fatal assertion inside the helper returns only from the helper. Without this check the
    // test would go on to render after a failed round trip.
    if (HasFatalFailure()) return;

    const std::string log = TestSupport::expectBenchRenders(temp.path() / "bench", file, 4);
    // A log that mentions the effect at all fails the test, and is then printed whole.
    EXPECT_EQ(log.find("WaveImageInput"), std::string::npos) << log;
}

} // namespace
