// The preview panel inside the editor's own start-up: the frame at the cursor after every change
// (the last of several moves stays), no second image kept once the preview is at rest, the levels of the previewed audio (a channel below zero is as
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
#include "ui/timeline/preview_player_bar.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/window_service.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

namespace X = TestSupport::X;
using namespace AudioTest;

class PreviewPanel : public X::DisplayTest {
protected:
    Edit::EditService& edit() { return System::Service<Edit::EditService>::get(); }
    Component::PreviewEditComponent& preview() { return TestSupport::requirePanel<Component::PreviewEditComponent>(); }
    // The program of these tests, with the preview shown (the in-process start-up hides it).
    void showPreview() { preview().setVisible(true); }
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
    // Changes the current scene in one update section, its layers flushed after.
    template <typename Change>
    void changeScene(Change change) {
        Edit::UpdateSection section;
        edit().beginUpdateSection(section);
        auto scene = edit().getCurrentScene();
        change(*scene);
        scene->flushLayers();
        edit().endUpdateSection(section);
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
    showPreview();
    changeScene([&](auto& scene) {
        scene.width = 64;
        scene.height = 48;
        const std::array<std::array<float, 4>, 3> colours{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
        for (int frame = 1; frame <= 3; ++frame)
            scene.addObject(0, frame, frame)->effects = PaintTest::block(0, 0, 64, 48, colours[frame - 1]);
    });
    countShownPreviews();
    for (int frame = 1; frame <= 3; ++frame) edit().setCurrentFrame(frame);
    // Whichever frames were dropped on the way, the last one shown is frame 3's.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0x0000ff; }, 60000)) << std::hex << centrePixel();
    TestSupport::pump(500);
    EXPECT_EQ(centrePixel(), 0x0000ffu);
    EXPECT_GE(previews, 1);
    EXPECT_EQ(preview().preview().bitmapWidth(), 64);
}

TEST_F(PreviewPanel, AFrameWithNothingOnItIsShownBlackAndNoEarlierFrameReplacesIt) {
    TestSupport::InProcessProgram program;
    showPreview();
    changeScene([&](auto& scene) {
        scene.width = 64;
        scene.height = 48;
        scene.addObject(0, 1, 1)->effects = PaintTest::block(0, 0, 64, 48, {1, 0, 0, 1});
        // A later object keeps the empty frames between them within the scene.
        scene.addObject(0, 9, 9)->effects = PaintTest::block(0, 0, 64, 48, {0, 1, 0, 1});
    });
    edit().setCurrentFrame(1);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0xff0000; }, 60000)) << std::hex << centrePixel();
    // Frame 1 is asked for again and frame 5, empty, right behind it: whenever frame 1's render
    // ends, the empty frame stays.
    for (int round = 0; round < 3; ++round) {
        edit().setCurrentFrame(2);
        edit().setCurrentFrame(1);
        edit().setCurrentFrame(5);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0x000000; }, 60000))
            << std::hex << centrePixel();
        TestSupport::pump(500);
        EXPECT_EQ(centrePixel(), 0x000000u) << round;
        EXPECT_EQ(preview().preview().bitmapWidth(), 64);
        EXPECT_EQ(preview().preview().bitmapHeight(), 48);
        EXPECT_TRUE(preview().preview().video().anchors.empty());
    }
    // And the object's frame comes back after the empty one.
    edit().setCurrentFrame(1);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0xff0000; }, 60000)) << std::hex << centrePixel();
}

// Two frames shown leave the image of the first beside the second, to be written over by the
// next; a preview at rest lets it go, and the frames after still show.
TEST_F(PreviewPanel, APreviewAtRestKeepsNoSecondImage) {
    TestSupport::InProcessProgram program;
    showPreview();
    changeScene([&](auto& scene) {
        scene.width = 64;
        scene.height = 48;
        scene.addObject(0, 1, 1)->effects = PaintTest::block(0, 0, 64, 48, {1, 0, 0, 1});
        scene.addObject(0, 2, 2)->effects = PaintTest::block(0, 0, 64, 48, {0, 1, 0, 1});
    });
    edit().setCurrentFrame(1);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0xff0000; }, 60000)) << std::hex << centrePixel();
    edit().setCurrentFrame(2);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0x00ff00; }, 60000)) << std::hex << centrePixel();
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return !preview().keepsSpareFrame(); }, 20000));
    EXPECT_EQ(centrePixel(), 0x00ff00u);
    edit().setCurrentFrame(1);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return centrePixel() == 0xff0000; }, 60000)) << std::hex << centrePixel();
}

