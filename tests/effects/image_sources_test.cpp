// The image file source: the file of a numbered series at a frame, its edit events and its picture
// through the image cache; the figure source: its size, colour, built-in figures and SVG files.
#include "effects/image_sources.h"

#include "effect/effect_file_services.h"
#include "effect/input_movie_effect.h"
#include "foundation/event_service.h"
#include "foundation/ini_file.h"
#include "foundation/service.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/resource/figure_list.h"
#include "media/resource/path_data.h"
#include "media/resource_buffer.h"
#include "model/edit_section.h"
#include "render/cache/cache_service.h"
#include "render/cache/input_source.h"
#include "tests/captured_log.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/effects/movement_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using namespace Effect;

// The GPU service and its shared shaders, made once for the test program.
void useGpu() {
    // Both references are function-local statics, so later calls acquire nothing again, while
    // start() runs on each call. The service is started before the draw resources are acquired.
    static Media::Direct3DService& service = Media::Direct3DService::acquire();
    service.start(); // the driver's start-up lines come before any test's captured log
    static Media::DrawResources& resources = Media::DrawResources::acquire();
    (void)resources;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// What the input service answers: the listed paths open as video.
class FakeFileServices : public EffectFileServices {
public:
    bool isSvgFile(std::string_view) override { return false; }
    bool loadsAsSvgDocument(std::string_view) override { return false; }
    bool isMediaExtension(std::string_view) override { return false; }
    // Only a request for video can succeed. A path in described answers with its own facts and
    // wins over readable; a path in neither list does not open, which is how a test makes a file
    // unsupported.
    std::optional<MediaFileFacts> openMediaFile(std::string_view path, EffectMedia kind) override {
        if (kind != EffectMedia::Video) return std::nullopt;
        if (const auto found = described.find(std::string(path)); found != described.end()) return found->second;
        if (!readable.contains(std::string(path))) return std::nullopt;
        return MediaFileFacts{true, false, 1};
    }
    unsigned mediaChangeCounter() override { return 1; }
    std::set<std::string> readable;
    std::map<std::string, MediaFileFacts> described; // open with these facts
};

// Installs the fake file services around each test and places the object at frames 10 to 99, so
// frame 10 is the first frame of a series and frame 10 + k is k files further on.
class ImageSource : public BuiltinTest::Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        setEffectFileServices(&files);
        object->start = 10;
        object->end = 99;
    }
    void TearDown() override {
        // The services are installed by address and belong to this fixture, so the pointer is
        // cleared before the fixture is destroyed.
        setEffectFileServices(nullptr);
        Registry::TearDown();
    }

    // Empty files named as given, in the test's folder.
    void makeFiles(std::initializer_list<const char*> names) const {
        // Empty contents are enough because the series is built from file names; the picture test
        // gets its pixels from ColourInput instead.
        for (const char* name : names) TestSupport::writeFile(folder.path() / name, "");
    }
    std::string file(const char* name) const { return (folder.path() / name).string(); }
    // The frame is counted on the timeline, not from the object's start: contextAt(11) is the
    // second frame of an object that starts at 10.
    EffectContext contextAt(int frame) const {
        EffectContext context;
        context.facts = MovementTest::model().facts();
        context.frame = frame;
        context.time = frame;
        context.setObject(object);
        return context;
    }
    // The file name shown at each frame from the object's start.
    std::vector<std::string> namesOver(ImageLoad& source, int frames) const {
        std::vector<std::string> names;
        for (int k = 0; k < frames; ++k) names.push_back(fileNameOf(source.getImageName(contextAt(object->start + k))));
        return names;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name or an empty path
    // comes back whole.
    static std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    // The event holds the address of the item, so the item must outlive it. The detail is stored
    // as a pointer to the base EffectItem, whichever kind of item changed.
    static EditEvent itemChanged(EffectItem& item, Edit::UpdateSection* section = nullptr) {
        EditEvent event;
        event.kind = EditEventKind::ItemChanged;
        event.section = section;
        event.detail = &item;
        return event;
    }

    TestSupport::TempDir folder;
    FakeFileServices files;
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
};

using Names = std::vector<std::string>;

