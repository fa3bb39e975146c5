// The movie and audio file sources in the running program: frames and sound of files made by
// ffmpeg, read through the input service and the caches at the object's play position.
#include "effect/effect_context.h"
#include "effect/effect_service.h"
#include "effects/movie_sources.h"
#include "effects/scene_sources.h"
#include "foundation/service.h"
#include "media/audio_buffer.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/placement.h"
#include "render/render_service.h"
#include "tests/app/edit_event_support.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/render/audio_doubles.h"
#include "tests/render/paint_effects.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <string>

namespace {

namespace X = TestSupport::X;

// Four seconds at 30 frames per second; frame n is one colour: red (n mod 16) x 16 + 8, green
// (n / 16) x 16 + 8, blue 128. Stored as named, encoded by the codec options.
std::string indexMovie(const char* name = "index_colour.mp4",
                       std::vector<std::string> codec = {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) {
    // Frame 37, for example, has red (37 mod 16) x 16 + 8 = 88 and green 2 x 16 + 8 = 40. The
    // offset of 8 puts each colour in the middle of its step, which leaves room for the errors of
    // lossy codecs and colour conversion. The 120 frames need green values up to 7 x 16 + 8 = 120.
    std::vector<std::string> arguments = {
        "-f", "lavfi", "-i",
        "color=black:s=64x48:r=30:d=4,format=rgb24,geq=r='mod(N,16)*16+8':g='trunc(N/16)*16+8':b=128"};
    // The codec options must follow the input, because ffmpeg applies options to the next file
    // named after them.
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    return TestSupport::makeMedia(name, arguments).string();
}

// Each test gets its own program. The helpers work on the members scene and object, so object has
// to be the one that holds the source passed to frameShown or soundAt.
class MovieSources : public X::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>();
        scene = System::Service<Edit::EditService>::get().getCurrentScene();
    }
    void TearDown() override { program.reset(); }

    // An object of the source from frame 0 to `last`, playing the file from its start.
    template <typename Source>
    Source& objectOf(const char* name, const std::string& path, int last) {
        // Replaces the member object. A test that works with two sources has to keep the earlier
        // object itself and put it back before reading from its source again.
        object = scene->createObject(name, 0, 0, last);
        scene->flushLayers();
        // The cast to a reference throws when the named effect is not a Source, so a wrong pairing
        // of name and type fails here at once.
        auto& source = dynamic_cast<Source&>(*object->effects.front());
        source.fileItem.setFilePath(path);
        // The information is loaded directly and no edit event is sent, so the object keeps the
        // length given by the caller.
        EXPECT_TRUE(source.loadMediaInfo()) << path;
        return source;
    }

    // The index of the movie frame the source shows at the frame, read at the picture's centre;
    // -1 without a picture, -2 for a colour of no frame.
    int frameShown(Effect::EffectBase& source, int frame) {
        // The context is filled by hand for a single frame of the object, in place of a whole
        // render of the scene.
        Effect::EffectContext context;
        context.facts = Render::effectFacts();
        context.scene = scene.get();
        context.frame = frame;
        context.time = frame;
        context.setObject(object);
        // A scene's frame is rendered by the video worker, which takes the GPU lock meanwhile.
        source.prefetchVideo(context);
        auto image = source.inputVideo(context);
        if (!image) return -1;
        // Taken only now, for reading the pixels back: held during prefetchVideo or inputVideo it
        // would block the worker that needs the same lock.
        auto gpu = Media::Direct3DService::get().lock();
        const auto pixels = image->readImageBuffer();
        const auto colour = PaintTest::pixelAt(*pixels, image->width / 2, image->height / 2);
        // Undoes the colouring of indexMovie. Red 88 and green 40 give 80 and 32, hence column 5
        // and row 2, and 2 x 16 + 5 = 37.
        const double red = colour[0] * 255 - 8, green = colour[1] * 255 - 8;
        const long column = std::lround(red / 16), row = std::lround(green / 16);
        // The steps are 16 apart, so a value can be at most 8 away from the nearest one. More than
        // 6 is too close to the middle between two frames to name either of them.
        if (std::abs(red - column * 16.0) > 6 || std::abs(green - row * 16.0) > 6) return -2;
        return static_cast<int>(row * 16 + column);
    }

