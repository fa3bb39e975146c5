// The input service's registry: which readers a file is offered to, in which order, with what
// result; the extension overrides, the filters, the track keys and the open-file cache.
#include "foundation/message_box.h"
#include "io/input_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/io/input_fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using Plugin::InputFile;
using Plugin::InputService;
using Strings = std::vector<std::string>;
using TestSupport::InputServiceFixture;

// Two sets of values that must not be mixed: video and audio are the kinds a caller asks for,
// while the three below are the flags an opened file carries.
constexpr int video = Plugin::videoKind;
constexpr int audio = Plugin::audioKind;
constexpr int videoOnly = InputFile::hasVideo;
constexpr int audioOnly = InputFile::hasAudio;
constexpr int both = InputFile::hasVideo | InputFile::hasAudio;

class InputRegistry : public InputServiceFixture {};

// Checks the whole path of an open: the key gives track, path and extension, the extension and
// kind give the readers, and these are asked in turn until one returns a file. The journal shows
// who was asked, the log why nothing came back.
TEST_F(InputRegistry, AFileIsOfferedToTheReadersOfItsExtensionAndKindInPriorityOrder) {
    struct Case {
        const char* key;
        int kind;
        std::vector<int> answers; // flags each reader answers with (image, AVI, Wave, Media); 0 = empty
        Strings asked;
        const char* openedBy; // or the ERROR line
    };
    // The search ends at the first reader that returns a file, even if that file lacks the wanted
    // kind. For /m/a.avi as audio the AVI reader answers with video only, so the open fails with
    // "file is no audio." and the Media Foundation reader, which could have delivered both, is not
    // asked.
    const Case cases[] = {
        {"/m/a.wav",
         audio,
         {0, 0, 0, 0},
         {"Wave File Reader /m/a.wav:0", "Media Foundation file reader /m/a.wav:0"},
         "can not open file. in Plugin::InputService::openFile() [/m/a.wav]"},
        {"/m/a.wav", audio, {0, 0, audioOnly, both}, {"Wave File Reader /m/a.wav:0"}, "Wave File Reader"},
        // The Wave reader delivers no video: only the general reader is asked, and its file has none.
        {"/m/a.wav",
         video,
         {0, 0, audioOnly, audioOnly},
         {"Media Foundation file reader /m/a.wav:0"},
         "file is no video. in Plugin::InputService::openFile() [/m/a.wav]"},
        {"/m/a.avi",
         video,
         {0, 0, 0, both},
         {"AVI/AVI2 File Reader /m/a.avi:0", "Media Foundation file reader /m/a.avi:0"},
         "Media Foundation file reader"},
        {"/m/a.avi",
         audio,
         {0, videoOnly, 0, both},
         {"AVI/AVI2 File Reader /m/a.avi:0"},
         "file is no audio. in Plugin::InputService::openFile() [/m/a.avi]"},
        {"/m/a.mp4",
         video,
         {0, 0, 0, both},
         {"Media Foundation file reader /m/a.mp4:0"},
         "Media Foundation file reader"},
        {"/m/a.PNG", video, {videoOnly, 0, 0, 0}, {"WIC image file reader /m/a.PNG:0"}, "WIC image file reader"},
        // Images deliver no audio; "png" is in no audio list.
        {"/m/a.png",
         audio,
         {videoOnly, 0, 0, 0},
         {},
         "not supported file. in Plugin::InputService::openFile() [/m/a.png]"},
        // The extension is taken from the file name, not from a dotted folder.
        {"/m.mp4/a", video, {0, 0, 0, both}, {}, "not supported file. in Plugin::InputService::openFile() [/m.mp4/a]"},
        {":3/m/a.mp4",
         video,
         {0, 0, 0, both},
         {"Media Foundation file reader /m/a.mp4:3"},
         "Media Foundation file reader"},
    };
    auto& input = build();
    for (const auto& c : cases) {
        // The service is built once, so each reader gets its answer anew for each case. A reader
        // whose answer is cleared still records the request and then returns an empty pointer,
        // which sends the search on to the next one.
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (c.answers[i])
                readers[i]->answerWith(c.answers[i]);
            else
                readers[i]->answer = {};
        }
        journal.opened.clear();
        log.clear();
        auto file = input.getInputFile(c.key, c.kind);
        EXPECT_EQ(journal.opened, c.asked) << c.key << " kind " << c.kind;
        const auto errors = log.texts("ERROR");
        // openedBy holds a reader's name when the open succeeds and the full ERROR line when it
        // fails, so the result decides what it is compared with.
        if (file) {
            EXPECT_EQ(file->plugin->name, c.openedBy) << c.key;
            EXPECT_TRUE(errors.empty()) << c.key;
        } else {
            EXPECT_EQ(errors, Strings{c.openedBy}) << c.key << " kind " << c.kind;
        }
        // Some keys come up again in later cases. A file left in the cache would answer those
        // without asking a reader, and the journal would stay empty.
        input.clearFileCache();
    }
}