TEST_F(ImageSource, ANumberedSeriesPlaysOneFilePerFrameFromTheChosenOne) {
    makeFiles({"img007.png", "img008.png", "img009.png", "img010.png", "img011.png", "img012.png"});
    ImageLoad source;
    source.fileItem.setFilePath(file("img007.png"));
    EXPECT_EQ(namesOver(source, 8), Names({"img007.png", "img007.png", "img007.png", "img007.png", "img007.png",
                                           "img007.png", "img007.png", "img007.png"}))
        << "a single image while the series is off";

    source.numberedFiles.value = 1;
    // The chosen file's number is added to the frames since the object's start: frame 10 shows 007
    // and frame 15 shows 012. From frame 16 on the last file is held.
    EXPECT_EQ(namesOver(source, 8), Names({"img007.png", "img008.png", "img009.png", "img010.png", "img011.png",
                                           "img012.png", "img012.png", "img012.png"}));
    // A constant display number shows that number, limited to the series.
    source.displayNumber.setPointValue(3, 0);
    EXPECT_EQ(namesOver(source, 3), Names({"img007.png", "img007.png", "img007.png"}));
    // The display number is the number in the file name, not an index: 10 shows img010. The value
    // 3 above is raised to the first number, 7, and 5000 below is lowered to the last, 12.
    source.displayNumber.setPointValue(10, 0);
    EXPECT_EQ(namesOver(source, 2), Names({"img010.png", "img010.png"}));
    source.displayNumber.setPointValue(5000, 0);
    EXPECT_EQ(namesOver(source, 1), Names({"img012.png"}));
}

// A project may hold any path: one longer than any file's names no series, and reading it never
// runs the name matcher through its whole length.
TEST_F(ImageSource, APathLongerThanAnyFileIsNoSeries) {
    // The file is not created, since the name is longer than file systems accept. An empty prefix
    // and extension are how find reports that there is no series.
    const std::string path = file((std::string(60000, 'a') + "7.png").c_str());
    const Effect::NumberedFiles files = Effect::NumberedFiles::find(path);
    EXPECT_TRUE(files.prefix.empty());
    EXPECT_TRUE(files.extension.empty());
}

TEST_F(ImageSource, AMissingNumberShowsTheNearestLowerFile) {
    makeFiles({"shot_1.jpg", "shot_2.jpg", "shot_5.jpg", "shot_9.jpg"});
    ImageLoad source;
    source.fileItem.setFilePath(file("shot_2.jpg"));
    source.numberedFiles.value = 1;
    // Counting starts at the chosen 2, so the nine frames ask for 2 to 10: 3 and 4 fall back to 2,
    // 6 to 8 fall back to 5, and 10 falls back to 9. shot_1 lies below the start and does not
    // appear.
    EXPECT_EQ(namesOver(source, 9), Names({"shot_2.jpg", "shot_2.jpg", "shot_2.jpg", "shot_5.jpg", "shot_5.jpg",
                                           "shot_5.jpg", "shot_5.jpg", "shot_9.jpg", "shot_9.jpg"}));

    // Another series chosen without an edit event (as an undo restores the item) is read anew.
    makeFiles({"img007.png", "img008.png", "img010.png"});
    // Only the path changes here and no event is sent, so the source has to notice by itself that
    // the series it holds belongs to another path.
    source.fileItem.setFilePath(file("img007.png"));
    EXPECT_EQ(namesOver(source, 5), Names({"img007.png", "img008.png", "img008.png", "img010.png", "img010.png"}))
        << "009 is missing";
}

