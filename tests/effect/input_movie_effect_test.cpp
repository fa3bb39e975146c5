/*
 * Checks how a movie or scene source turns an object's frames into a position in its medium, and
 * how the object's length and the source's play range follow each other. The fixture puts a source
 * on an object in a scene of 30 frames per second, with a fake model that writes each edit step
 * into a trace and a fake reader that knows a table of paths. A test sets the items, sends an edit
 * event or asks for a position at a frame, then compares lengths, ranges and traces. Other tests
 * cover when the medium's facts are read again, two threads reading them at once, and the texts
 * shown to the user.
 */
#include "effect/input_movie_effect.h"

#include "effect/effect_file_services.h"
#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "tests/captured_log.h"
#include "tests/effect/fake_model_environment.h"
#include "tests/effect/registry_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>
#include <thread>

namespace {

using namespace Effect;

// A file source as the movie and audio sources wire it.
class FileSource : public EffectBase, public InputMultiTrackMovieEffect {
public:
    // The items are members, so they exist before this body takes their addresses. The pointers
    // are set before setupPlayPositionItem, which takes no arguments and can find the items only
    // through them. The kind given here is the one the reader is asked for; media stays VideoAudio
    // for both kinds.
    explicit FileSource(EffectMedia kind = EffectMedia::Video) {
        name = "動画ファイル";
        role = EffectRole::Input;
        media = EffectMedia::VideoAudio;
        playPosition = &positionItem;
        playSpeed = &speedItem;
        file = &fileItem;
        loop = &loopItem;
        track = &trackItem;
        mediaKind = kind;
        setupPlayPositionItem();
    }
    EffectItemNumber positionItem{&items, "再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile fileItem{&items, ItemType::File, "ファイル"};
    EffectItemInteger trackItem{&items, ItemType::Integer, "トラック"};
    EffectItemCheck loopItem{&items, ItemType::Check, "ループ再生"};
};

// A source whose medium is a scene: it sets the scene pointer where FileSource sets file, loop and
// track.
class SceneSource : public EffectBase, public InputMovieEffect {
public:
    SceneSource() {
        playPosition = &positionItem;
        playSpeed = &speedItem;
        scene = &sceneItem;
        setupPlayPositionItem();
    }
    EffectItemNumber positionItem{&items, "再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemScene sceneItem{&items, ItemType::Scene, "シーン"};
};

// Readers that know a few files; each open is counted, and overlapping opens are noticed.
class FakeMedia : public EffectFileServices {
public:
    // The services are one global pointer, so only one FakeMedia may live at a time; the
    // destructor clears the pointer before the object is gone.
    FakeMedia() { setEffectFileServices(this); }
    ~FakeMedia() override { setEffectFileServices(nullptr); }

    bool isSvgFile(std::string_view) override { return false; }
    bool loadsAsSvgDocument(std::string_view) override { return false; }
    bool isMediaExtension(std::string_view) override { return true; }
    std::optional<MediaFileFacts> openMediaFile(std::string_view path, EffectMedia kind) override {
        // The number of opens in progress, this one included. The loop below raises mostAtOnce to
        // it: a failed exchange reloads seen, and the loop ends once the stored maximum is at
        // least as large. Two overlapping opens therefore leave 2 there, whichever thread gets in
        // first.
        const int inside = ++opening;
        int seen = mostAtOnce.load();
        while (inside > seen && !mostAtOnce.compare_exchange_weak(seen, inside)) {}
        // The pause keeps an open in progress long enough for a second thread to run into it.
        if (slowOpen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Counted before the path is looked up, so a failed open counts too.
        ++opens;
        --opening;
        auto found = files.find(std::string(path));
        if (found == files.end()) return std::nullopt;
        // A sound file refuses a reader that wants video, while a request for audio gets the facts
        // of any known file.
        if (kind == EffectMedia::Video && !found->second.hasVideo) return std::nullopt;
        return found->second;
    }
    // While advancing, no two questions get the same answer, so facts stamped with an earlier
    // counter are out of date at the next call.
    unsigned mediaChangeCounter() override { return advancing ? ++counter : counter.load(); }

    std::map<std::string, MediaFileFacts> files;
    std::atomic<unsigned> counter{1};
    bool advancing = false; // every question sees a new counter
    bool slowOpen = false;
    std::atomic<int> opens{0};
    std::atomic<int> opening{0};
    std::atomic<int> mostAtOnce{0};
};

// A movie of the given seconds at 30 frames per second, with 48 kHz stereo sound.
MediaFileFacts movie(int seconds) {
    // Picture and sound last equally long: for 10 seconds, 300 frames and 480000 samples. Tests
    // that need the two to differ change one of the counts afterwards.
    MediaFileFacts facts;
    facts.hasVideo = true;
    facts.hasAudio = true;
    facts.frameCount = 30LL * seconds;
    facts.width = 1920;
    facts.height = 1080;
    facts.rate = 30;
    facts.scale = 1;
    facts.pixelFormat = 87;
    facts.sampleCount = 48000LL * seconds;
    facts.sampleRate = 48000;
    facts.channels = 2;
    facts.bitsPerSample = 16;
    facts.sampleFormat = 1;
    facts.readerName = "FFmpeg";
    return facts;
}

class InputMovie : public RegistryTest::Fixture {
protected:
    void SetUp() override {
        RegistryTest::Fixture::SetUp();
        scene.rate = 30;
        scene.scale = 1;
        model.defaultScene = scene;
        section.scene = &scene;
        object->start = 0;
        object->end = 0;
        media.files["/m/ten.mp4"] = movie(10);
        source = std::make_unique<FileSource>();
    }

