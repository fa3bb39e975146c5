// The timeline's object area drawn whole, as after a scroll or zoom: 30 rows of 200 audio objects,
// each with its name and waveform, into a 1280x720 surface (budget 8 ms); and one playback cursor
// step: the saved strip put back, the next strip saved and the cursor drawn (budget 0.2 ms).
#include "effect/effect_base.h"
#include "foundation/file_name.h"
#include "foundation/main_ini.h"
#include "foundation/setting_service.h"
#include "media/audio_analysis.h"
#include "media/audio_buffer.h"
#include "media/render_target.h"
#include "media/resource/text_format.h"
#include "model/object.h"
#include "model/project.h"
#include "ui/timeline/timeline_paint.h"
#include "ui/window/brush_set.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int width = 1280;
constexpr int height = 720;
// The header and the gauge are cut from the left and top of the surface, which leaves an object
// area of 1200 x 680.
constexpr int headerWidth = 80;
constexpr int gaugeHeight = 40;
constexpr int layerHeight = 26;

// An audio input with a fixed name and no sound of its own; the waveform comes separately, through
// the row's callback.
class SoundSource : public Effect::EffectBase {
public:
    SoundSource() {
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Audio;
    }
    std::string getDisplayName() override { return "音声ファイル"; }
};

// Ten seconds of a tone that swells and fades, as 128 points a second.
std::shared_ptr<Media::WaveformBuffer> toneWaveform() {
    auto buffer = std::make_shared<Media::WaveformBuffer>(10);
    Media::AudioBuffer sound;
    sound.resize(4800, 2);
    for (int block = 0; block < 10; ++block) {
        for (int k = 0; k < 4800; ++k) {
            // The amplitude rises with each block, from 0.2 in block 0 to 0.92 in block 9, so
            // samples stay within -1 to 1. The second channel is the first one inverted.
            const float level = static_cast<float>(std::sin(k * 0.05) * (0.2 + 0.08 * block));
            sound.getChannelBuffer(0)[k] = level;
            sound.getChannelBuffer(1)[k] = -level;
        }
        buffer->setBlock(&sound, block);
    }
    return buffer;
}

// The user's files of the run go to a folder of their own; the installed style draws.
class Environment {
public:
    Environment() {
        ::setenv("LUMORA2_DATA", folder_.c_str(), 1);
        // The folder exists before the file names and settings are set up, and the settings
        // service is acquired before MainIni, which is then cleared so that each run starts from
        // the same state.
        std::filesystem::create_directories(folder_);
        System::FileName::initializeVariableList();
        Setting::SettingService::acquire(Setting::SystemQuery([] { return Setting::SystemInfo{}; }));
        Setting::MainIni::acquire().clear();
    }
    // Releases in the reverse order of the constructor and removes the folder last, once both
    // services have been released.
    ~Environment() {
        Setting::MainIni::release();
        Setting::SettingService::release();
        std::filesystem::remove_all(folder_);
    }

private:
    // The process id keeps two runs at the same time out of each other's folder.
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("lumora2_timeline_bench_" + std::to_string(::getpid()));
};

// Builds the scene, font and waveform once, then times only the drawing. The inner block makes the
// brushes, target and project go before the environment releases the settings.
void repaint(benchmark::State& state, bool names, bool waves) {
    Environment environment;
    {
        Window::BrushSet brushes;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        Media::WindowDrawState draw;
        draw.surface = surface;
        Media::RenderTarget target(draw);
        target.setArea({headerWidth, gaugeHeight, width - headerWidth, height - gaugeHeight});
        Edit::Project project;
        auto scene = project.getScene(0);
        for (int layer = 0; layer < 30; ++layer) {
            for (int i = 0; i < 200; ++i) {
                // Objects follow each other without a shared frame: 0 to 5, 6 to 11, and so on to
                // 1194 to 1199, on each of the 30 layers.
                auto object = scene->addObject(layer, i * 6, i * 6 + 5);
                object->effects.push_back(std::make_shared<SoundSource>());
            }
        }
        scene->flushLayers();
        scene->cursorFrame = 600;
        const auto font = Resource::TextFormat::createFromStyle("LayerObject");
        const auto wave = toneWaveform();
        Component::RowPaint row;
        row.scene = scene.get();
        row.view = {0, 0, 10000, layerHeight};
        row.width = width - headerWidth;
        row.nameOffset = 7;
        // Reads the bool parameter, so it has to stay above the next declaration, which hides it
        // under the same name.
        row.font = names ? font.get() : nullptr;
        // Lives outside the timed loop, so one set serves all the frames of a run.
        Component::NameImages names;
        row.names = &names;
        if (waves)
            row.waveform = [&wave](const std::shared_ptr<Edit::Object>& object) {
                // The start is copied into the mapping below, which then needs neither the object
                // nor this call's locals.
                const double start = object->start;
                // Turns a timeline frame into a waveform point, at 30 frames and 128 points a
                // second: for an object starting at 6, frame 9 gives 3 * 128 / 30 = 12.8. Each
                // object therefore shows the beginning of the tone.
                return std::optional<Component::WaveSource>(
                    Component::WaveSource{wave, [start](double frame) { return (frame - start) * 128.0 / 30.0; }});
            };
        for (auto _ : state) {
            Media::DrawScope scope(target);
            for (int layer = 0; layer < 30; ++layer) {
                Media::DrawAreaScope clip;
                // Limits each row to its own band, layer 2 to y 52 up to 78, and is ended before
                // the next row begins.
                target.beginDrawArea(clip, 0, layer * layerHeight, row.width, (layer + 1) * layerHeight, false);
                Component::paintRow(target, brushes, row, layer, 0);
                Media::RenderTarget::endDrawArea(clip);
            }
        }
        cairo_surface_destroy(surface);
    }
}
void FullRepaint30Rows(benchmark::State& state) { repaint(state, true, true); }
BENCHMARK(FullRepaint30Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same without names, and without waveforms, to see what each costs.
void WithoutNames(benchmark::State& state) { repaint(state, false, true); }
BENCHMARK(WithoutNames)->Unit(benchmark::kMillisecond)->UseRealTime();
void WithoutWaveforms(benchmark::State& state) { repaint(state, true, false); }
BENCHMARK(WithoutWaveforms)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the cursor alone: no rows are painted, and the overlay is kept across iterations because
// each step puts back what the step before saved.
void PlaybackCursorStep(benchmark::State& state) {
    Environment environment;
    {
        Window::BrushSet brushes;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        Media::WindowDrawState draw;
        draw.surface = surface;
        Media::RenderTarget target(draw);
        target.setArea({headerWidth, gaugeHeight, width - headerWidth, height - gaugeHeight});
        // The object area's own overlay: the strip put back, the next one saved, the cursor drawn.
        Component::TimelineOverlay overlay;
        const Component::TimelineView view{0, 0, 10000, 26};
        const int areaWidth = width - headerWidth;
        int64_t frame = 0;
        for (auto _ : state) {
            Media::DrawScope scope(target);
            // Must come before the new cursor is drawn: neighbouring positions can overlap, and
            // the next strip would otherwise be saved with the old cursor in it. On the first pass
            // no strip has been saved yet.
            overlay.restore();
            // Runs through 0 to 1197 and wraps to 0, so the cursor stays short of the area's width
            // of 1200 however many iterations are made.
            frame = (frame + 1) % (areaWidth - 2);
            overlay.drawPlaybackCursor(target, brushes, view, areaWidth, height - gaugeHeight, frame);
        }
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(PlaybackCursorStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