TEST_F(ImageSource, OnlyNamesOfTheSeriesBelongToIt) {
    // Each row gives the files of one folder, the file chosen in it and the names expected over
    // four frames.
    struct Case {
        const char* what;
        std::vector<const char*> files;
        const char* chosen;
        Names shown; // frames 0 to 3
    };
    // In the first row img008.PNG differs in case and does not count, so frame 1 stays on 007 and
    // frame 2 moves to 009. In the second row the digits are compared as numbers, 8, 9 and 10,
    // while each name keeps its own zeros. A chosen number above 4294967295 forms no series and
    // the chosen file stays; a neighbour with such a number is passed over.
    const Case cases[] = {
        {"another prefix and another case of the extension",
         {"img007.png", "img_b008.png", "img008.PNG", "img009.png"},
         "img007.png",
         {"img007.png", "img007.png", "img009.png", "img009.png"}},
        {"the zeros of each file are kept",
         {"f8.png", "f09.png", "f0010.png"},
         "f8.png",
         {"f8.png", "f09.png", "f0010.png", "f0010.png"}},
        {"numbers below the chosen one are not used",
         {"a1.png", "a3.png", "a4.png"},
         "a3.png",
         {"a3.png", "a4.png", "a4.png", "a4.png"}},
        {"wildcard characters in the name",
         {"x[1]_1.png", "x[1]_2.png", "xy_3.png"},
         "x[1]_1.png",
         {"x[1]_1.png", "x[1]_2.png", "x[1]_2.png", "x[1]_2.png"}},
        {"no digits before the extension",
         {"title.png", "title2.png"},
         "title.png",
         {"title.png", "title.png", "title.png", "title.png"}},
        {"a number too long for 32 bits",
         {"big99999999999.png", "big99999999998.png"},
         "big99999999999.png",
         {"big99999999999.png", "big99999999999.png", "big99999999999.png", "big99999999999.png"}},
        {"a stray number too long beside the series",
         {"n1.png", "n2.png", "n99999999999.png"},
         "n1.png",
         {"n1.png", "n2.png", "n2.png", "n2.png"}},
    };
    for (const auto& c : cases) {
        // Each row gets its own folder, because files left by another row could join its series.
        TestSupport::TempDir own;
        for (const char* name : c.files) TestSupport::writeFile(own.path() / name, "");
        ImageLoad source;
        source.fileItem.setFilePath((own.path() / c.chosen).string());
        source.numberedFiles.value = 1;
        EXPECT_EQ(namesOver(source, 4), c.shown) << c.what;
    }
}

TEST_F(ImageSource, TheSeriesIsReadAgainAfterAnEditOrADrop) {
    makeFiles({"img007.png", "img008.png", "clip01.png", "clip02.png", "clip03.png"});
    ImageLoad source;
    source.fileItem.setFilePath(file("img007.png"));
    source.numberedFiles.value = 1;
    EXPECT_EQ(namesOver(source, 3), Names({"img007.png", "img008.png", "img008.png"}));
    makeFiles({"img009.png"});
    // The folder is not read again for each frame: 009 exists by now, but frame 12 still shows
    // 008.
    EXPECT_EQ(namesOver(source, 3), Names({"img007.png", "img008.png", "img008.png"})) << "read once";

    // A change of the file item makes the source open the file through the services, so the path
    // must be listed as readable or the event would be refused and the path cleared.
    files.readable.insert(file("img007.png"));
    auto changed = itemChanged(source.fileItem);
    EXPECT_TRUE(source.editEvent(changed));
    EXPECT_EQ(namesOver(source, 3), Names({"img007.png", "img008.png", "img009.png"}));

    EditEvent dropped;
    dropped.kind = EditEventKind::FileArrived;
    // A drop carries the path itself in the detail. clip01.png is not listed as readable, yet the
    // drop is taken, so this event does not depend on the file opening as video.
    dropped.detail = file("clip01.png");
    EXPECT_TRUE(source.editEvent(dropped));
    EXPECT_EQ(source.fileItem.path, file("clip01.png"));
    EXPECT_EQ(namesOver(source, 4), Names({"clip01.png", "clip02.png", "clip03.png", "clip03.png"}));
}

