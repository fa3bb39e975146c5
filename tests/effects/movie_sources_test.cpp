// The movie and audio file sources apart from the caches: the track played, the name shown, the
// track item, the stream questions and the edit events that need no object.
#include "effects/movie_sources.h"

#include "effect/effect_file_services.h"
#include "foundation/event_service.h"
#include "foundation/ini_file.h"
#include "foundation/service.h"
#include "media/image_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/cache/input_source.h"
#include "tests/captured_log.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace {

using namespace Effect;

// Files the readers know, by path.
class FakeFiles : public EffectFileServices {
public:
    // Registers itself as the process-wide file services, and the destructor puts null back, so
    // two of these must not be alive at once: the first to go would unregister the other.
    FakeFiles() { setEffectFileServices(this); }
    ~FakeFiles() override { setEffectFileServices(nullptr); }
    bool isSvgFile(std::string_view) override { return false; }
    bool loadsAsSvgDocument(std::string_view) override { return false; }
    bool isMediaExtension(std::string_view) override { return true; }
    // Audio requests are not checked against hasAudio, so a silent movie opens as audio too and
    // its facts tell that it has no sound.
    std::optional<MediaFileFacts> openMediaFile(std::string_view path, EffectMedia kind) override {
        auto found = files.find(std::string(path));
        if (found == files.end() || (kind == EffectMedia::Video && !found->second.hasVideo)) return std::nullopt;
        return found->second;
    }
    unsigned mediaChangeCounter() override { return 1; }
    std::map<std::string, MediaFileFacts> files;
};

// Two seconds of 30 frames per second, with the given audio tracks (none: no sound).
MediaFileFacts movie(int audioTracks) {
    // The numbers agree with one another: 60 frames at 30/1 and 96000 samples at 48000 per second
    // both last two seconds.
    MediaFileFacts facts;
    facts.hasVideo = true;
    facts.hasAudio = audioTracks > 0;
    facts.frameCount = 60;
    facts.rate = 30;
    facts.scale = 1;
    facts.pixelFormat = 87;
    facts.sampleCount = audioTracks > 0 ? 96000 : 0;
    facts.sampleRate = 48000;
    facts.videoTrackCount = 1;
    facts.audioTrackCount = audioTracks;
    facts.hasTrackCounts = true;
    return facts;
}

EditEvent itemChanged(EffectItem& item) {
    EditEvent event;
    event.kind = EditEventKind::ItemChanged;
    event.detail = &item;
    return event;
}

class FileSources : public BuiltinTest::Registry {
protected:
    // The fake files, a member, are registered before the registry is set up. A path not added
    // here counts as unreadable.
    void SetUp() override {
        Registry::SetUp();
        files.files["/m/silent.mp4"] = movie(0);
        files.files["/m/one.mp4"] = movie(1);
        files.files["/m/three.mp4"] = movie(3);
    }
    FakeFiles files;
};

TEST(PlayedTrack, IsTheValueWithinTheFilesTracks) {
    struct Case {
        int value, tracks;
        unsigned played;
    };
    // The stored value is clamped to 0 up to tracks - 1: 5 of 2 gives 1, and -1 of 3 gives 0. With
    // no tracks that range is empty and the answer is 0.
    const Case cases[] = {{0, 0, 0}, {3, 1, 0}, {1, 2, 1}, {5, 2, 1}, {-1, 3, 0}, {2, 3, 2}};
    for (const auto& c : cases) EXPECT_EQ(playedTrack(c.value, c.tracks), c.played) << c.value << " of " << c.tracks;
}

TEST_F(FileSources, TheNameShownIsTheTextAfterTheLastSlash) {
    MovieLoad movieSource;
    AudioLoad audioSource;
    EXPECT_EQ(movieSource.getDisplayName(), "動画ファイル");
    EXPECT_EQ(audioSource.getDisplayName(), "音声ファイル");
    movieSource.fileItem.setFilePath("/素材/a\\b 01.mp4");
    audioSource.fileItem.setFilePath("tone.wav");
    EXPECT_EQ(movieSource.getDisplayName(), "a\\b 01.mp4") << "a backslash is part of the name";
    EXPECT_EQ(audioSource.getDisplayName(), "tone.wav");
}

TEST_F(FileSources, TheTrackItemShowsOnlyForSeveralTracks) {
    struct Case {
        const char* path;
        int maximum;
        bool visible;
    };
    // The highest choice is the track count less one, so three tracks give 2. A file that cannot
    // be opened ends like one with a single track: highest 0 and the item hidden.
    const Case cases[] = {{"/m/three.mp4", 2, true}, {"/m/one.mp4", 0, false}, {"/m/gone.mp4", 0, false}};
    for (const auto& c : cases) {
        MovieLoad source;
        source.fileItem.setFilePath(c.path);
        source.updateItemState();
        EXPECT_EQ(source.trackItem.maxValue, c.maximum) << c.path;
        EXPECT_EQ(source.trackItem.visible, c.visible) << c.path;
    }
}

TEST_F(FileSources, TheStreamQuestionsAnswerTheSoundOfTheFile) {
    MovieLoad source;
    EXPECT_EQ(source.getStreamInfo(0), 0);
    // Sound needs both the switch and a file with sound, so the switch is tried alone first.
    source.withAudio.value = 1;
    EXPECT_EQ(source.getStreamInfo(0), 0) << "no file: no sound";
    source.fileItem.setFilePath("/m/three.mp4");
    EXPECT_EQ(source.getStreamInfo(0), 1);
    EXPECT_EQ(source.getStreamInfo(1), 3);
    EXPECT_EQ(source.getStreamInfo(2), 0);
    source.fileItem.setFilePath("/m/silent.mp4");
    EXPECT_EQ(source.getStreamInfo(1), 0);
}