// An empty answer lets the next reader try, but an exception does not. The Media Foundation reader
// could open this file, yet the journal must show the AVI reader alone, and the caller gets an
// empty pointer instead of the exception.
TEST_F(InputRegistry, AReaderThatThrowsEndsTheSearch) {
    auto& input = build();
    avi().answer = [](const std::string&, unsigned) -> std::shared_ptr<InputFile> {
        throw System::buildMessageException("AviFileInput::open", "damaged.");
    };
    media().answerWith(both);
    EXPECT_EQ(input.getInputFile("/m/a.avi", video), nullptr);
    EXPECT_EQ(journal.opened, Strings{"AVI/AVI2 File Reader /m/a.avi:0"});
    // The line names the place given in the exception, not openFile(), and carries no key.
    EXPECT_EQ(log.texts("ERROR"), Strings{"damaged. in AviFileInput::open()"});
    // Later opens are not affected.
    EXPECT_NE(input.getInputFile("/m/a.mp4", video), nullptr);
}

// The file's extension is lowered before the lookup but the override is not. So "mp4" takes a.MP4,
// while "MP4" and " mp4" match nothing. The empty item in "mp4,,mov" is kept and takes a file
// without an extension; an override that is empty as a whole brings back the reader's own list.
TEST_F(InputRegistry, OverridesAreUsedAsTyped) {
    struct Case {
        const char* override;
        const char* key;
        bool opens;
    };
    const Case cases[] = {
        {"MP4", "/m/a.mp4", false}, {" mp4", "/m/a.mp4", false},    {"mp4", "/m/a.MP4", true},
        {"mp4,,mov", "/m/a", true}, {"mp4,,mov", "/m/a.mov", true}, {"mp4,,mov", "/m/a.mpg", false},
        {"", "/m/a.mpg", true},
    };
    auto& input = build();
    media().answerWith(both);
    for (const auto& c : cases) {
        media().setExtList(c.override);
        // The lookups use maps built from the readers' lists, so a new override is followed by a
        // rebuild.
        input.updateExtTypeList();
        EXPECT_EQ(input.getInputFile(c.key, video) != nullptr, c.opens) << c.override << " " << c.key;
        // The keys repeat between cases, and a cached /m/a.mp4 would open whatever the override
        // says.
        input.clearFileCache();
    }
}

// A list equal to the reader's own is stored as no override, so ext stays empty unless the user's
// list really differs. Typing the default therefore has the same effect as clearing the field.
TEST_F(InputRegistry, TheDefaultListClearsTheOverride) {
    auto& input = build();
    EXPECT_EQ(media().getExtList(), (Strings{"avi", "mp4", "mpg", "wav", "mp3"}));
    media().setExtList("mp4");
    EXPECT_EQ(media().ext, "mp4");
    media().setExtList("avi,mp4,mpg,wav,mp3");
    EXPECT_EQ(media().ext, "");
    wave().setExtList("wav");
    EXPECT_EQ(wave().ext, "");
    wave().setExtList("wav,wave");
    EXPECT_EQ(wave().getExtList(), (Strings{"wav", "wave"}));
    wave().setExtList("");
    EXPECT_EQ(wave().ext, "");
    input.updateExtTypeList();
    // With the overrides gone again, the filter shows the readers' own extensions, sorted and
    // without doubles although two readers take avi and wav.
    EXPECT_EQ(input.audioFilter()[0].patterns, "*.avi;*.mp3;*.mp4;*.mpg;*.wav");
}