TEST_F(ImageSource, ThreadsAskingAtOnceSeeTheWholeSeries) {
    // A folder that takes a while to read, and threads that arrive one after another while it is
    // read, as the object and coordinating threads of several frames do.
    const int count = 1500;
    const int threadCount = 6;
    for (int n = 1; n <= count; ++n) TestSupport::writeFile(folder.path() / ("f" + std::to_string(n) + ".png"), "");
    ImageLoad source;
    source.fileItem.setFilePath(file("f1.png"));
    source.numberedFiles.value = 1;
    for (int round = 0; round < 4; ++round) {
        // A change of the switch makes the source drop the series it holds, so each round's
        // threads meet a folder that has to be read again.
        auto changed = itemChanged(source.numberedFiles);
        source.editEvent(changed);
        // The barrier releases the six threads together, and the sleep then spreads them by 2 ms
        // each, from 0 to 10 ms, so that later ones arrive while the first may still be reading.
        std::barrier start(threadCount);
        std::vector<std::vector<std::string>> seen(threadCount);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * t));
                // The highest number is asked for first: frame 1509 must show f1500.png, and a
                // half-read series would give a lower file. Each thread writes only to its own
                // element of seen, so the results need no lock.
                for (int k = count - 1; k >= 0; k -= 3) seen[t].push_back(source.getImageName(contextAt(10 + k)));
            });
        }
        for (auto& thread : threads) thread.join();
        for (int t = 0; t < threadCount; ++t) {
            // Walks k in the same order as the threads did, so i runs over the 500 names each of
            // them collected, from f1500 down to f3.
            std::size_t i = 0;
            for (int k = count - 1; k >= 0; k -= 3, ++i)
                ASSERT_EQ(fileNameOf(seen[t][i]), "f" + std::to_string(k + 1) + ".png") << "thread " << t;
        }
    }
}

TEST_F(ImageSource, AFileTheInputServiceCannotOpenIsRefused) {
    makeFiles({"still.png", "notes.png"});
    files.readable.insert(file("still.png"));
    // The error dialog goes through this event service, and its text is looked for only after
    // dispatchPending has run.
    Event::EventService events;
    TestSupport::CapturedLog log;
    ImageLoad source;
    source.fileItem.setFilePath(file("still.png"));
    auto accepted = itemChanged(source.fileItem);
    EXPECT_TRUE(source.editEvent(accepted));
    EXPECT_EQ(source.fileItem.path, file("still.png"));

    source.fileItem.setFilePath(file("notes.png"));
    auto refused = itemChanged(source.fileItem);
    EXPECT_FALSE(source.editEvent(refused));
    // A refused file is not left in the item: editEvent returns false and clears the path.
    EXPECT_EQ(source.fileItem.path, "");
    events.dispatchPending();
    EXPECT_TRUE(contains(log.texts("ERROR"), "show error dialog.\nこのファイルには対応していません"));

    // canOpenFile gives the same answer as the edit event does, since both files exist on disk and
    // only still.png is listed as readable.
    EXPECT_TRUE(source.canOpenFile(nullptr, file("still.png")));
    EXPECT_FALSE(source.canOpenFile(nullptr, file("notes.png")));
    EditEvent other;
    // One past ShowMediaInfo stands for a kind the source does not handle; it returns false and
    // leaves the event to others.
    other.kind = EditEventKind::ShowMediaInfo + 1;
    EXPECT_FALSE(source.editEvent(other));
}

TEST_F(ImageSource, TheMediaInformationShowsThePathTheSizeAndTheReader) {
    makeFiles({"still.png", "notes.png"});
    MediaFileFacts still{true, false, 1};
    still.width = 640;
    still.height = 480;
    still.readerName = "Still pictures";
    files.described[file("still.png")] = still;
    struct Case {
        std::string path;
        std::optional<std::string> tip; // none: nothing to show
    };
    // The three outcomes are a file that opens, with size and reader below its path; a file that
    // does not open, with its path alone; and an empty path, where no tip is shown and editEvent
    // returns false.
    const Case cases[] = {
        {file("still.png"), file("still.png") + "\nImage: 640 x 480 \nPlugin: Still pictures"},
        {file("notes.png"), file("notes.png")}, // the input service does not open it
        {"", std::nullopt},
    };
    std::vector<std::string> tips;
    // The handler writes to the local vector by reference, so it is replaced by an empty one at
    // the end of the test, before the vector goes out of scope.
    setToolTipHandler([&](const std::string& text) { tips.push_back(text); });
    ImageLoad source;
    for (const Case& c : cases) {
        // Cleared for each row so that the comparison also catches a tip shown twice or one left
        // from the row before.
        tips.clear();
        source.fileItem.path = c.path;
        EditEvent event;
        event.kind = EditEventKind::ShowMediaInfo;
        EXPECT_EQ(source.editEvent(event), c.tip.has_value()) << c.path;
        EXPECT_EQ(tips, c.tip ? std::vector<std::string>{*c.tip} : std::vector<std::string>{}) << c.path;
    }
    setToolTipHandler({});
}

