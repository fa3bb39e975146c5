// The preview panel inside the editor's own start-up: the frame at the cursor after every change
// (the last of several moves stays), the levels of the previewed audio (a channel below zero is as
// loud as its mirror), none while the meter follows only playback, no preview request while the
// scene plays, and playback with the meter shown, whose level entries are taken as frames show.
#include "foundation/event_service.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/media/disk_audio.h"
#include "tests/render/audio_doubles.h"
#include "tests/render/paint_effects.h"
#include "ui/timeline/preview_control.h"
#include "ui/timeline/preview_edit_component.h"
#include "ui/timeline/preview_level_meter.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

namespace X = TestSupport::X;
using namespace AudioTest;

class PreviewPanel : public X::DisplayTest {
protected:
    Edit::EditService& edit() { return System::Service<Edit::EditService>::get(); }
    Component::PreviewEditComponent& preview() { return Component::PreviewEditComponentInstance::get(); }
    Render::RenderService& render() { return Render::RenderService::get(); }

    // Counts the preview frames shown from now on.
    void countShownPreviews() {
        System::Service<Event::EventService>::get().renderListeners.add([this](int kind, int) {
            if (kind == 1) ++previews;
        });
    }
    // The shown frame's pixel at the centre, as 0xRRGGBB.
    std::uint32_t centrePixel() {
        cairo_surface_t* bitmap = preview().preview().bitmap();
        if (!bitmap) return 0xffffffffu;
        cairo_surface_flush(bitmap);
        const int x = cairo_image_surface_get_width(bitmap) / 2, y = cairo_image_surface_get_height(bitmap) / 2;
        const auto* row = cairo_image_surface_get_data(bitmap) + y * cairo_image_surface_get_stride(bitmap);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
    }
    void addTone(float level) {
        Edit::UpdateSection section;
        edit().beginUpdateSection(section);
        auto scene = edit().getCurrentScene();
        scene->audioRate = 48000;
        scene->setFrameRate(30, 1);
        auto tone = std::make_shared<ToneSource>("a", &recorder);
        tone->ramp = false;
        tone->level = level; // the right channel gets its negative
        AudioTest::addTone(*scene, 0, tone, 0, 1799);
        edit().endUpdateSection(section);
    }

    int previews = 0;
    Recorder recorder;
};

TEST_F(PreviewPanel, TheLastOfThreeCursorMovesStaysOnScreen) {
    TestSupport::InProcessProgram program;
    {
        Edit::UpdateSection section;
        edit().beginUpdateSection(section);
        auto scene = edit().getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        const std::array<std::array<float, 4>, 3> colours{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
        for (int frame = 1; frame <= 3; ++frame)
            scene->addObject(0, frame, frame)->effects = PaintTest::block(0, 0, 64, 48, colours[frame - 1]);
        scene->flushLayers();
        edit().endUpdateSection(section);
    }
    countShownPreviews();
    for (int frame = 1; frame <= 3; ++frame) edit().setCurrentFrame(frame);
    // Whichever frames were dropped on the way, the last one shown is frame 3's.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0x0000ff; }, 20000)) << std::hex << centrePixel();
    TestSupport::pump(500);
    EXPECT_EQ(centrePixel(), 0x0000ffu);
    EXPECT_GE(previews, 1);
    EXPECT_EQ(preview().preview().bitmapWidth(), 64);
}

TEST_F(PreviewPanel, LevelsOfThePreviewedAudioUnlessTheMeterFollowsOnlyPlayback) {
    TestSupport::InProcessProgram program;
    addTone(0.5f);
    countShownPreviews();
    auto& meter = preview().levelMeter();
    edit().setCurrentFrame(20);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return meter.levels[4] > -60.0f; }, 20000));
    // Left +0.5, right −0.5: both −6.02 dB, peak and hold, with the RMS as the average.
    for (int value : {0, 1, 2, 4, 5, 6}) EXPECT_NEAR(meter.levels[value], -6.0206f, 0.01f) << value;

    render().player.levelMeterOnlyPlayback = 1;
    meter.resetLevels();
    const int before = previews;
    edit().setCurrentFrame(30);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return previews > before; }, 20000));
    TestSupport::pump(300);
    EXPECT_EQ(meter.levels[0], -60.0f);
    EXPECT_EQ(meter.levels[4], -60.0f);
    render().player.levelMeterOnlyPlayback = 0;
}

TEST_F(PreviewPanel, PlaybackShowsItsFramesAndLevelsAndAsksForNoPreview) {
    TestSupport::TempDir temp;
    DiskAudio::AudioDriver driver("disk", (temp.path() / "played.raw").string());
    TestSupport::InProcessProgram program;
    addTone(0.5f);
    countShownPreviews();
    auto& player = render().player;
    auto& meter = preview().levelMeter();
    std::vector<int> played;
    int entriesLeftBehind = 0;
    // After the panel's own listener: the entries up to the frame shown are gone by then.
    System::Service<Event::EventService>::get().renderListeners.add([&](int kind, int frame) {
        if (kind != 2) return;
        played.push_back(frame);
        for (const auto& entry : player.getLevelEntries()) entriesLeftBehind += entry.frame <= frame;
    });
    player.start(false);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return played.size() >= 3; }, 20000));
    // The previews asked before playback were rendered before its frames and shown by now.
    const int before = previews;
    preview().requestPreview(5); // asks nothing while playing
    TestSupport::pumpUntil([&] { return played.size() >= 45; }, 30000);
    EXPECT_GE(played.size(), 20u);
    EXPECT_TRUE(std::is_sorted(played.begin(), played.end()));
    EXPECT_EQ(entriesLeftBehind, 0);
    EXPECT_GT(meter.levels[0], -60.0f);
    EXPECT_EQ(previews, before);
    player.stop(false);
    // Stopped: the meter is back at −60.
    EXPECT_EQ(meter.levels[0], -60.0f);
    EXPECT_EQ(meter.levels[4], -60.0f);
}

} // namespace