TEST_F(InputRegistry, FiltersListTheExtensionsOfEachKindSorted) {
    auto& input = build();
    // The address is kept to compare it after the rebuild below.
    const System::FileFilter* kept = &input.videoFilter();
    ASSERT_EQ(input.videoFilter().size(), 1u);
    // The extensions go by what a reader may deliver, not by what a file holds: mp3 and wav stand
    // under video because the Media Foundation reader is registered for both kinds.
    EXPECT_EQ(input.videoFilter()[0].description, "VideoFile (*.avi;*.bmp;*.gif;*.jpg;*.mp3;*.mp4;*.mpg;*.png;*.wav)");
    EXPECT_EQ(input.videoFilter()[0].patterns, "*.avi;*.bmp;*.gif;*.jpg;*.mp3;*.mp4;*.mpg;*.png;*.wav");
    EXPECT_EQ(input.audioFilter()[0].description, "AudioFile (*.avi;*.mp3;*.mp4;*.mpg;*.wav)");
    EXPECT_EQ(input.imageFilter()[0].description, "ImageFile (*.bmp;*.gif;*.jpg;*.png)");
    EXPECT_TRUE(input.isImageExtension("png"));
    EXPECT_FALSE(input.isImageExtension("mp4"));
    EXPECT_TRUE(input.isAudioExtension("wav"));
    // An extension must match as a whole; "wav" is listed, "wave" is not.
    EXPECT_FALSE(input.isVideoExtension("wave"));

    // Rebuilt in place: file items keep pointing at the same list.
    image().setExtList("png,webp");
    input.updateExtTypeList();
    EXPECT_EQ(&input.videoFilter(), kept);
    EXPECT_EQ(input.imageFilter()[0].description, "ImageFile (*.png;*.webp)");

    // No extensions at all still give a description, with empty brackets, and an empty pattern.
    const auto empty = InputService::buildFileFilter({}, "VideoFile");
    EXPECT_EQ(empty.description, "VideoFile ()");
    EXPECT_EQ(empty.patterns, "");
}

TEST_F(InputRegistry, TheMapsAreRebuiltWithTheirLogLines) {
    build();
    // The lines come reader by reader in priority order, then by extension in the order of the
    // reader's filter, with one line per kind. This order is that of the offers: for avi the AVI
    // reader stands before the Media Foundation reader. The Wave reader adds wav to audio alone.
    const auto lines = log.find("INFO", "Plugin::InputService::updateExtTypeList");
    Strings texts;
    for (const auto& line : lines) texts.push_back(line.text);
    const Strings expected = {
        "[Video] png -> [WIC image file reader]",
        "[Image] png -> [WIC image file reader]",
        "[Video] jpg -> [WIC image file reader]",
        "[Image] jpg -> [WIC image file reader]",
        "[Video] bmp -> [WIC image file reader]",
        "[Image] bmp -> [WIC image file reader]",
        "[Video] gif -> [WIC image file reader]",
        "[Image] gif -> [WIC image file reader]",
        "[Video] avi -> [AVI/AVI2 File Reader]",
        "[Audio] avi -> [AVI/AVI2 File Reader]",
        "[Audio] wav -> [Wave File Reader]",
        "[Video] avi -> [Media Foundation file reader]",
        "[Audio] avi -> [Media Foundation file reader]",
        "[Video] mp4 -> [Media Foundation file reader]",
        "[Audio] mp4 -> [Media Foundation file reader]",
        "[Video] mpg -> [Media Foundation file reader]",
        "[Audio] mpg -> [Media Foundation file reader]",
        "[Video] wav -> [Media Foundation file reader]",
        "[Audio] wav -> [Media Foundation file reader]",
        "[Video] mp3 -> [Media Foundation file reader]",
        "[Audio] mp3 -> [Media Foundation file reader]",
    };
    EXPECT_EQ(texts, expected);
}