TEST_F(PreviewPanel, LevelsOfThePreviewedAudioUnlessTheMeterFollowsOnlyPlayback) {
    TestSupport::InProcessProgram program;
    showPreview();
    addTone(0.5f);
    countShownPreviews();
    auto& meter = preview().levelMeter();
    edit().setCurrentFrame(20);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return meter.levels[4] > -60.0f; }, 60000));
    // Left +0.5, right −0.5: both −6.02 dB, peak and hold, with the RMS as the average.
    for (int value : {0, 1, 2, 4, 5, 6}) EXPECT_NEAR(meter.levels[value], -6.0206f, 0.01f) << value;

    render().player.levelMeterOnlyPlayback = 1;
    meter.resetLevels();
    const int before = previews;
    edit().setCurrentFrame(30);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return previews > before; }, 60000));
    TestSupport::pump(300);
    EXPECT_EQ(meter.levels[0], -60.0f);
    EXPECT_EQ(meter.levels[4], -60.0f);
    render().player.levelMeterOnlyPlayback = 0;
}

TEST_F(PreviewPanel, PlaybackShowsItsFramesAndLevelsAndAsksForNoPreview) {
    TestSupport::TempDir temp;
    DiskAudio::AudioDriver driver("disk", (temp.path() / "played.raw").string());
    TestSupport::InProcessProgram program;
    showPreview();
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
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return played.size() >= 3; }, 60000));
    // The previews asked before playback were rendered before its frames and shown by now.
    const int before = previews;
    preview().requestPreview(5); // asks nothing while playing
    // The meter shows a played frame's levels once the sound of a frame shown has been rendered;
    // on a busy machine the sound may come well after the pictures, so that is waited for.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return played.size() >= 20 && meter.levels[0] > -60.0f; }, 30000))
        << played.size() << " frames played, level " << meter.levels[0];
    EXPECT_TRUE(std::is_sorted(played.begin(), played.end()));
    EXPECT_EQ(entriesLeftBehind, 0);
    EXPECT_EQ(previews, before);
    // Stopped by the test, not by reaching the end (which shows the levels at the cursor).
    ASSERT_TRUE(player.isPlaying());
    player.stop(false);
    // Stopped: the meter is back at −60.
    EXPECT_EQ(meter.levels[0], -60.0f);
    EXPECT_EQ(meter.levels[4], -60.0f);
}

TEST_F(PreviewPanel, TheBarGreysWhatCannotBeDone) {
    TestSupport::InProcessProgram program;
    showPreview();
    changeScene([&](auto& scene) { scene.addObject(0, 10, 59)->effects = PaintTest::block(0, 0, 8, 8, {1, 0, 0, 1}); });
    auto& bar = preview().playerBar();
    using B = Component::PlayerNavigateControl;
    const auto states = [&] {
        return std::array<bool, 4>{bar.button(B::PreviousFrame).enabled, bar.button(B::NextFrame).enabled,
                                   bar.button(B::PreviousSection).enabled, bar.button(B::NextSection).enabled};
    };
    edit().setCurrentFrame(0);
    EXPECT_EQ(states(), (std::array<bool, 4>{false, true, false, false})); // no focus object
    edit().setCurrentFrame(59);
    EXPECT_EQ(states(), (std::array<bool, 4>{true, false, false, false}));
    auto scene = edit().getCurrentScene();
    edit().setFocusObject(scene->getLayerEntry(0).objects.front());
    edit().setCurrentFrame(30);
    EXPECT_EQ(states(), (std::array<bool, 4>{true, true, true, true}));
    // The next frame button steps the cursor and the listeners follow.
    bar.press(B::NextFrame);
    EXPECT_EQ(scene->cursorFrame, 31);
    EXPECT_EQ(bar.counter().frame, 31);

    const auto rangeItem = [&] {
        for (const auto& entry : bar.contextEntries())
            if (entry.text == "フレーム範囲選択を解除") return entry.enabled;
        ADD_FAILURE() << "no range item";
        return false;
    };
    scene->frameRangeStart = 12;
    scene->frameRangeEnd = -1;
    EXPECT_FALSE(rangeItem());
    scene->frameRangeEnd = 20;
    EXPECT_TRUE(rangeItem());
    // The range buttons set the timeline's range at the cursor, and the item clears it.
    const auto range = [&] { return std::pair(scene->frameRangeStart, scene->frameRangeEnd); };
    bar.press(B::RangeStart);
    EXPECT_EQ(range(), std::pair(31, 59));
    edit().setCurrentFrame(40);
    bar.press(B::RangeEnd);
    EXPECT_EQ(range(), std::pair(31, 40));
    for (const auto& entry : bar.contextEntries())
        if (entry.text == "フレーム範囲選択を解除") entry.action();
    EXPECT_EQ(range(), std::pair(-1, -1));
    const auto entries = bar.contextEntries();
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[0].text, "再生");
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_FALSE(entries[1].enabled); // pause, while stopped
    EXPECT_FALSE(entries[2].enabled); // stop, while stopped
}