TEST_F(ImageSource, TheSeriesSwitchShowsTheDisplayNumberAndRebuildsThePanels) {
    ImageLoad source;
    // Visibility is worked out in updateItemState from the switch's current value, so it has to be
    // called again after the switch changes.
    source.updateItemState();
    EXPECT_FALSE(source.displayNumber.visible);
    source.numberedFiles.value = 1;
    Edit::UpdateSection section;
    // The event carries the section, and editEvent marks in it which panels have to be refreshed;
    // all four flags are expected. No path is set here, so the switch must not go through the
    // check that opens the file.
    auto changed = itemChanged(source.numberedFiles, &section);
    EXPECT_TRUE(source.editEvent(changed)) << "no file needs to open for the switch";
    EXPECT_TRUE(section.rebuildSetting && section.updateTimeWindow && section.updateColorWindow &&
                section.updateTextWindow);
    source.updateItemState();
    EXPECT_TRUE(source.displayNumber.visible);
}

TEST_F(ImageSource, TheDisplayNameIsTheFileName) {
    ImageLoad source;
    // With no file chosen the name is the effect's own. With one it is the part after the last
    // slash, and the spaces and the extension stay.
    EXPECT_EQ(source.getDisplayName(), "画像ファイル");
    source.fileItem.setFilePath("/素材/写真 01.jpg");
    EXPECT_EQ(source.getDisplayName(), "写真 01.jpg");
}

// ---- pictures through the image cache

// Files read as 2 x 2 opaque pictures of one colour each; the names it read, in order.
class ColourInput : public Cache::InputSource {
public:
    // The track number is ignored, so the cache's name for a file is its path and the colours can
    // be looked up by path.
    std::string makeMultiTrackFileName(std::string_view path, unsigned int) override { return std::string(path); }
    // Every time maps to frame 0, as for a still picture, and a path without a colour has no frame
    // at all.
    std::optional<int> videoFrameAt(const std::string& name, double) override {
        return colours.contains(name) ? std::optional<int>(0) : std::nullopt;
    }
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string& name, int) override {
        // Reads may come from another thread than the test's, so the list of names is written
        // under the lock. The colours are filled in before the cache service exists and only read
        // afterwards.
        std::lock_guard lock(mutex);
        // Recorded before the lookup, so a read that fails is listed too.
        reads.push_back(name);
        auto found = colours.find(name);
        if (found == colours.end()) return nullptr;
        auto image = Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8Unorm, 2, 2);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x) std::memcpy(image->row(y) + x * 4, found->second.data(), 4);
        return image;
    }
    // Four bytes for each path, in the order red, green, blue, alpha, copied as they stand into
    // each pixel.
    std::map<std::string, std::array<std::uint8_t, 4>> colours;
    std::mutex mutex;
    std::vector<std::string> reads;
};