// Unless the ini says otherwise, a reader's priority is its place in the order of registration, 0
// to 3 here, and a lower number comes first.
TEST_F(InputRegistry, PriorityTiesKeepTheOrderOfRegistration) {
    const auto order = [](const InputService& input) {
        Strings names;
        for (const auto& plugin : input.plugins()) names.push_back(plugin->name);
        return names;
    };
    auto& input = build();
    const std::string i = "WIC image file reader", a = "AVI/AVI2 File Reader", w = "Wave File Reader",
                      m = "Media Foundation file reader";
    EXPECT_EQ(order(input), (Strings{i, a, w, m}));
    // Changed priorities take effect with the next updateExtTypeList(). The Media Foundation
    // reader alone at 0 moves to the front, and the three at 1 follow as they were registered.
    media().priority = 0;
    image().priority = 1;
    avi().priority = 1;
    wave().priority = 1;
    input.updateExtTypeList();
    EXPECT_EQ(order(input), (Strings{m, i, a, w}));
    // Ties go by registration, not by the order the last sort left.
    wave().priority = 0;
    input.updateExtTypeList();
    // Both at 0 now, the Wave reader comes before the Media Foundation reader because it was
    // registered earlier, although the last sort had it behind. A stable sort of the current order
    // would give the opposite.
    EXPECT_EQ(order(input), (Strings{w, m, i, a}));
    // And the lists of an extension follow.
    avi().answer = {};
    media().answer = {};
    // With both answers empty each candidate gets asked, so the journal shows the full order for
    // avi: priority 0 first, then the AVI reader at 1.
    input.getInputFile("/m/a.avi", audio);
    EXPECT_EQ(journal.opened, (Strings{"Media Foundation file reader /m/a.avi:0", "AVI/AVI2 File Reader /m/a.avi:0"}));
}

// Only a difference is checked, not a step of one, so a user of the counter may compare it for
// change but not count with it. The first value after a build is not 0, which leaves 0 free to
// mean "nothing seen yet".
TEST_F(InputRegistry, TheChangeCounterMovesWithEveryRebuildAndDiscard) {
    auto& input = build();
    const unsigned first = input.changeCounter();
    EXPECT_NE(first, 0u);
    input.updateExtTypeList();
    EXPECT_NE(input.changeCounter(), first);
    const unsigned second = input.changeCounter();
    input.advanceChangeCounter();
    EXPECT_NE(input.changeCounter(), second);
}

TEST_F(InputRegistry, ARegistrationThatFailsIsReportedAndSkipped) {
    // Throws from its constructor, so no reader object ever exists and registerPlugin() has only
    // the exception to report.
    struct BrokenReader : Plugin::InputPlugin {
        BrokenReader() : InputPlugin("broken", {}, "", 3) {
            throw System::buildMessageException("BrokenReader", "no library.");
        }
        std::shared_ptr<InputFile> openFile(const std::string&, unsigned) override { return {}; }
    };
    auto box = std::make_shared<System::RecordingMessageBox>();
    // The recording box takes the place of the installed one while the service is built. It is put
    // back before the first ASSERT, so a failure there cannot leave it behind for other tests.
    auto previous = System::MessageBox::install(box);
    std::shared_ptr<TestSupport::FakeReader> after;
    auto& input = build([&](InputService& service) {
        EXPECT_EQ(service.registerPlugin<BrokenReader>(), nullptr);
        after = service.registerPlugin<TestSupport::FakeReader>(journal, "after", System::FileFilter{}, 3);
    });
    System::MessageBox::install(previous);
    ASSERT_EQ(box->requests.size(), 1u);
    const std::string& text = box->requests[0].text;
    // The text between the bracket and "BrokenReader]" is left unchecked, so only the start and
    // the end of the message are compared.
    EXPECT_TRUE(text.starts_with("failed to register input plugin. [")) << text;
    EXPECT_NE(text.find("BrokenReader]\n\nno library.\n\n[Place]\nBrokenReader()"), std::string::npos) << text;
    // The four fakes and "after"; the broken reader is not among them.
    EXPECT_EQ(input.plugins().size(), 5u);
    // The failed reader took no index: the next one is the fifth.
    EXPECT_EQ(after->priority, 4);
    EXPECT_EQ(after->sectionName(), "Input.after");
}