// The play button repaints alone with the pause picture while playing and the play picture after;
// the picture it leaves is the one it showed before, with nothing of the pause bars left over.
TEST_F(PreviewPanel, ThePlayButtonShowsOnlyItsCurrentPicture) {
    TestSupport::InProcessProgram program;
    showPreview();
    auto& bar = preview().playerBar();
    bar.procPaint();
    const Media::PixelRect place = bar.button(Component::PlayerNavigateControl::Play).controlRect;
    ASSERT_GT(place.width, 0);
    ASSERT_GT(place.height, 0);
    const auto picture = [&] {
        cairo_surface_t* surface = Window::WindowService::get().renderTarget().surface();
        cairo_surface_flush(surface);
        std::vector<std::uint32_t> pixels;
        for (int y = place.y; y < place.y + place.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                                     y * cairo_image_surface_get_stride(surface));
            for (int x = place.x; x < place.x + place.width; ++x) pixels.push_back(row[x] & 0xffffff);
        }
        return pixels;
    };
    const auto stopped = picture();
    bar.showPlaying(true);
    const auto playing = picture();
    EXPECT_NE(playing, stopped);
    bar.showPlaying(false);
    EXPECT_EQ(picture(), stopped);
    bar.showPlaying(true);
    EXPECT_EQ(picture(), playing);
}

TEST_F(PreviewPanel, AZoomLargerThanTheAreaShowsCentredScrollBarsAndFitHidesThem) {
    TestSupport::InProcessProgram program;
    showPreview();
    changeScene([&](auto& scene) {
        scene.width = 640;
        scene.height = 360;
        scene.addObject(0, 0, 29)->effects = PaintTest::block(0, 0, 640, 360, {0, 1, 0, 1});
    });
    auto& area = preview().preview();
    edit().setCurrentFrame(0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return area.bitmapWidth() == 640; }, 60000));
    ASSERT_GT(area.video().controlRect.width, 0);
    area.setZoom(800); // 5120 x 2880: larger than any test window
    auto rect = area.getImageRect();
    EXPECT_TRUE(area.scrollBarsShown());
    EXPECT_TRUE(rect.scrollBars);
    EXPECT_EQ(rect.contentWidth, 5120);
    const auto& horizontal = area.horizontalBar();
    const int page = area.video().controlRect.width;
    EXPECT_NEAR(horizontal.first, (5120 - page) / 2, 1);
    EXPECT_FLOAT_EQ(rect.left, static_cast<float>(-horizontal.first));
    // Scrolled to the left end, the frame starts at the area's left edge.
    area.scrollTo(0, area.verticalBar().first);
    EXPECT_EQ(area.getImageRect().left, 0.0f);
    area.setZoom(0);
    rect = area.getImageRect();
    EXPECT_FALSE(area.scrollBarsShown());
    EXPECT_NEAR((rect.right - rect.left) * 9 / 16, rect.bottom - rect.top, 1.0f);
    EXPECT_EQ(preview().getFitZoom(),
              std::min(area.video().controlRect.width * 100 / 640, area.video().controlRect.height * 100 / 360));
}

} // namespace