    // The sound of the block of `count` samples that starts at the object's frame.
    Effect::AudioHandle soundAt(Effect::EffectBase& source, int frame, int count) {
        Effect::AudioEffectContext context;
        context.facts = Render::effectFacts();
        context.scene = scene.get();
        context.frame = frame;
        context.time = frame;
        context.setObject(object);
        // The first sample of the frame, for a scene of 30 frames per second: at 48000 samples per
        // second frame 30 starts at 48000. The product is formed in 64 bits.
        context.objectSample = static_cast<std::int64_t>(frame) * scene->audioRate / 30;
        context.sampleCount = count;
        // The sound is requested ahead in the same way as the picture in frameShown, with the same
        // context that is then read.
        source.prefetchAudio(context);
        return source.inputAudio(context);
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    std::shared_ptr<Edit::Scene> scene;
    std::shared_ptr<Edit::Object> object;
};

TEST_F(MovieSources, TheFrameShownFollowsTheSpeedTheLoopAndThePlayPosition) {
    // The YUV range stays the user's choice: a JPEG picture's samples span the full range.
    const std::pair<std::string, int> movies[] = {
        {indexMovie(), 0},
        {indexMovie("index_colour_raw.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}), 0},
        {indexMovie("index_colour_mjpeg.avi", {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"}), 1},
    };
    struct Case {
        const char* what;
        double speed;
        bool loop;
        double position;
        int last; // the object's last frame
        std::vector<std::pair<int, int>> shown; // object frame, movie frame
    };
    // At speed 200 object frame 5 shows movie frame 10. Backwards, frame 10 shows 120 - 10 = 110,
    // while frame 0 would give 120 and is held at the last frame, 119. With the loop, frame 130
    // wraps to 130 - 120 = 10; without it the picture stays at 119. A start at one second adds 30
    // frames.
    const Case cases[] = {
        {"speed 100", 100, false, 0, 119, {{0, 0}, {1, 1}, {17, 17}, {119, 119}}},
        {"speed 200", 200, false, 0, 59, {{0, 0}, {5, 10}, {40, 80}}},
        {"backwards", -100, false, 0, 119, {{0, 119}, {10, 110}, {119, 1}}},
        {"loop", 100, true, 0, 149, {{119, 119}, {130, 10}, {149, 29}}},
        {"from one second", 100, false, 1.0, 89, {{0, 30}, {7, 37}}},
        {"past the end", 100, false, 0, 149, {{130, 119}, {149, 119}}},
    };
    for (const auto& [movie, range] : movies)
        for (const auto& c : cases) {
            // Every case gets a new object, so no speed, loop or position carries over from the
            // case before.
            auto& source = objectOf<Effect::MovieLoad>("動画ファイル", movie, c.last);
            source.yuv.range = range;
            source.playSpeedItem.setPointValue(c.speed, 0);
            source.loopItem.value = c.loop;
            source.playPositionItem.setPointValue(c.position, 0);
            for (const auto& [frame, expected] : c.shown)
                EXPECT_EQ(frameShown(source, frame), expected) << movie << ", " << c.what << " at " << frame;
        }
}

TEST_F(MovieSources, TheSoundIsTheFileSpanAtThePlayPositionAndSilentOutsideTheMedium) {
    // The sample at t seconds is t / 4.
    const std::string ramp = TestSupport::makeWave("ramp.wav", "pcm_f32le", 48000, 4.0, "t/4|t/4").string();
    auto& source = objectOf<Effect::AudioLoad>("音声ファイル", ramp, 119);
    // The number of samples in one frame at 30 frames per second, so the blocks of neighbouring
    // frames join without a gap.
    const int count = scene->audioRate / 30;
    const auto expectedAt = [&](double seconds) { return static_cast<float>(seconds / 4); };

    // Frame 30 is one second into the file, where the ramp holds 1 / 4 = 0.25. The first sample is
    // checked on the left channel and the last on the right, which covers both ends of the block
    // and both channels.
    auto forward = soundAt(source, 30, count);
    ASSERT_TRUE(forward);
    ASSERT_EQ(forward->getSampleCount(), count);
    EXPECT_NEAR(forward->getChannelBuffer(0)[0], expectedAt(1.0), 1e-3);
    EXPECT_NEAR(forward->getChannelBuffer(1)[count - 1], expectedAt(1.0 + (count - 1.0) / scene->audioRate), 1e-3);

    // From here the file plays from its end at 4 seconds, so object frame 30 has reached the
    // position 3.0 seconds.
    source.playSpeedItem.setPointValue(-100, 0);
    EXPECT_FALSE(soundAt(source, 0, count)) << "backwards from the end: the first block lies at the end";
    auto backward = soundAt(source, 30, count);
    ASSERT_TRUE(backward);
    const float* left = backward->getChannelBuffer(0);
    // The block that starts at the position reached, played from its end: one block behind the
    // picture, which is why the block at frame 0 lies past the end.
    EXPECT_NEAR(left[0], expectedAt(3.0 + static_cast<double>(count) / scene->audioRate), 2e-3);
    // The ramp rises in the file, so a falling block shows that the samples themselves are
    // reversed and not just the order of the blocks.
    EXPECT_LT(left[count - 1], left[0]);
    EXPECT_NEAR(left[count - 1], expectedAt(3.0), 2e-3);

    source.playSpeedItem.setPointValue(100, 0);
    // The object is made longer than the file, so that frame 120 lies inside the object but at 4.0
    // seconds, where the file has ended. The silence then comes from the file and not from the
    // object's range.
    object->end = 149;
    EXPECT_FALSE(soundAt(source, 120, count)) << "past the end of the medium";
}

TEST_F(MovieSources, ASecondAudioTrackIsChosenByTheTrackItemWithinTheFilesTracks) {
    // The two audio tracks hold different constant levels, so a single sample tells which track
    // was read.
    const std::string file =
        TestSupport::makeMedia("two_tracks.mp4", {"-f",   "lavfi", "-i",   "color=black:s=64x48:r=30:d=2",
                                                  "-f",   "lavfi", "-i",   "aevalsrc=0.25|0.25:s=48000:d=2",
                                                  "-f",   "lavfi", "-i",   "aevalsrc=0.5|0.5:s=48000:d=2",
                                                  "-map", "0:v",   "-map", "1:a",
                                                  "-map", "2:a",   "-c:v", "libx264",
                                                  "-c:a", "aac"})
            .string();
    auto& source = objectOf<Effect::MovieLoad>("動画ファイル", file, 59);
    EXPECT_EQ(source.getStreamInfo(1), 2);
    source.updateItemState();
    EXPECT_TRUE(source.trackItem.visible);
    // Tracks are counted from 0, so two of them give a maximum of 1.
    EXPECT_EQ(source.trackItem.maxValue, 1);

    const int count = scene->audioRate / 30;
    // Values beyond the file's tracks are brought back to the nearest one: 5 reads the last track
    // with 0.5 and -1 the first with 0.25.
    const std::pair<int, float> cases[] = {{0, 0.25f}, {1, 0.5f}, {5, 0.5f}, {-1, 0.25f}};
    for (const auto& [track, level] : cases) {
        source.trackItem.value = track;
        auto sound = soundAt(source, 10, count);
        ASSERT_TRUE(sound) << track;
        // The sample is taken from the middle of a block well inside the file, and the tolerance
        // allows for AAC being lossy.
        EXPECT_NEAR(sound->getChannelBuffer(0)[count / 2], level, 0.02) << "track value " << track;
    }
}

TEST_F(MovieSources, AFileWithoutSoundOrADeletedFileGivesNothing) {
    const std::string silent =
        TestSupport::makeMedia("silent.mp4", {"-f", "lavfi", "-i", "color=red:s=64x48:r=30:d=1", "-c:v", "libx264"})
            .string();
    auto& movie = objectOf<Effect::MovieLoad>("動画ファイル", silent, 29);
    EXPECT_FALSE(soundAt(movie, 0, 1600)) << "no audio stream";
    EXPECT_EQ(movie.getStreamInfo(1), 0);
    EXPECT_EQ(movie.getDisplayName(), "silent.mp4");

    const std::string moved = program->data().file("moved.mp4");
    const std::string movedSound = program->data().file("moved.wav");
    // The test works on copies, because it deletes them later and the generated files must stay as
    // they are.
    std::filesystem::copy_file(indexMovie(), moved);
    std::filesystem::copy_file(TestSupport::makeWave("tone.wav", "pcm_s16le", 48000, 1.0), movedSound);
    // Kept because objectOf puts the audio object in the member; it is put back before the movie
    // is read.
    const auto movieObject = object;
    auto& audio = objectOf<Effect::AudioLoad>("音声ファイル", movedSound, 29);
    EXPECT_TRUE(soundAt(audio, 0, 1600));
    object = movieObject;
    movie.fileItem.setFilePath(moved);
    movie.infoStamp = 0;
    // The movie is read successfully before its file is removed, as the sound was above, so the
    // empty results afterwards come from the deletion and not from a wrong path.
    ASSERT_EQ(frameShown(movie, 3), 3);
    // The file goes away under the program; the discard command lets go of what was read.
    std::filesystem::remove(moved);
    std::filesystem::remove(movedSound);
    Cache::CacheService::get().discard();
    // The value -1 means that no picture was given at all, as opposed to -2 for a picture in a
    // wrong colour.
    EXPECT_EQ(frameShown(movie, 3), -1);
    EXPECT_FALSE(movie.getWaveform());
    audio.infoStamp = 0;
    EXPECT_FALSE(soundAt(audio, 0, 1600)) << "silence";
}

TEST_F(MovieSources, ASceneSourceShowsTheOtherScenesFramesAtItsSpeed) {
    const std::string movie = indexMovie();
    auto& edit = System::Service<Edit::EditService>::get();
    auto played = edit.project.getScene(2);
    // The movie lies in scene 2 for all of its 120 frames, so every frame asked for through the
    // scene source below has a picture.
    auto inner = played->createObject("動画ファイル", 0, 0, 119);
    played->flushLayers();
    auto& movieSource = dynamic_cast<Effect::MovieLoad&>(*inner->effects.front());
    movieSource.fileItem.setFilePath(movie);

    object = scene->createObject("シーン", 0, 0, 59);
    scene->flushLayers();
    auto& source = dynamic_cast<Effect::SceneLoad&>(*object->effects.front());
    EXPECT_EQ(frameShown(source, 0), -1) << "scene 0: nothing";
    // Without a scene to show there is no name under which a picture could be cached.
    EXPECT_FALSE(source.cacheName(Render::effectFacts()));
    source.sceneItem.value = 2;
    source.playSpeedItem.setPointValue(200, 0);
    ASSERT_TRUE(source.loadMediaInfo(Render::effectFacts()));
    EXPECT_EQ(source.getStreamInfo(0), 1);
    // At speed 200 the object's frame 20 shows frame 40 of the other scene, which is also movie
    // frame 40, as the movie there starts at frame 0 with normal speed.
    for (int frame : {0, 5, 20}) EXPECT_EQ(frameShown(source, frame), 2 * frame) << frame;
}

TEST_F(MovieSources, ADroppedMovieFitsTheObjectAndTellsWhetherItHasSound) {
    const std::string sounding =
        TestSupport::makeMedia("with_sound.mp4",
                               {"-f", "lavfi", "-i", "color=red:s=64x48:r=30:d=2", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=2", "-c:v", "libx264", "-c:a", "aac", "-shortest"})
            .string();
    // The object starts with ten frames, shorter than either file, so the first arrival has to
    // lengthen it.
    object = scene->createObject("動画ファイル", 0, 0, 9);
    scene->flushLayers();
    auto& source = dynamic_cast<Effect::MovieLoad&>(*object->effects.front());
    struct Case {
        std::string path;
        int withAudio;
        int last;
    };
    // The sounding file comes twice, around the silent one, so the sound flag has to change in
    // both directions and the object has to grow from 60 to 120 frames and shrink back again. Two
    // seconds at 30 frames per second end at frame 59.
    const Case cases[] = {{sounding, 1, 59}, {indexMovie(), 0, 119}, {sounding, 1, 59}};
    for (const auto& c : cases) {
        // The path is delivered as an edit event and not set on the item, because it is the
        // handling of the event that sets the sound flag and the object's length.
        EXPECT_TRUE(TestSupport::sendEditEvent(object, Effect::EditEventKind::FileArrived, c.path)) << c.path;
        EXPECT_EQ(source.withAudio.value, c.withAudio) << c.path;
        EXPECT_EQ(source.getStreamInfo(0), c.withAudio) << c.path;
        EXPECT_EQ(object->end, c.last) << c.path;
    }
}

// The first piece of a split movie has its neighbour right after it: the same movie chosen again
// through its file row cannot grow the piece, so the piece plays the movie from its start for as
// long as it lasts, never past its own end.
TEST_F(MovieSources, AMovieChosenAgainOnTheFirstPieceOfASplitPlaysNoFurtherThanThePiece) {
    auto& edit = System::Service<Edit::EditService>::get();
    auto* panel = TestSupport::findPanel<Component::SettingComponent>();
    ASSERT_TRUE(panel);
    const std::string movie = indexMovie(); // 120 frames
    object = scene->createObject("動画ファイル", 0, 0, 9);
    scene->flushLayers();
    // The arrival makes the object as long as the movie, frames 0 to 119. The split at 90 then
    // leaves 0 to 89 and 90 to 119.
    ASSERT_TRUE(TestSupport::sendEditEvent(object, Effect::EditEventKind::FileArrived, movie));
    ASSERT_EQ(object->end, 119);
    edit.selectObject(object, false);
    Edit::EditCommand(edit).splitObject(90);
    const auto pieces = scene->getLayerEntry(0).objects;
    ASSERT_EQ(pieces.size(), 2u);
    const std::shared_ptr<Edit::Object> first = pieces.front();
    auto& source = dynamic_cast<Effect::MovieLoad&>(*first->effects.front());
    // The first and second point of the play position, in seconds: where the piece starts and ends
    // in the movie. The lambda reads them anew at each call, so it can be used before and after
    // the file is chosen.
    const auto range = [&source] {
        return std::pair{source.playPositionItem.getPointValue(0), source.playPositionItem.getPointValue(1)};
    };
    // The first piece has 90 frames, and 90 / 30 = 3.0 seconds.
    ASSERT_NEAR(range().second, 3.0, 1e-9) << "the split keeps the movie in place";

    edit.setFocusObject(first);
    // The panel takes over the focused object while the main loop runs. Its rows can be looked up
    // only once the blocks have been built for this object.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return panel->object == first && !panel->blocks.empty(); }));
    auto* row =
        dynamic_cast<Component::EffectItemFileControl*>(panel->blocks.front()->findItemControl(&source.fileItem));
    ASSERT_TRUE(row);
    // Stands in for the file dialog and answers at once with the same movie. It captures a local
    // variable by reference, so it is removed again right after its use.
    panel->seams.openFile = [&movie](std::string& path, const System::FileFilter&) {
        path = movie;
        return true;
    };
    row->chooseFile();
    panel->seams.openFile = nullptr;
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(first->end, 89);
    // The neighbour still starts at 90: it was neither moved nor overlapped by the first piece.
    EXPECT_EQ(pieces.back()->start, 90);
    const auto [start, end] = range();
    EXPECT_DOUBLE_EQ(start, 0.0);
    EXPECT_NEAR(end, 3.0, 1e-9) << "a 3-second piece";
}

TEST_F(MovieSources, AnotherSceneRefitsTheObjectToItsLength) {
    auto& edit = System::Service<Edit::EditService>::get();
    // A plain shape gives each of the two scenes its length: 60 frames for scene 2 and 90 for
    // scene 3.
    edit.project.getScene(2)->createObject("図形", 0, 0, 59);
    edit.project.getScene(2)->flushLayers();
    edit.project.getScene(3)->createObject("図形", 0, 0, 89);
    edit.project.getScene(3)->flushLayers();
    object = scene->createObject("シーン", 0, 0, 9);
    scene->flushLayers();
    auto& source = dynamic_cast<Effect::SceneLoad&>(*object->effects.front());
    for (const auto& [number, last] : {std::pair{2, 59}, std::pair{3, 89}}) {
        source.sceneItem.value = number;
        // The event carries the address of the item that changed, so the value has to be set
        // before it is sent.
        EXPECT_TRUE(TestSupport::sendEditEvent(object, Effect::EditEventKind::ItemChanged, &source.sceneItem))
            << number;
        EXPECT_EQ(object->end, last) << number;
    }
}

using Chains = std::vector<std::vector<std::shared_ptr<Effect::EffectBase>>>;

// Makes the scene 64 x 48 with one object per chain from layer 0 up, frames 0 to 59, as an edit
// would make it.
void fillScene(int number, Chains chains) {
    // All changes to the scene lie between the begin and the end of one update section, so they
    // form a single edit.
    auto& edit = System::Service<Edit::EditService>::get();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    auto scene = edit.project.getScene(number);
    scene->width = 64;
    scene->height = 48;
    int layer = 0;
    // The first chain gets layer 0 and each later one the next layer, so a source of the frame
    // buffer or of the previous object must come after the chains it is to read. The chains are
    // moved out and are empty afterwards.
    for (auto& chain : chains) scene->addObject(layer++, 0, 59)->effects = std::move(chain);
    scene->flushLayers();
    edit.endUpdateSection(section);
}

// Renders the current scene filled with the chains.
PaintTest::Frame renderChains(Chains chains) {
    // The scene is filled completely before the render instance is made and asked for a frame.
    fillScene(System::Service<Edit::EditService>::get().getCurrentScene()->number, std::move(chains));
    Render::RenderInstance render;
    return PaintTest::renderFrame(render.renderService.video, Render::RenderTaskType::Output);
}

// A scene source of the scene and its output at the top-left corner.
std::vector<std::shared_ptr<Effect::EffectBase>> sceneChain(int number) {
    // The effect is created by the service under its registered name, so the real source is
    // tested, while the output is a test double that only places the picture.
    auto effect = Effect::EffectService::get().createEffect("シーン");
    dynamic_cast<Effect::SceneLoad&>(*effect).sceneItem.value = number;
    return {effect, std::make_shared<PaintTest::PlacedOutput>(0, 0)};
}

// Sets both switches explicitly, so the tests do not depend on the effect's defaults.
std::shared_ptr<Effect::EffectBase> frameSource(bool keepAlpha, bool clear) {
    auto effect = Effect::EffectService::get().createEffect("フレームバッファ");
    auto& frame = dynamic_cast<Effect::FrameLoad&>(*effect);
    frame.keepAlpha.value = keepAlpha;
    frame.clearFrameBuffer.value = clear;
    return effect;
}

TEST_F(MovieSources, TheFrameBufferSourceCopiesWhatLiesBelowAndMayClearIt) {
    const PaintTest::Rgba red{1, 0, 0, 1}, none{0, 0, 0, 0};
    struct Case {
        const char* what;
        PaintTest::Rgba below;
        bool keepAlpha, clear;
        std::vector<PaintTest::Probe> probes;
    };
    // The block covers the whole 64 x 48 scene and the copy is placed at x = 32, so only its left
    // half stays in the picture. When the frame buffer is cleared, columns 0 to 31 are empty and
    // the copy fills 32 to 63; when it is kept, both halves are red. Without keepAlpha the
    // half-transparent red keeps its colour value 0.5 and gets alpha 1.
    const Case cases[] = {
        {"cleared", red, true, true, {{4, 4, none}, {31, 40, none}, {32, 4, red}, {63, 47, red}}},
        {"kept", red, true, false, {{4, 4, red}, {32, 4, red}, {63, 47, red}}},
        {"opaque copy", {0.5f, 0, 0, 0.5f}, false, true, {{4, 4, none}, {40, 4, {0.5f, 0, 0, 1}}}},
    };
    for (const auto& c : cases) {
        // A new program for each: an empty scene.
        program.reset();
        program = std::make_unique<TestSupport::InProcessProgram>();
        const auto frame =
            renderChains({PaintTest::block(0, 0, 64, 48, c.below),
                          {frameSource(c.keepAlpha, c.clear), std::make_shared<PaintTest::PlacedOutput>(32, 0)}});
        PaintTest::expectPixels(frame, c.probes, c.what);
    }
}

TEST_F(MovieSources, PreviousObjectSourcesInARowPassTheFirstImageOn) {
    const PaintTest::Rgba green{0, 1, 0, 1}, none{0, 0, 0, 0};
    const auto previous = [] { return Effect::EffectService::get().createEffect("直前オブジェクト"); };
    // Each picture is placed 16 further to the right. The third object stands behind another
    // previous-object source, so green at x = 36 shows that the block's image went through the
    // second one.
    const auto frame = renderChains({PaintTest::block(0, 0, 16, 16, green),
                                     {previous(), std::make_shared<PaintTest::PlacedOutput>(16, 0)},
                                     {previous(), std::make_shared<PaintTest::PlacedOutput>(32, 0)}});
    // The last two probes lie to the right of the third picture and below the 16 rows of the
    // second, so a copy that is too large or repeated would be noticed.
    PaintTest::expectPixels(frame, {{4, 4, green}, {20, 4, green}, {36, 4, green}, {52, 4, none}, {20, 20, none}},
                            "previous objects");
}

TEST_F(MovieSources, ASceneThatShowsItselfGivesATransparentPictureAndNoHang) {
    const PaintTest::Rgba green{0, 1, 0, 1}, blue{0, 0, 1, 1}, none{0, 0, 0, 0};
    // A scene: a 16 x 16 block at (x, 0) when x >= 0, then a source of scene `shows` above it.
    struct Scene {
        // A negative x leaves out the block, so that the scene holds nothing but its source.
        int number, x;
        PaintTest::Rgba colour;
        int shows;
    };
    struct Case {
        const char* what;
        int current; // the scene rendered
        std::vector<Scene> scenes;
        std::vector<PaintTest::Probe> probes;
    };
    // Where scenes 1 and 2 show each other, rendering 1 draws its green block and then scene 2
    // with the blue block at 32. The source inside scene 2 leads back to 1 and stays transparent
    // there, so each block appears once. The cases that start from scene 0 enter the same circles
    // from outside.
    const Case cases[] = {
        {"the current scene shows itself", 1, {{1, 0, green, 1}}, {{4, 4, green}, {40, 30, none}}},
        {"a shown scene shows itself", 0, {{0, -1, none, 1}, {1, 0, green, 1}}, {{4, 4, green}, {40, 30, none}}},
        {"two scenes show each other",
         1,
         {{1, 0, green, 2}, {2, 32, blue, 1}},
         {{4, 4, green}, {36, 4, blue}, {40, 30, none}}},
        {"through a third",
         0,
         {{0, -1, none, 1}, {1, 0, green, 2}, {2, 32, blue, 1}},
         {{4, 4, green}, {36, 4, blue}, {40, 30, none}}},
    };
    for (const auto& c : cases) {
        // The old program is taken down before the new one is made, so two never exist at once and
        // no scene is left over from the case before.
        program.reset();
        program = std::make_unique<TestSupport::InProcessProgram>();
        for (const auto& scene : c.scenes) {
            Chains chains;
            if (scene.x >= 0) chains.push_back(PaintTest::block(scene.x, 0, 16, 16, scene.colour));
            chains.push_back(sceneChain(scene.shows));
            // A scene may name another that is filled only later in this loop, since the source
            // holds just its number.
            fillScene(scene.number, std::move(chains));
        }
        // The current scene is chosen after all scenes are filled, and it is the one the render
        // starts from.
        System::Service<Edit::EditService>::get().setCurrentScene(c.current);
        Render::RenderInstance render;
        PaintTest::expectPixels(PaintTest::renderFrame(render.renderService.video, Render::RenderTaskType::Output),
                                c.probes, c.what);
    }
}

TEST_F(MovieSources, ASceneThatHearsItselfGivesSilenceAndNoHang) {
    // A scene: a tone (a ramp, or the constant 0.25 when not `ramp`) on layer 0 when `tone`, then a
    // source of scene `hears` with its sound output.
    struct Scene {
        int number;
        bool tone, ramp;
        int hears;
    };
    struct Case {
        const char* what;
        int current;
        std::vector<Scene> scenes;
        float constant; // what the left channel holds above the ramp
    };
    // Where scenes 1 and 2 hear each other, the ramp of 1 and the constant 0.25 of 2 are added
    // once each, and the way back from 2 to 1 is silent. A scene that hears only itself adds
    // nothing to its own ramp.
    const Case cases[] = {
        {"the current scene hears itself", 1, {{1, true, true, 1}}, 0.0f},
        {"a heard scene hears itself", 0, {{0, false, false, 1}, {1, true, true, 1}}, 0.0f},
        {"two scenes hear each other", 1, {{1, true, true, 2}, {2, true, false, 1}}, 0.25f},
        {"through a third", 0, {{0, false, false, 1}, {1, true, true, 2}, {2, true, false, 1}}, 0.25f},
    };
    // The frame has 48000 / 30 = 1600 samples, which holds only because every scene is given these
    // rates below.
    constexpr int frame = 12, count = 1600;
    for (const auto& c : cases) {
        program.reset();
        program = std::make_unique<TestSupport::InProcessProgram>();
        auto& edit = System::Service<Edit::EditService>::get();
        {
            // One update section covers all the scenes of the case and the choice of the current
            // one.
            Edit::UpdateSection section;
            edit.beginUpdateSection(section);
            for (const auto& made : c.scenes) {
                auto scene = edit.project.getScene(made.number);
                scene->audioRate = 48000;
                scene->setFrameRate(30, 1);
                if (made.tone) {
                    auto tone = std::make_shared<AudioTest::ToneSource>("tone", nullptr);
                    tone->ramp = made.ramp;
                    AudioTest::addTone(*scene, 0, tone);
                }
                auto source = Effect::EffectService::get().createEffect("シーン");
                dynamic_cast<Effect::SceneLoad&>(*source).sceneItem.value = made.hears;
                // The scene source lies on layer 1, above the tone on layer 0, and lasts well
                // beyond the frame that is requested.
                scene->addObject(1, 0, 299)->effects = {source, std::make_shared<AudioTest::MixOutput>("out", nullptr)};
                scene->flushLayers();
            }
            edit.setCurrentScene(c.current);
            edit.endUpdateSection(section);
        }
        Render::RenderInstance render;
        std::promise<std::vector<float>> delivered;
        render.renderService.audio.requestRenderingAudio(
            Render::RenderTaskType::Output, frame, [&](int, Media::AudioBuffer& block) {
                // The left channel is copied into a vector inside the callback, so the test does
                // not need the block after the callback has returned.
                delivered.set_value({block.getChannelBuffer(0), block.getChannelBuffer(0) + block.getSampleCount()});
            });
        auto heard = delivered.get_future();
        // The limited wait turns scenes that call each other without end into a failed test; a
        // plain get would wait forever.
        ASSERT_EQ(heard.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.what;
        const auto left = heard.get();
        ASSERT_EQ(left.size(), std::size_t(count)) << c.what;
        // The block of frame 12 starts at sample 12 x 1600 = 19200, and its first, middle and last
        // samples are compared with the ramp counted from there.
        for (int i : {0, count / 2, count - 1})
            EXPECT_NEAR(left[i], AudioTest::rampLeft(frame * count + i) + c.constant, 1e-4) << c.what << " at " << i;
    }
}

} // namespace