// Settings go both ways: what stands in the ini before the build is taken over by the readers and
// the service, and what they hold at the end is written back.
TEST_F(InputRegistry, ReadersKeepTheirSettingsInTheMainIni) {
    ini->getOrCreateValue("Input.Wave File Reader", "priority").text = "7";
    ini->getOrCreateValue("Input.Wave File Reader", "ext").text = "wav,bwf";
    ini->getOrCreateValue("Input", "FileHandleMax").text = "9";
    auto& input = build();
    EXPECT_EQ(wave().priority, 7);
    // Priority 7 puts the Wave reader behind the others, whose places give 0, 1 and 3.
    EXPECT_EQ(input.plugins().back()->name, "Wave File Reader");
    EXPECT_TRUE(input.isAudioExtension("bwf"));
    EXPECT_EQ(input.fileHandleLimit(), 9);
    media().priority = 9;
    input.setFileHandleLimit(12);
    // The fixture also holds the readers, so both the service and this list are dropped before the
    // ini is compared.
    service.reset();
    readers.clear();
    EXPECT_EQ(ini->getSection("Input").findValue("FileHandleMax").text, "12");
    EXPECT_EQ(ini->getSection("Input.Media Foundation file reader").findValue("priority").text, "9");
    // A priority that was neither stored nor changed is written as well.
    EXPECT_EQ(ini->getSection("Input.WIC image file reader").findValue("priority").text, "0");
    EXPECT_EQ(ini->getSection("Input.Wave File Reader").findValue("ext").text, "wav,bwf");
}

TEST_F(InputRegistry, PlugInFilesAreHandedToTheirPhases) {
    TestSupport::DataFolder data;
    for (const char* name : {"b.lmi2", "a.lmi2", "c.LMI2", "d.lmi", "e.lmi2x", "f.lmo2", "g.lmi"})
        data.write(std::string("Plugin/") + name, "");
    // Neither the folder with a plug-in's extension nor the file inside it may be taken.
    data.write("Plugin/folder.lmi2/inside.lmi2", "");
    Strings native, pipe32;
    InputService::Phases phases;
    phases.nativePlugin = [&](InputService&, const std::string& path) { native.push_back(path); };
    phases.pipe32Plugin = [&](InputService&, const std::string& name) { pipe32.push_back(name); };
    // The constructor itself runs the phases, so the folder has to be filled before this line. The
    // phase for the built-in readers is left unset.
    service = std::make_unique<InputService>(phases);
    // Native libraries by full path, older plug-ins by bare name; "*.lmi" does not take ".lmi2".
    const std::string folder = (data.path() / "Plugin").string();
    EXPECT_EQ(native, (Strings{folder + "/a.lmi2", folder + "/b.lmi2", folder + "/c.LMI2"}));
    EXPECT_EQ(pipe32, (Strings{"d.lmi", "g.lmi"}));
}

class InputKeys : public InputServiceFixture {};