    // The event points at the fixture's own section and object, so it sees later changes to them
    // and must not outlive the test.
    EditEvent event(int kind) {
        EditEvent e;
        e.facts = model.facts();
        e.kind = kind;
        e.section = &section;
        e.object = object.get();
        return e;
    }
    // A source whose object plays the ten-second movie: fitted to it at the given speed.
    void openMovie(double speed) {
        source->speedItem.setPointValue(speed, 0);
        source->fileItem.path = "/m/ten.mp4";
        auto e = event(EditEventKind::ItemChanged);
        ASSERT_TRUE(source->openFile(e));
        // A failed ASSERT returns from this helper only, and the test that called it goes on. The
        // trace is cleared so that a test compares just the steps it causes itself.
        model.trace.clear();
    }
    // Time is counted in frames of the scene, so 30 is one second; the frame number is the time
    // with its fraction cut off.
    EffectContextCommon contextAt(double time) {
        EffectContextCommon context;
        context.facts = model.facts();
        context.scene = &scene;
        context.object = object;
        context.frame = static_cast<int>(time);
        context.time = time;
        return context;
    }

    // Members are destroyed in reverse order, so the source goes before the reader services and
    // the model it was used with.
    ModelTest::FakeModel model;
    FakeMedia media;
    Edit::Scene scene;
    Edit::UpdateSection section;
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    std::unique_ptr<FileSource> source;
};

// The length in frames is the medium's length divided by the size of the speed: 300 frames at 200
// % take 150, so the last frame is 149. The sign only turns the direction and leaves the length
// alone. At 5 % the movie would need 6000 frames; the open still succeeds, but the object keeps
// its 10 frames and nothing is traced.
TEST_F(InputMovie, OpeningAFileFitsTheObjectToTheWholeMediumAtItsSpeed) {
    struct Case {
        double speed;
        int end; // the object's last frame afterwards
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {100, 299, {"flags", "undo object 0-9", "resize 300 end"}},
        {200, 149, {"flags", "undo object 0-9", "resize 150 end"}},
        {-100, 299, {"flags", "undo object 0-9", "resize 300 end"}},
        {5, 9, {}}, // too slow to fit: the length stays
    };
    for (const auto& c : cases) {
        object->end = 9;
        model.trace.clear();
        // A fresh source for each case, so that no facts or play range remain from the case
        // before.
        source = std::make_unique<FileSource>();
        source->speedItem.setPointValue(c.speed, 0);
        source->fileItem.path = "/m/ten.mp4";
        auto e = event(EditEventKind::ItemChanged);
        EXPECT_TRUE(source->openFile(e)) << c.speed;
        EXPECT_EQ(object->end, c.end) << c.speed;
        EXPECT_EQ(model.trace, c.trace) << c.speed;
        // The play range restarts at the medium's whole length.
        EXPECT_EQ(source->positionItem.getPointValue(0), 0.0);
        EXPECT_EQ(source->positionItem.getPointValue(1), 10.0);
    }
}

TEST_F(InputMovie, ADroppedFileFitsWithoutUndoOrFlagsAndWithoutResetOnlyShortens) {
    object->end = 9;
    // FileArrived stands for a drop: the same fit as an opened file, but the trace holds the
    // resize alone.
    auto dropped = event(EditEventKind::FileArrived);
    EXPECT_TRUE(source->setFile(dropped, "/m/ten.mp4"));
    EXPECT_EQ(source->fileItem.path, "/m/ten.mp4");
    EXPECT_EQ(object->end, 299);
    EXPECT_EQ(model.trace, std::vector<std::string>{"resize 300 end"});

    // Without reset a longer play range never lengthens the object.
    model.trace.clear();
    // The play range is still 0 to 10 seconds, which is 300 frames. An object of 100 frames is
    // shorter and stays as it is, and the call returns false; one of 400 frames is cut to end at
    // 299.
    object->end = 99;
    auto changed = event(EditEventKind::ItemChanged);
    EXPECT_FALSE(source->fitObjectLength(changed, false));
    EXPECT_EQ(object->end, 99);
    object->end = 399;
    EXPECT_TRUE(source->fitObjectLength(changed, false));
    EXPECT_EQ(object->end, 299);
}

// The next object starts at frame 120: opening the ten-second movie leaves the object four
// seconds, and its play range is what those four seconds play, from where the play starts.
TEST_F(InputMovie, AFileOpenedWhereANeighbourLeavesLessRoomPlaysNoFurtherThanTheObject) {
    model.lastFreeFrame = 119;
    struct Case {
        double speed, start, end;
    };
    // Frames 0 to 119 are four seconds, which play 4 seconds of the medium at 100 % and 8 at 200
    // %. Backward play starts at the range's end, so there the end stays at 10 and the start moves
    // up: 10 - 4 = 6, and 10 - 8 = 2.
    for (const Case c : {Case{100, 0, 4}, Case{200, 0, 8}, Case{-100, 6, 10}, Case{-200, 2, 10}}) {
        object->end = 9;
        source = std::make_unique<FileSource>();
        source->speedItem.setPointValue(c.speed, 0);
        source->fileItem.path = "/m/ten.mp4";
        auto e = event(EditEventKind::ItemChanged);
        EXPECT_TRUE(source->openFile(e)) << c.speed;
        EXPECT_EQ(object->end, 119) << c.speed;
        EXPECT_NEAR(source->positionItem.getPointValue(0), c.start, 1e-9) << c.speed;
        EXPECT_NEAR(source->positionItem.getPointValue(1), c.end, 1e-9) << c.speed;
    }
}

TEST_F(InputMovie, FittingNeedsOneSpeedStraightThroughTheMedium) {
    openMovie(100);
    // Each entry breaks one condition of a fit and leaves the others met: looping, a midpoint in
    // the object, a moving speed, a moving position, and a file that cannot be read.
    const std::function<void(FileSource&, Edit::Object&)> refusals[] = {
        [](FileSource& s, Edit::Object&) { s.loopItem.value = true; },
        [](FileSource&, Edit::Object& o) { o.midpoints = {5}; },
        [](FileSource& s, Edit::Object&) { s.speedItem.setMovement(Effect::linearSpeedMovement); },
        [](FileSource& s, Edit::Object&) { s.positionItem.setMovement(Effect::linearSpeedMovement); },
        [](FileSource& s, Edit::Object&) { s.fileItem.path = "/m/missing.mp4"; },
    };
    for (const auto& refuse : refusals) {
        source = std::make_unique<FileSource>();
        source->fileItem.path = "/m/ten.mp4";
        // Ten frames are far from the 300 that a fit would give, so a fit that wrongly went
        // through would show in the end frame. The midpoints are cleared because the object is
        // shared by all rounds, while the source is new in each.
        object->end = 9;
        object->midpoints.clear();
        refuse(*source, *object);
        auto e = event(EditEventKind::ItemChanged);
        EXPECT_FALSE(source->fitObjectLength(e, true));
        EXPECT_FALSE(source->fitObjectToMediaLength(e));
        EXPECT_EQ(object->end, 9);
    }
}

TEST_F(InputMovie, ASpeedChangeResizesTheObjectEitherWay) {
    openMovie(100);
    source->speedItem.setPointValue(50, 0);
    auto e = event(EditEventKind::ItemChanged);
    EXPECT_TRUE(source->fitObjectToMediaLength(e));
    // Half speed doubles the 300 frames to 600; the 400 % below leaves 300 / 4 = 75, so the last
    // frame is 74.
    EXPECT_EQ(object->end, 599);
    // No change flags: they would rebuild the setting panel under the speed being typed.
    EXPECT_EQ(model.trace, (std::vector<std::string>{"undo object 0-299", "resize 600 end"}));
    source->speedItem.setPointValue(400, 0);
    EXPECT_TRUE(source->fitObjectToMediaLength(e));
    EXPECT_EQ(object->end, 74);
    // At speed 0 the medium never ends: the length stays.
    source->speedItem.setPointValue(0, 0);
    EXPECT_FALSE(source->fitObjectToMediaLength(e));
    EXPECT_EQ(object->end, 74);
}

TEST_F(InputMovie, AFittedLengthStaysWithinTheFramesAnIntCounts) {
    media.files["/m/endless.mp4"] = movie(10);
    // At 30 frames per second this medium has far more frames than an int can number, so the
    // object's last frame stops at INT_MAX.
    media.files["/m/endless.mp4"].frameCount = 1'000'000'000'000LL;
    object->start = 10;
    object->end = 19;
    auto e = event(EditEventKind::FileArrived);
    source->setFile(e, "/m/endless.mp4");
    // From frame 10 to INT_MAX, both included. The subtraction comes first because INT_MAX + 1
    // would overflow.
    EXPECT_EQ(model.trace, std::vector<std::string>{System::format("resize %d end", INT_MAX - 10 + 1)});
    EXPECT_EQ(object->end, INT_MAX);
}

TEST_F(InputMovie, PlayingForwardBackwardAndLooping) {
    // Opening the file also loads the medium's length of 10 seconds, on which the value for
    // outside the range depends.
    openMovie(100);
    object->end = 299;
    struct Case {
        const char* what;
        double speed;
        bool loop;
        double rangeStart, rangeEnd;
        double time;
        double position, inRange;
    };
    // The range is half open: a position at its end already counts as outside. That is why
    // backward play, which begins exactly at the end, gives 10 as its position but 11 in range at
    // frame 0.
    const double past = 11.0; // the medium's length + 1: outside the range
    // A loop takes the time played modulo the range's length. In the range 2 to 4, frame 90 is 3
    // seconds, one turn of 2 and 1 more, so forward play is at 2 + 1 and backward play at 4 - 1,
    // both 3. A range of length zero has no turn to take and gives its start.
    const Case cases[] = {
        {"forward start", 100, false, 0, 10, 0, 0, 0},
        {"forward 1 s", 100, false, 0, 10, 30, 1, 1},
        {"forward past the end is held", 100, false, 0, 4, 150, 4, past},
        {"backward starts at the range end", -100, false, 0, 10, 0, 10, past},
        {"backward counts down", -100, false, 0, 10, 30, 9, 9},
        {"backward at the last frame", -100, false, 0, 10, 299, 10 - 299 / 30.0, 10 - 299 / 30.0},
        {"loop wraps to the range start", 100, true, 2, 4, 60, 2, 2},
        {"loop inside the second turn", 100, true, 2, 4, 90, 3, 3},
        {"backward loop", -100, true, 2, 4, 90, 3, 3},
        {"zero-length range gives its start", 100, true, 3, 3, 45, 3, past},
    };
    for (const auto& c : cases) {
        source->speedItem.setPointValue(c.speed, 0);
        source->loopItem.value = c.loop;
        source->positionItem.setPointValue(c.rangeStart, 0);
        source->positionItem.setPointValue(c.rangeEnd, 1);
        const auto context = contextAt(c.time);
        EXPECT_NEAR(source->getPlayPosition(context), c.position, 1e-9) << c.what;
        EXPECT_NEAR(source->getPlayPositionInRange(context), c.inRange, 1e-9) << c.what;
    }
}

TEST_F(InputMovie, TheSpeedIsIntegratedSectionBySection) {
    object->end = 89;
    object->midpoints = {30, 60};
    source->speedItem.setMovement(Effect::linearSpeedMovement);
    // Two midpoints make three sections, and so four values: one at the start, one at each
    // midpoint and one at the end.
    source->speedItem.resizeValues(4);
    for (auto [index, speed] : {std::pair{0, 100.0}, {1, 200.0}, {2, 50.0}, {3, 50.0}})
        source->speedItem.setPointValue(speed, index);
    const auto facts = ModelTest::FakeModel::factsOf(scene);
    const ObjectFrames timing{0, 89, object->midpoints};
    // Each section plays at the speed of its first value, without a ramp to the next. Frame 15 is
    // half a second at 100 %. Frame 45 adds half a second at 200 % to the full first second, which
    // gives 2. Frame 75 adds half a second at 50 % to the 1 + 2 seconds of the two sections before
    // it.
    EXPECT_DOUBLE_EQ(source->getSpeedPlayPosition(facts, timing, 15), 0.5);
    EXPECT_DOUBLE_EQ(source->getSpeedPlayPosition(facts, timing, 45), 1 + 1);
    EXPECT_DOUBLE_EQ(source->getSpeedPlayPosition(facts, timing, 75), 1 + 2 + 0.25);

    // The speed of the context's section, and the time that speed covers since the start.
    auto context = contextAt(45);
    context.section.index = 1;
    EXPECT_DOUBLE_EQ(source->getPlaySpeed(context), 2.0);
    // Here the current speed is taken for the whole time since the start: 1.5 seconds x 2 = 3,
    // where the sum over the sections gives 2 at the same frame.
    EXPECT_DOUBLE_EQ(source->getSpeedPlayTime(context), 3.0);
}

TEST_F(InputMovie, APositionAnimatedDownwardsPlaysBackward) {
    source->positionItem.setMovement(Effect::linearSpeedMovement);
    source->positionItem.resizeValues(2);
    source->positionItem.setPointValue(5, 0);
    source->positionItem.setPointValue(2, 1);
    auto context = contextAt(0);
    // Only the direction of the movement counts, not its slope: 5 to 2 gives -1 and 5 to 8 gives
    // 1, although both cover 3 seconds.
    EXPECT_DOUBLE_EQ(source->getPlaySpeed(context), -1.0);
    source->positionItem.setPointValue(8, 1);
    EXPECT_DOUBLE_EQ(source->getPlaySpeed(context), 1.0);
}

TEST_F(InputMovie, TrimmingOrMovingKeepsTheMediumInPlace) {
    struct Case {
        const char* what;
        double speed;
        int kind;
        int start, end; // the object after the edit (before: 0 .. 299)
        bool fixedRange;
        bool handled;
        double rangeStart, rangeEnd;
        std::vector<std::string> trace;
        int finalEnd; // after the fit that follows a trim
    };
    // Thirty frames are one second of the medium at 100 %. Forward play gives up that second at
    // the edge that was trimmed. Backward play reaches the range's start at the object's end, so a
    // cut at the end raises the start to 1, and a cut at the start lowers the end to 9. Dragging
    // the end to 399 would ask for more than the medium has: the range stops at 10, and the fit
    // brings the object back to 299. A split moves the range even when it is fixed, by 150 frames
    // or 5 seconds, and records no undo.
    const Case cases[] = {
        {"30 frames off the start",
         100,
         EditEventKind::StartChanged,
         30,
         299,
         false,
         true,
         1,
         10,
         {"undo effect", "flags"},
         299},
        {"30 frames off the end",
         100,
         EditEventKind::EndChanged,
         0,
         269,
         false,
         true,
         0,
         9,
         {"undo effect", "flags"},
         269},
        {"backward, 30 frames off the end",
         -100,
         EditEventKind::EndChanged,
         0,
         269,
         false,
         true,
         1,
         10,
         {"undo effect", "flags"},
         269},
        {"backward, 30 frames off the start",
         -100,
         EditEventKind::StartChanged,
         30,
         299,
         false,
         true,
         0,
         9,
         {"undo effect", "flags"},
         299},
        {"the end dragged past the medium",
         100,
         EditEventKind::EndChanged,
         0,
         399,
         false,
         true,
         0,
         10,
         {"undo effect", "flags", "flags", "resize 300 end"},
         299},
        {"fixed range ignores trims", 100, EditEventKind::StartChanged, 30, 299, true, false, 0, 10, {}, 299},
        {"split: the right half", 100, EditEventKind::FramesChanged, 150, 299, true, true, 5, 10, {"flags"}, 299},
        {"another kind", 100, EditEventKind::ItemChanged, 30, 299, false, false, 0, 10, {}, 299},
    };
    for (const auto& c : cases) {
        object->start = 0;
        object->end = 299;
        // Opening the movie sets the play range back to 0 to 10, so each case starts from the
        // whole medium although the source is reused.
        openMovie(c.speed);
        object->start = c.start;
        object->end = c.end;
        model.settings.fixedMovieTimeRange = c.fixedRange;
        Edit::Object before;
        before.end = 299;
        auto e = event(c.kind);
        // The fixture's unique_ptr owns the source. The empty deleter lets the event hold a shared
        // pointer to it without deleting it a second time.
        e.effect = std::shared_ptr<EffectBase>(source.get(), [](EffectBase*) {});
        // What the event carries depends on its kind: the object as it was before the edit when
        // its frames changed, otherwise the old number of the edge that moved, 0 for the start and
        // 299 for the end.
        if (c.kind == EditEventKind::FramesChanged)
            e.detail = static_cast<const Edit::Object*>(&before);
        else
            e.detail = c.kind == EditEventKind::StartChanged ? 0 : 299;
        EXPECT_EQ(source->adjustPlayPositionOnEdit(e), c.handled) << c.what;
        EXPECT_NEAR(source->positionItem.getPointValue(0), c.rangeStart, 1e-9) << c.what;
        EXPECT_NEAR(source->positionItem.getPointValue(1), c.rangeEnd, 1e-9) << c.what;
        EXPECT_EQ(model.trace, c.trace) << c.what;
        EXPECT_EQ(object->end, c.finalEnd) << c.what;
    }
}

TEST_F(InputMovie, TheFactsAreReadOncePerChangeCounter) {
    source->fileItem.path = "/m/ten.mp4";
    EXPECT_TRUE(source->loadMediaInfo());
    EXPECT_TRUE(source->loadMediaInfo());
    // Two loads, one open: the second finds its stamp equal to the counter, which starts at 1.
    EXPECT_EQ(media.opens, 1);
    EXPECT_EQ(source->infoStamp, 1u);
    EXPECT_DOUBLE_EQ(source->mediaLength, 10.0);
    media.counter = 2;
    EXPECT_TRUE(source->loadMediaInfo());
    EXPECT_EQ(media.opens, 2);
    // A cleared stamp reads again.
    source->infoStamp = 0;
    EXPECT_TRUE(source->loadMediaInfo());
    EXPECT_EQ(media.opens, 3);
}

// An undo (or a paste) copies another path into the file item and leaves the stamp alone: the
// facts follow the path, so that a file restored after a failed open renders again.
TEST_F(InputMovie, FactsFollowAPathCopiedInWithoutAFreshStamp) {
    media.files["/m/four.mp4"] = movie(4);
    source->fileItem.path = "/m/ten.mp4";
    ASSERT_TRUE(source->loadMediaInfo());
    const auto ten = source->fileItem.clone();
    source->fileItem.path = "/m/missing.mp4";
    const auto missing = source->fileItem.clone();
    source->fileItem.path = "/m/four.mp4";
    const auto four = source->fileItem.clone();
    struct Step {
        const EffectItem* value;
        bool known;
        double length;
    };
    // The counter stays at 1 throughout, so the stamp alone would keep the facts of the path
    // before. The missing file must clear length and video, and ten.mp4 must give its 10 seconds
    // again right after it.
    const Step steps[] = {
        {missing.get(), false, 0.0}, {ten.get(), true, 10.0}, {four.get(), true, 4.0}, {ten.get(), true, 10.0}};
    for (const Step& step : steps) {
        source->fileItem.copyValue(*step.value);
        EXPECT_EQ(source->loadMediaInfo(), step.known) << source->fileItem.path;
        EXPECT_DOUBLE_EQ(source->mediaLength, step.length) << source->fileItem.path;
        EXPECT_EQ(source->hasVideo, step.known) << source->fileItem.path;
    }
    // The same path still reads once per counter.
    const int opens = media.opens;
    EXPECT_TRUE(source->loadMediaInfo());
    EXPECT_EQ(media.opens, opens);
}

TEST_F(InputMovie, FactsOfTheMedium) {
    auto tracks = movie(4);
    tracks.hasTrackCounts = true;
    tracks.videoTrackCount = 1;
    tracks.audioTrackCount = 3;
    tracks.pixelFormat = 107;
    media.files["/m/tracks.mp4"] = tracks;
    auto sound = movie(4);
    sound.hasVideo = false;
    sound.sampleCount = 24000;
    media.files["/m/half.wav"] = sound;

    source->fileItem.path = "/m/tracks.mp4";
    ASSERT_TRUE(source->loadMediaInfo());
    // The file has one video track and three audio tracks, and a video source reports 3 just as
    // the audio source below does.
    EXPECT_EQ(source->trackCount, 3);
    EXPECT_TRUE(source->isYuy2);
    EXPECT_FALSE(source->isYc48);
    EXPECT_DOUBLE_EQ(source->mediaLength, 4.0);

    FileSource audio(EffectMedia::Audio);
    audio.fileItem.path = "/m/tracks.mp4";
    ASSERT_TRUE(audio.loadMediaInfo());
    EXPECT_EQ(audio.trackCount, 3);
    audio.fileItem.path = "/m/half.wav";
    audio.infoStamp = 0;
    ASSERT_TRUE(audio.loadMediaInfo());
    // An audio source measures by samples: 24000 / 48000 = 0.5 seconds, although the frame count
    // of this file would still give 4.
    EXPECT_DOUBLE_EQ(audio.mediaLength, 0.5);
    EXPECT_EQ(audio.trackCount, 0); // no track counts reported
    // A movie source asks for video, which the sound file does not have.
    source->fileItem.path = "/m/half.wav";
    source->infoStamp = 0;
    EXPECT_FALSE(source->loadMediaInfo());
    // The file does have sound, but a failed load leaves no facts behind, not even those that
    // would be true.
    EXPECT_FALSE(source->hasAudio);
}

// Each file lacks the one rate that its kind of source divides by to get a length; a negative
// scale counts like a zero one. The load must fail, so that length and play position never become
// infinite or NaN.
TEST_F(InputMovie, ZeroRatesMakeAMediumUnreadable) {
    auto noRate = movie(10);
    noRate.rate = 0;
    auto noScale = movie(10);
    noScale.scale = -1;
    auto noSampleRate = movie(10);
    noSampleRate.sampleRate = 0;
    media.files["/m/norate.mp4"] = noRate;
    media.files["/m/noscale.mp4"] = noScale;
    media.files["/m/nosamplerate.wav"] = noSampleRate;
    const std::pair<const char*, EffectMedia> cases[] = {
        {"/m/norate.mp4", EffectMedia::Video},
        {"/m/noscale.mp4", EffectMedia::Video},
        {"/m/nosamplerate.wav", EffectMedia::Audio},
    };
    for (const auto& [path, kind] : cases) {
        FileSource reader(kind);
        reader.fileItem.path = path;
        EXPECT_FALSE(reader.loadMediaInfo()) << path;
        EXPECT_EQ(reader.mediaLength, 0.0) << path;
        EXPECT_FALSE(reader.hasVideo || reader.hasAudio) << path;
        const auto context = contextAt(30);
        EXPECT_TRUE(std::isfinite(reader.getPlayPosition(context))) << path;
        // Without facts the text is the bare path, and not empty.
        EXPECT_EQ(reader.buildMediaInfoText(), std::optional<std::string>(path));
    }
}

TEST_F(InputMovie, AnUnreadableFileIsEmptiedAndReported) {
    std::vector<std::string> shown;
    struct Box : System::MessageBox {
        std::vector<std::string>* shown;
        Result show(const Request& request) override {
            shown->push_back(request.text);
            return request.defaultResult;
        }
    };
    auto box = std::make_shared<Box>();
    box->shown = &shown;
    // The box is global to the program, so the one before it is kept and put back below. The
    // checks in between are EXPECTs, which do not leave the test, so the restore is reached even
    // when one fails.
    auto previous = System::MessageBox::install(box);
    {
        Event::EventService events;
        source->fileItem.path = "/m/missing.mp4";
        auto e = event(EditEventKind::ItemChanged);
        EXPECT_FALSE(source->openFile(e));
        EXPECT_EQ(source->fileItem.path, "");
        // Runs what openFile left pending, so that a message put off until later is in the list
        // before it is compared.
        events.dispatchPending();
        // An empty path is no file to report.
        EXPECT_FALSE(source->openFile(e));
        events.dispatchPending();
    }
    System::MessageBox::install(previous);
    EXPECT_EQ(shown, std::vector<std::string>{"このファイルには対応していません"});
}

TEST_F(InputMovie, TheVideoAndAudioThreadsReadTheFactsOneAtATime) {
    media.advancing = true; // every call reads the medium again
    media.slowOpen = true;
    source->fileItem.path = "/m/ten.mp4";
    std::atomic<bool> go{false};
    auto reader = [&] {
        // Both threads spin here until go is set, so that neither can finish its loads before the
        // other has started.
        while (!go) {}
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(source->loadMediaInfo());
    };
    std::thread video(reader), audio(reader);
    go = true;
    video.join();
    audio.join();
    // 2 threads x 100 loads, each of which must open the file because the counter moves on with
    // every question. With every load opening and every open slowed down, a maximum of 1 shows
    // that the loads wait for each other.
    EXPECT_EQ(media.opens, 200);
    EXPECT_EQ(media.mostAtOnce, 1);
    EXPECT_DOUBLE_EQ(source->mediaLength, 10.0);
}

TEST_F(InputMovie, ASceneSourceMeasuresTheScene) {
    SceneSource sceneSource;
    model.scenes[2].lastFrame = 59; // two seconds at 30 frames per second
    struct Case {
        int number;
        bool known;
        double length;
        std::optional<std::string> info;
    };
    // The order matters: scene 7 comes after a scene of 2 seconds, so a length left over from it
    // would show. Scene 2 has frames 0 to 59, and 60 / 30 = 2 seconds.
    const Case cases[] = {
        {0, false, 0.0, std::nullopt}, {2, true, 2.0, "scene 2"}, {7, false, 0.0, std::nullopt}, // no such scene
    };
    for (const auto& c : cases) {
        sceneSource.sceneItem.value = c.number;
        EXPECT_EQ(sceneSource.loadMediaInfo(model.facts()), c.known) << c.number;
        EXPECT_DOUBLE_EQ(sceneSource.mediaLength, c.length) << c.number;
        // A scene source has picture and sound whatever its number, even when the scene cannot be
        // found; only length and text tell the difference.
        EXPECT_TRUE(sceneSource.hasVideo && sceneSource.hasAudio);
        EXPECT_EQ(sceneSource.buildMediaInfoText(model.facts()), c.info) << c.number;
        EXPECT_EQ(sceneSource.getMediaInfoText(model.facts()), c.info.has_value()) << c.number;
    }
}

// The video thread measures the scene while the audio thread reads the length for its play
// position without the lock: the length it finds meanwhile is the last one, never a cleared 0 (a
// scene shown inside a scene inside the project lost its sound for a frame now and then).
TEST_F(InputMovie, ASceneBeingMeasuredKeepsItsLengthForTheOtherThread) {
    // Stands in for the audio thread without a second thread: findScene is called in the middle of
    // a measurement, so the length read there is what another thread could see at that moment. The
    // list is mutable because findScene is const.
    struct PeekingModel : ModelTest::FakeModel {
        const std::atomic<double>* length = nullptr;
        mutable std::vector<double> seen;
        std::optional<Effect::SceneFacts> findScene(int number) const override {
            if (length) seen.push_back(*length);
            return FakeModel::findScene(number);
        }
    } peeking;
    peeking.scenes[2].lastFrame = 59; // two seconds at 30 frames per second
    peeking.scenes[3].lastFrame = 89;
    SceneSource sceneSource;
    // Set only now because the source must exist first; until then the model records nothing.
    peeking.length = &sceneSource.mediaLength;
    sceneSource.sceneItem.value = 2;
    ASSERT_TRUE(sceneSource.loadMediaInfo(peeking.facts()));
    EXPECT_TRUE(sceneSource.loadMediaInfo(peeking.facts()));
    sceneSource.sceneItem.value = 3;
    EXPECT_TRUE(sceneSource.loadMediaInfo(peeking.facts()));
    EXPECT_DOUBLE_EQ(sceneSource.mediaLength, 3.0);
    EXPECT_TRUE(sceneSource.hasVideo && sceneSource.hasAudio);
    // One entry for each load: 0 before anything was measured, then 2 while scene 2 is measured
    // again, and still 2 while scene 3 is, whose 3 seconds replace it in one step.
    EXPECT_EQ(peeking.seen, (std::vector<double>{0.0, 2.0, 2.0}));
}

TEST_F(InputMovie, TheInformationOfAMedium) {
    auto facts = movie(10);
    // 30000 / 1001 is shown as 29.97, and 300 frames at that rate last 10.01 seconds, which the
    // text cuts to 00:00:10.
    facts.rate = 30000;
    facts.scale = 1001;
    facts.frameCount = 300;
    facts.pixelFormat = 107;
    media.files["/m/ntsc.mp4"] = facts;
    auto sound = movie(90);
    // Without video the text has no Video line, and its time comes from the samples: 44100 x 90 at
    // 44100 per second is 00:01:30.
    sound.hasVideo = false;
    sound.sampleRate = 44100;
    sound.sampleCount = 44100LL * 90;
    sound.channels = 1;
    sound.sampleFormat = 3;
    sound.bitsPerSample = 32;
    media.files["/m/voice.wav"] = sound;

    std::vector<std::string> tips;
    setToolTipHandler([&](const std::string& text) { tips.push_back(text); });
    source->fileItem.path = "/m/ntsc.mp4";
    EXPECT_TRUE(source->getMediaInfoText(model.facts()));
    FileSource audio(EffectMedia::Audio);
    audio.fileItem.path = "/m/voice.wav";
    EXPECT_TRUE(audio.getMediaInfoText(model.facts()));
    // With an empty path there is nothing to tell: the call returns false, and no third tip
    // reaches the list.
    audio.fileItem.path = "";
    EXPECT_FALSE(audio.getMediaInfoText());
    // The handler holds a reference to the local list, so it is removed before the list goes out
    // of scope.
    setToolTipHandler({});
    EXPECT_EQ(tips, (std::vector<std::string>{
                        "/m/ntsc.mp4\nTotalTime: 00:00:10\nVideo: 1920 x 1080 / 29.97fps / YUY2\n"
                        "Audio: 48khz / 2ch / PCM16bit\nPlugin: FFmpeg",
                        "/m/voice.wav\nTotalTime: 00:01:30\nAudio: 44.1khz / 1ch / PCM(float)32bit\nPlugin: FFmpeg",
                    }));
}

TEST(InputMovieNames, FormatNames) {
    const std::pair<int, const char*> video[] = {
        {10, "RGBA64bit(HF64)"}, {11, "RGBA64bit(PA64)"}, {13, "YC48"}, {87, "RGB32bit"},
        {88, "RGB24bit"},        {107, "YUY2"},           {28, ""},     {0, ""}};
    // Codes without a name give an empty string and not a null pointer, which EXPECT_STREQ tells
    // apart.
    for (const auto& [code, name] : video) EXPECT_STREQ(videoFormatName(code), name) << code;
    const std::pair<int, const char*> audio[] = {{1, "PCM"}, {3, "PCM(float)"}, {2, ""}, {0, ""}};
    for (const auto& [code, name] : audio) EXPECT_STREQ(sampleFormatName(code), name) << code;
}

} // namespace