TEST_F(ImageSource, ThePictureComesFromTheImageCacheAsAWorkImage) {
    useGpu();
    // The cache service is given the input and the settings by name further down, so both are
    // declared first and the service is released before they go out of scope.
    ColourInput input;
    input.colours[file("a1.png")] = {255, 0, 0, 255};
    input.colours[file("a2.png")] = {0, 0, 255, 255};
    makeFiles({"a1.png", "a2.png"});
    System::IniFile ini;
    ImageLoad source;
    // Frame 11 is one past the start at 10, so with the series on it shows a2.png, the blue file.
    auto context = contextAt(11);
    source.fileItem.setFilePath(file("a1.png"));
    EXPECT_FALSE(source.inputVideo(context)) << "no picture without the caches";
    {
        System::Service<Cache::CacheService>::acquire(input, ini, nullptr, Cache::SceneFrames{});
        source.numberedFiles.value = 1;
        // The prefetch requests the same file that inputVideo then asks for. The single entry in
        // reads shows that the second request was answered without another read.
        source.prefetchVideo(context);
        auto image = source.inputVideo(context);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 2u);
        EXPECT_EQ(image->format, Media::Direct3DService::get().pixelFormat);
        const auto pixels = image->readImageBuffer();
        // The work image holds four 16-bit half floats a pixel, so half[0] is red and half[2] is
        // blue in the first pixel of the second row. 0x3c00 is 1.0 as a half float.
        const auto* half = reinterpret_cast<const std::uint16_t*>(pixels->row(1));
        EXPECT_EQ(half[2], 0x3c00) << "blue 1: the second file at the second frame";
        EXPECT_EQ(half[0], 0);
        EXPECT_EQ(input.reads, Names({file("a2.png")})) << "prefetched once, then fetched from the cache";

        source.fileItem.setFilePath(file("gone.png"));
        // The series is switched off so that the missing file itself is asked for. It has no
        // colour in the input, so videoFrameAt gives no frame.
        source.numberedFiles.value = 0;
        EXPECT_FALSE(source.inputVideo(context)) << "an unreadable file draws nothing";
        source.fileItem.setFilePath("");
        EXPECT_FALSE(source.inputVideo(context));
        System::Service<Cache::CacheService>::release();
    }
}

// ---- figures

class FigureSource : public MovementTest::Registry {
protected:
    void SetUp() override {
        BuiltinTest::installTestLists();
        Registry::SetUp();
        useGpu();
        // The folder is new and empty at this point, so the list holds the built-in figures and no
        // figure files of a user.
        Resource::fillFigureList(list, Resource::createIconPaths(), folder.str());
        object->start = 0;
        object->end = 9;
    }
    // Points the source at the fixture's list and draws the object's first frame. The result is
    // null when the figure has no area.
    std::unique_ptr<Media::ResourceBuffer> draw(FigureLoad& source) {
        source.figures = &list;
        auto context = contextAt(object, 0);
        return source.inputVideo(context);
    }

    TestSupport::TempDir folder;
    Resource::FigureList list;
    std::shared_ptr<Edit::Object> object = makeObject(0, 9);
};

TEST_F(FigureSource, TheStandInChoicesOfTheTestsNameTheBuiltinFigures) {
    std::vector<std::string> names;
    for (const auto& entry : list.entries) names.push_back(entry.name);
    // The order is compared too, because tests choose figures by their index in this list.
    EXPECT_EQ(names, Effect::builtinFigureNames());
}

TEST_F(FigureSource, TheSizeAndAspectGiveTheImageSize) {
    struct Case {
        double size, aspect;
        std::uint32_t width, height; // 0: no image
    };
    // A positive aspect narrows the width and a negative one the height: 100 with 50 gives 100 x
    // 0.5 = 50 wide. Fractions go up, so 33 x 0.6667 = 22.001 becomes 23, but a height of 10 x
    // 0.005 = 0.05 gives no image.
    const Case cases[] = {
        {100, 0, 100, 100}, {100, 50, 50, 100}, {100, -50, 100, 50}, {100, 100, 0, 0},
        {0, 0, 0, 0},       {1, 0, 1, 1},       {33, 33.33, 23, 33}, {10, -99.5, 0, 0},
    };
    for (const auto& c : cases) {
        FigureLoad source;
        source.size.setPointValue(c.size, 0);
        source.aspect.setPointValue(c.aspect, 0);
        const auto image = draw(source);
        // A width of 0 in the row marks that no image is expected; its height is then not looked
        // at.
        if (c.width == 0) {
            EXPECT_FALSE(image) << c.size << " " << c.aspect;
            continue;
        }
        ASSERT_TRUE(image) << c.size << " " << c.aspect;
        EXPECT_EQ(image->width, c.width) << c.size << " " << c.aspect;
        EXPECT_EQ(image->height, c.height) << c.size << " " << c.aspect;
    }
}