// The track is one character after a colon, counted up from '0'. Track 10 is therefore ':' and
// track 50 is 'b', since 48 + 50 = 98. Track 0 leaves the path without a prefix, and 51 is
// refused.
TEST_F(InputKeys, TrackKeys) {
    struct Case {
        unsigned track;
        const char* key;
    };
    const Case cases[] = {{0, "/m/a.mp4"},   {1, ":1/m/a.mp4"},  {3, ":3/m/a.mp4"},
                          {9, ":9/m/a.mp4"}, {10, "::/m/a.mp4"}, {50, ":b/m/a.mp4"}};
    for (const auto& c : cases) EXPECT_EQ(InputService::MakeMultiTrackFileName("/m/a.mp4", c.track), c.key);
    try {
        InputService::MakeMultiTrackFileName("/m/a.mp4", 51);
        ADD_FAILURE() << "track 51 was accepted";
    } catch (const System::Exception& error) {
        EXPECT_STREQ(error.what(), "invalid track index\n\n[Place]\nPlugin::InputService::MakeMultiTrackFileName()");
    }
}

TEST_F(InputKeys, KeysThatOpenNothing) {
    auto& input = build();
    media().answerWith(both);
    // A track character above "b".
    EXPECT_EQ(input.getInputFile(":c/m/a.mp4", video), nullptr);
    // 'c' is 99 - 48 = 51, one past the last track, so the open fails before a reader is asked.
    EXPECT_EQ(log.texts("ERROR"), Strings{"invalid track index. in Plugin::InputService::openFile() [:c/m/a.mp4]"});
    EXPECT_TRUE(journal.opened.empty());
    log.clear();
    // A colon with no track character after it is refused in the same way.
    EXPECT_EQ(input.getInputFile(":", video), nullptr);
    EXPECT_EQ(log.texts("ERROR"), Strings{"invalid track index. in Plugin::InputService::openFile() [:]"});
    log.clear();
    // No key: nothing is asked and nothing logged.
    EXPECT_EQ(input.getInputFile("", video), nullptr);
    EXPECT_EQ(input.getMediaFile(""), nullptr);
    EXPECT_TRUE(log.lines().empty());
    // Another kind than video or audio.
    EXPECT_EQ(input.getInputFile("/m/a.mp4", 3), nullptr);
    // Every open says what it opens.
    log.clear();
    input.getInputFile(":5/m/b.mp4", video);
    // The log line shows the key taken apart, path and track, and is written although no file is
    // opened as audio or checked any further.
    EXPECT_EQ(log.texts("INFO"), Strings{"open media file [/m/b.mp4]:5"});
}

TEST_F(InputKeys, AMediaFileIsVideoFirstThenAudio) {
    auto& input = build();
    wave().answerWith(audioOnly);
    media().answer = {};
    auto file = input.getMediaFile("/m/a.wav");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->plugin->name, "Wave File Reader");
    // The Media Foundation reader is the only one for wav as video and returns nothing. The audio
    // search then asks the Wave reader first and ends there.
    EXPECT_EQ(journal.opened, (Strings{"Media Foundation file reader /m/a.wav:0", "Wave File Reader /m/a.wav:0"}));
}

// What a dropped file holds is asked without an error for an answer that is no failure: a sound has
// no video, and an extension only audio readers take is not one for the video readers.
TEST_F(InputKeys, AMediaFileWithoutVideoIsNoError) {
    struct Case {
        const char* key;
        const char* override; // the Wave reader's extensions; empty: its own
        Strings asked;
        const char* openedBy;
    };
    const Case cases[] = {
        {"/m/a.wav",
         "",
         {"Media Foundation file reader /m/a.wav:0", "Wave File Reader /m/a.wav:0"},
         "Wave File Reader"},
        {"/m/a.flac", "flac", {"Wave File Reader /m/a.flac:0"}, "Wave File Reader"},
        {"/m/a.mp4", "", {"Media Foundation file reader /m/a.mp4:0"}, "Media Foundation file reader"},
    };
    auto& input = build();
    for (const Case& c : cases) {
        wave().setExtList(c.override);
        input.updateExtTypeList();
        wave().answerWith(audioOnly);
        // Only the mp4 gets a picture. For the wav the Media Foundation reader does return a file,
        // but one without video, so the search goes on to audio without an ERROR line.
        media().answerWith(std::string(c.key).ends_with(".mp4") ? both : audioOnly);
        journal.opened.clear();
        log.clear();
        const auto file = input.getMediaFile(c.key);
        ASSERT_NE(file, nullptr) << c.key;
        EXPECT_EQ(file->plugin->name, c.openedBy) << c.key;
        // The flac is in no video list, so the video step asks nobody and the Wave reader is the
        // first in the journal.
        EXPECT_EQ(journal.opened, c.asked) << c.key;
        EXPECT_TRUE(log.texts("ERROR").empty()) << c.key;
        input.clearFileCache();
    }
    // Asked for video alone, the sound is still refused with its reason.
    media().answerWith(audioOnly);
    log.clear();
    EXPECT_EQ(input.getInputFile("/m/a.wav", video), nullptr);
    EXPECT_EQ(log.texts("ERROR"), Strings{"file is no video. in Plugin::InputService::openFile() [/m/a.wav]"});
}

