// The waveform display in the running program: the sound of a file read through the audio cache
// at the frame's span, the sound of the scene rendered by the audio worker when there is no file,
// drawn by the real video worker; the preset choice as an edit recorded for undo.
#include "effect/effect_context.h"
#include "effect/effect_service.h"
#include "effects/movie_sources.h"
#include "effects/wave_image_input.h"
#include "foundation/service.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "render/placement.h"
#include "render/render_service.h"
#include "tests/app/edit_event_support.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;

const PaintTest::Rgba white{1, 1, 1, 1}, none{0, 0, 0, 0};

// Two seconds of both channels at 0.5: their sum draws a quarter below the middle.
std::string steadyWave() { return TestSupport::makeWave("steady.wav", "pcm_s16le", 48000, 2.0, "0.5|0.5").string(); }

class WaveformDisplay : public X::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>();
        scene = System::Service<Edit::EditService>::get().getCurrentScene();
    }
    // The effects share their shaders, which must go before the GPU service does.
    void TearDown() override {
        object.reset();
        scene.reset();
        program.reset();
    }

    // A waveform display object on layer 0 from frame 0 to `last`, drawn at the frame's top-left
    // corner, with the file (none: the scene's sound).
    Effect::WaveImageInput& displayOf(const std::string& path, int last) {
        auto& edit = System::Service<Edit::EditService>::get();
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        object = scene->addObject(0, 0, last);
        object->effects = {Effect::EffectService::get().createEffect("音声波形表示"),
                           std::make_shared<PaintTest::PlacedOutput>(0, 0)};
        scene->flushLayers();
        edit.endUpdateSection(section);
        auto& wave = dynamic_cast<Effect::WaveImageInput&>(*object->effects.front());
        if (!path.empty()) {
            wave.fileItem.setFilePath(path);
            EXPECT_TRUE(wave.loadMediaInfo()) << path;
        }
        return wave;
    }

    // The frame of the scene, made 800 x 400, as the video worker renders it for output.
    PaintTest::Frame render(int frame) {
        scene->width = 800;
        scene->height = 400;
        Render::RenderInstance instance;
        return PaintTest::renderFrame(instance.renderService.video, Render::RenderTaskType::Output, frame);
    }

    // The line drawn in the two rows from `row` on, at a few columns; transparent above and below.
    static std::vector<PaintTest::Probe> lineAt(int row) {
        std::vector<PaintTest::Probe> probes;
        for (int x : {1, 17, 400, 799}) { // column 0 fades from the value before the first
            probes.push_back({x, row, white});
            probes.push_back({x, row + 1, white});
            probes.push_back({x, row - 1, none});
            probes.push_back({x, row + 2, none});
        }
        return probes;
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    std::shared_ptr<Edit::Scene> scene;
    std::shared_ptr<Edit::Object> object;
};

TEST_F(WaveformDisplay, AFilesSoundAtTheFrameIsDrawnAtItsLevel) {
    auto& wave = displayOf(steadyWave(), 89);
    PaintTest::expectPixels(render(10), lineAt(300), "volume 100");
    wave.volume.setPointValue(0, 0);
    PaintTest::expectPixels(render(10), lineAt(200), "volume 0");
    // Past the file's two seconds there is no sound, so no picture.
    PaintTest::expectPixels(render(70), {{0, 200, none}, {400, 200, none}, {400, 300, none}}, "past the end");
}

TEST_F(WaveformDisplay, ADroppedFileFitsTheObjectAndNamesIt) {
    auto& wave = displayOf("", 9);
    EXPECT_EQ(wave.getDisplayName(), "音声波形表示");
    const std::string file = steadyWave();
    EXPECT_TRUE(wave.canOpenFile(nullptr, file));
    EXPECT_TRUE(TestSupport::sendEditEvent(object, Effect::EditEventKind::FileArrived, file));
    EXPECT_EQ(object->end, 59) << "two seconds at 30 frames per second";
    EXPECT_EQ(wave.getDisplayName(), "steady.wav");
    wave.playSpeedItem.setPointValue(200, 0);
    EXPECT_TRUE(TestSupport::sendEditEvent(object, Effect::EditEventKind::ItemChanged, &wave.playSpeedItem));
    EXPECT_EQ(object->end, 29) << "played at double speed";
    EXPECT_FALSE(TestSupport::sendEditEvent(object, 7, {})) << "an event it does not answer";
}

TEST_F(WaveformDisplay, WithoutAFileASilentScenesSoundIsTheMiddleLine) {
    displayOf("", 29);
    PaintTest::expectPixels(render(5), lineAt(200), "silent scene");
}

TEST_F(WaveformDisplay, WithoutAFileTheScenesOwnSoundIsDrawn) {
    displayOf("", 29);
    auto sound = scene->createObject("音声ファイル", 1, 0, 29);
    scene->flushLayers();
    dynamic_cast<Effect::AudioLoad&>(*sound->effects.front()).fileItem.setFilePath(steadyWave());
    PaintTest::expectPixels(render(5), lineAt(300), "the scene's sound");
}

TEST_F(WaveformDisplay, AStoppedAudioWorkerLeavesNoPictureInsteadOfAWaitForEver) {
    auto& wave = displayOf("", 29);
    Render::RenderService::get().audio.stop();
    Effect::EffectContext context;
    context.facts = Render::effectFacts();
    context.scene = scene.get();
    context.frame = 3;
    context.time = 3;
    context.setObject(object);
    wave.prefetchVideo(context);
    ASSERT_TRUE(context.preparedAudio) << "asked for";
    auto gpu = Media::Direct3DService::get().lock();
    EXPECT_FALSE(wave.inputVideo(context));
    EXPECT_FALSE(context.preparedAudio) << "taken by the draw";
    EXPECT_FALSE(wave.inputVideo(context)) << "nothing prepared: no picture";
}

TEST_F(WaveformDisplay, APresetIsOneEditThatUndoTakesBack) {
    displayOf("", 29);
    auto wave = std::dynamic_pointer_cast<Effect::WaveImageInput>(object->effects.front());
    Effect::WaveImageInput::choosePreset(wave, 4);
    EXPECT_EQ(wave->horizontalResolution.value, 40);
    EXPECT_EQ(wave->horizontalSpace.value, 80);
    EXPECT_TRUE(wave->spectrum.value);
    EXPECT_TRUE(wave->mirror.value);
    Undo::UndoService::get().undo();
    const auto& restored = dynamic_cast<Effect::WaveImageInput&>(*object->effects.front());
    EXPECT_EQ(restored.horizontalResolution.value, 0);
    EXPECT_EQ(restored.horizontalSpace.value, 0);
    EXPECT_FALSE(restored.spectrum.value);
    EXPECT_FALSE(restored.mirror.value);
}

} // namespace