TEST_F(FigureSource, TheFigureTakesTheColourAndLineWidth) {
    FigureLoad source;
    source.figure.selectEntry(2); // 四角形
    source.size.setPointValue(40, 0);
    source.color.red = 255;
    source.color.green = 0;
    source.color.blue = 0;
    source.lineWidth.setPointValue(4, 0);
    const auto image = draw(source);
    ASSERT_TRUE(image);
    const auto pixels = image->readImageBuffer();
    // Reads the alpha, the fourth half float of the pixel, which tells drawn pixels from empty
    // ones whatever the colour.
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        return reinterpret_cast<const std::uint16_t*>(pixels->row(y))[x * 4 + 3];
    };
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(pixels->row(1))[4], 0x3c00) << "red";
    EXPECT_EQ(at(1, 20), 0x3c00) << "the outline";
    // The centre of the 40 x 40 image lies well inside a border 4 wide, so it stays transparent.
    EXPECT_EQ(at(20, 20), 0) << "an outline of 4, not a fill";
    // Index 99 is past the end of the list, and the key then equals the first value of the
    // choices.
    source.figure.selectEntry(99);
    EXPECT_EQ(source.figure.key, list.choices.firstValue()) << "an unlisted figure is not chosen";
}

TEST_F(FigureSource, ADroppedSvgSwitchesTheFigureAndAnUnreadableOneFallsBack) {
    const std::string svg = (folder.path() / "arrow.svg").string();
    // The rectangle covers the upper half of the view box, so the top row of the drawn image is
    // filled. It is red in the file, which lets the test tell the file's colour from the item's.
    TestSupport::writeFile(svg, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
                                R"(<rect width="2" height="1" fill="red"/></svg>)");
    FigureLoad source;
    EXPECT_TRUE(source.canOpenFile(nullptr, svg));
    // This path does not exist, so the answer rests on the extension alone, compared without
    // regard to case.
    EXPECT_TRUE(source.canOpenFile(nullptr, "/a/B.SVG"));
    EXPECT_FALSE(source.canOpenFile(nullptr, "/a/b.svgz"));
    EXPECT_EQ(source.getDisplayName(), "円");

    EditEvent dropped;
    dropped.kind = EditEventKind::FileArrived;
    dropped.detail = svg;
    EXPECT_TRUE(source.editEvent(dropped));
    // A key of -1 marks a figure that comes from a file, and path then names the file.
    EXPECT_EQ(source.figure.key, -1);
    EXPECT_EQ(source.figure.path, svg);
    EXPECT_EQ(source.getDisplayName(), "arrow.svg");
    source.size.setPointValue(4, 0);
    const auto image = draw(source);
    ASSERT_TRUE(image);
    const auto pixels = image->readImageBuffer();
    const auto* top = reinterpret_cast<const std::uint16_t*>(pixels->row(0));
    EXPECT_EQ(top[0], 0x3c00) << "drawn in the item's colour: white";
    // Green tells white from the file's own red, since red is 1 in both colours.
    EXPECT_EQ(top[1], 0x3c00);

    EditEvent emptyDrop = dropped;
    emptyDrop.detail = std::string();
    EXPECT_TRUE(source.editEvent(emptyDrop));
    EXPECT_EQ(source.figure.path, svg) << "an empty path changes nothing";

    Event::EventService events;
    TestSupport::CapturedLog log;
    EditEvent chosen;
    chosen.kind = EditEventKind::ItemChanged;
    // The cast stores the base pointer type in the detail, as the edit events of the image file
    // source do.
    chosen.detail = static_cast<EffectItem*>(&source.figure);
    EXPECT_TRUE(source.editEvent(chosen)) << "a readable file stays";
    // No file of this name is written, so the check fails: the key goes back to 1, a built-in
    // figure, and the path is cleared.
    source.figure.setFilePath((folder.path() / "broken.svg").string());
    EXPECT_FALSE(source.editEvent(chosen));
    EXPECT_EQ(source.figure.key, 1);
    EXPECT_EQ(source.figure.path, "");
    events.dispatchPending();
    EXPECT_TRUE(contains(log.texts("ERROR"), "show error dialog.\nこのファイルには対応していません"));
    // The same event is sent again, and this time the item holds a built-in key and no path.
    EXPECT_TRUE(source.editEvent(chosen)) << "a built-in figure needs no check";
}

} // namespace