class OpenFileCache : public InputServiceFixture {};

TEST_F(OpenFileCache, TheLeastRecentlyUsedFileClosesBeyondTheLimit) {
    // The limit is read when the service is built, so it has to be in the ini before build().
    ini->getOrCreateValue("Input", "FileHandleMax").text = "5";
    auto& input = build();
    media().answerWith(both);
    for (int i = 1; i <= 5; ++i) input.getInputFile("/m/" + std::to_string(i) + ".mp4", video);
    EXPECT_EQ(input.cachedFileCount(), 5u);
    EXPECT_TRUE(journal.closed.empty());
    // A hit moves 1 to the front without reopening it.
    journal.opened.clear();
    // The file was opened for video and is now asked for as audio. The cache goes by key, and a
    // file that holds both kinds serves either request.
    auto one = input.getInputFile("/m/1.mp4", audio);
    EXPECT_NE(one, nullptr);
    EXPECT_TRUE(journal.opened.empty());
    // Let go here, so that the cache alone decides how long file 1 stays open.
    one.reset();
    input.getInputFile("/m/6.mp4", video);
    // From newest to oldest the cache held 1, 5, 4, 3, 2, so file 6 pushes out 2 and not 1, the
    // first one opened.
    EXPECT_EQ(journal.closed, Strings{"/m/2.mp4"});
    input.getInputFile("/m/7.mp4", video);
    EXPECT_EQ(journal.closed, (Strings{"/m/2.mp4", "/m/3.mp4"}));
    // A file still held elsewhere stays open after the cache let it go.
    auto held = input.getInputFile("/m/4.mp4", video);
    // The hit on 4 made the order 4, 7, 6, 1, 5. A lower limit applies at once and drops from the
    // old end: 5, 1, 6, 7.
    input.setFileHandleLimit(1);
    EXPECT_EQ(input.cachedFileCount(), 1u);
    EXPECT_EQ(journal.closed, (Strings{"/m/2.mp4", "/m/3.mp4", "/m/5.mp4", "/m/1.mp4", "/m/6.mp4", "/m/7.mp4"}));
    input.clearFileCache();
    // Clearing the cache gives up its share of file 4, but held still owns it, so the count of
    // closed files stays at 6.
    EXPECT_EQ(journal.closed.size(), 6u);
    held.reset();
    EXPECT_EQ(journal.closed.back(), "/m/4.mp4");
}