TEST_F(FileSources, SeparatingTheAudioSetsTheTrack) {
    MovieLoad source;
    source.fileItem.setFilePath("/m/three.mp4");
    EditEvent separated;
    separated.kind = EditEventKind::AudioSeparated;
    // The detail of this event is a track number. The result stays false though the track was
    // taken, so it does not tell whether the event had an effect.
    separated.detail = 2;
    EXPECT_FALSE(source.editEvent(separated));
    EXPECT_EQ(source.trackItem.value, 2);
    AudioLoad audio;
    EXPECT_FALSE(audio.editEvent(separated)) << "the audio source takes no track this way";
    EXPECT_EQ(audio.trackItem.value, 0);
}

TEST_F(FileSources, AnUnreadableFileIsClearedAndReported) {
    Event::EventService events;
    TestSupport::CapturedLog log;
    MovieLoad movieSource;
    movieSource.withAudio.value = 1;
    AudioLoad audioSource;
    for (EffectBase* source : {static_cast<EffectBase*>(&movieSource), static_cast<EffectBase*>(&audioSource)}) {
        auto& file = source == &movieSource ? movieSource.fileItem : audioSource.fileItem;
        // FakeFiles accepts any extension, so the refusal of notes.txt comes from openMediaFile,
        // which does not know the path.
        file.setFilePath("/m/notes.txt");
        auto changed = itemChanged(file);
        EXPECT_FALSE(source->editEvent(changed)) << source->name;
        EXPECT_EQ(file.path, "") << source->name;
    }
    EXPECT_EQ(movieSource.withAudio.value, 0);
    events.dispatchPending();
    const auto errors = log.texts("ERROR");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "show error dialog.\nこのファイルには対応していません"), 2);
    EXPECT_TRUE(movieSource.canOpenFile(nullptr, "/m/one.mp4"));
    EXPECT_FALSE(movieSource.canOpenFile(nullptr, "/m/notes.txt"));
}

// ---- frames through the image cache

// Movie files of 60 frames at 30 per second; the frames it read.
class FrameInput : public Cache::InputSource {
public:
    // The path comes back unchanged for any track, so the plain file path can be used as the key
    // when the store is asked below.
    std::string makeMultiTrackFileName(std::string_view path, unsigned int) override { return std::string(path); }
    // Seconds become the nearest frame, held to 0 through 59: 2.0 s would be frame 60 and gives
    // 59.
    std::optional<int> videoFrameAt(const std::string&, double time) override {
        return static_cast<int>(std::clamp(std::round(time * 30.0), 0.0, 59.0));
    }
    // The lock guards reads, since the cache may decode on a loader thread.
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string&, int frame) override {
        std::lock_guard lock(mutex);
        reads.insert(frame);
        return Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8Unorm, 2, 2);
    }
    std::mutex mutex;
    std::set<int> reads;
};

// The frame a movie object shows is asked for ahead of its draw, and the one it shows a frame
// later with it, so that the loader decodes that one while this one is drawn.
TEST_F(FileSources, APrefetchAlsoAsksForTheFrameShownOneFrameLater) {
    struct Case {
        int frame; // of the object, frames 0-59 of a 30/1 scene
        double speed; // percent
        std::set<int> read; // movie frames
    };
    // At 200% object frame 10 shows movie frame 20 and frame 11 shows 22, so 21 is not asked for.
    // At -100% the movie runs back from its end: 60 - 10 = 50, then 49. At 0% both frames fall on
    // 0, leaving one entry.
    const Case cases[] = {
        {10, 100, {10, 11}}, {0, 100, {0, 1}}, {59, 100, {59}}, // the object's last frame has no next
        {10, 200, {20, 22}}, {10, 0, {0}},     {10, -100, {50, 49}},
    };
    Edit::Scene scene{0, 0};
    System::IniFile ini;
    auto object = std::make_shared<Edit::Object>();
    object->start = 0;
    object->end = 59;
    for (const Case& c : cases) {
        // A new input and cache for each case, so that a frame loaded by an earlier case cannot
        // stand in for a read that did not happen.
        FrameInput input;
        System::Service<Cache::CacheService>::acquire(input, ini, nullptr, Cache::SceneFrames{});
        MovieLoad source;
        source.fileItem.setFilePath("/m/one.mp4");
        source.playSpeedItem.setPointValue(c.speed, 0);
        EffectContext context;
        context.facts = MovementTest::model().facts();
        context.scene = &scene;
        context.frame = c.frame;
        context.time = c.frame;
        context.setObject(object);
        source.prefetchVideo(context);
        auto& store = Cache::findImageCache()->store();
        // Frames outside the expected set are asked for too and must come back empty. The waiting
        // also lets the requested loads end before reads is compared.
        for (int frame = 0; frame < 60; ++frame)
            EXPECT_EQ(static_cast<bool>(store.waitFor({"/m/one.mp4", frame})), c.read.contains(frame))
                << "frame " << c.frame << " at " << c.speed << "%: movie frame " << frame;
        EXPECT_EQ(input.reads, c.read) << "frame " << c.frame << " at " << c.speed << "%";
        // The service was handed input by reference, so it is released before input goes out of
        // scope at the end of the loop body.
        System::Service<Cache::CacheService>::release();
    }
}

} // namespace