TEST_F(OpenFileCache, AStillImageIsOpenedOnEveryRequest) {
    auto& input = build();
    // A single frame without audio is what makes a file a still image here; the mp3 below also has
    // one frame, but its audio gets it cached.
    image().answerWith(videoOnly, 1);
    media().answerWith(audioOnly, 1);
    input.getInputFile("/m/a.png", video);
    input.getInputFile("/m/a.png", video);
    EXPECT_EQ(journal.opened, (Strings{"WIC image file reader /m/a.png:0", "WIC image file reader /m/a.png:0"}));
    EXPECT_EQ(input.cachedFileCount(), 0u);
    // One frame with audio is kept.
    journal.opened.clear();
    input.getInputFile("/m/a.mp3", audio);
    input.getInputFile("/m/a.mp3", audio);
    EXPECT_EQ(journal.opened.size(), 1u);
    // A cached file of the wrong kind is no answer, and is not reopened for it either.
    EXPECT_EQ(input.getInputFile("/m/a.mp3", video), nullptr);
    // The cached file has no video, so the request fails without going back to a reader.
    EXPECT_EQ(journal.opened.size(), 1u);
}

// A rebuild must not change the maps under a running open. The reader's answer is held back by a
// promise, which keeps the open in progress for as long as the test needs it.
TEST_F(OpenFileCache, RebuildingTheMapsWaitsForAnOpenInProgress) {
    auto& input = build();
    std::promise<void> entered;
    std::promise<void> proceed;
    auto proceedFuture = proceed.get_future().share();
    media().answer = [&](const std::string& path, unsigned) -> std::shared_ptr<InputFile> {
        // A promise can be set only once, so this answer serves a single open.
        entered.set_value();
        proceedFuture.wait();
        return std::make_shared<TestSupport::FakeInputFile>(journal, path, both, 10);
    };
    auto opening = std::async(std::launch::async, [&] { return input.getInputFile("/m/a.mp4", video); });
    // The rebuild may start only when the open is known to be inside the reader; otherwise it
    // could run through first and prove nothing.
    entered.get_future().wait();
    std::atomic<bool> rebuilt{false};
    auto rebuilding = std::async(std::launch::async, [&] {
        input.updateExtTypeList();
        rebuilt = true;
    });
    // Gives the rebuild time to finish if nothing held it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An EXPECT and not an ASSERT: returning here would leave the reader waiting for proceed, and
    // the futures of std::async block in their destructors until their threads end.
    EXPECT_FALSE(rebuilt.load());
    proceed.set_value();
    EXPECT_NE(opening.get(), nullptr);
    rebuilding.get();
    EXPECT_TRUE(rebuilt.load());
}

TEST(InputFileTime, TimeToFrameRoundsAndClamps) {
    struct Case {
        std::uint32_t rate, scale;
        int frames;
        double time;
        int frame;
    };
    const Case cases[] = {
        {30000, 1001, 100, 1.0, 30}, {30000, 1001, 100, 0.5, 15}, {30000, 1001, 100, 10.0, 99},
        {30000, 1001, 100, -1.0, 0}, {3, 1, 100, 0.5, 2}, // 1.5 rounds away from zero
        {30, 1, 0, 0.0, -1},         {30, 1, 0, 5.0, -1},         {1, 1, 1, 1000.0, 0},
        {0, 0, 10, 1.0, 0}, // no rate at all
    };
    for (const auto& c : cases) {
        InputFile file;
        file.rate = c.rate;
        file.scale = c.scale;
        file.frameNum = c.frames;
        EXPECT_EQ(file.timeToFrame(c.time), c.frame) << c.rate << "/" << c.scale << " " << c.frames << " " << c.time;
    }
}

TEST(InputFileBase, UnofferedReadsAndSettingsSayNotImplement) {
    InputFile file;
    EXPECT_THROW(file.readVideo(0), System::Exception);
    EXPECT_THROW(file.readAudio(0), System::Exception);
    // Overrides openFile() and nothing else, so showSetting() below runs the base class's version.
    struct Plain : Plugin::InputPlugin {
        Plain() : InputPlugin("plain", {}, "", 1) {}
        std::shared_ptr<InputFile> openFile(const std::string&, unsigned) override { return {}; }
    } plain;
    try {
        plain.showSetting(nullptr);
        ADD_FAILURE();
    } catch (const System::Exception& error) {
        EXPECT_STREQ(error.what(), "not implement.\n\n[Place]\nPlugin::InputPlugin::showSetting()");
    }
}

} // namespace
