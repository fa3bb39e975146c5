// Older object exchange files (.pvo) read into a new scene: files in the older code page written by
// the test, an effect.conf of the test's own with older effect, parameter and movement names.
#include "model/edit_service.h"
#include "model/group.h"
#include "model/object.h"
#include "model/project.h"
#include "model/project_convert.h"
#include "model/scene.h"
#include "model/undo_service.h"

#include "effect/effect_base.h"
#include "effect/effect_config.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/message_box.h"
#include "platform/text/code_page.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"
#include "tests/model/effect_service_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ModelTest::EffectServiceFixture;

// The first message reports objects that were dropped while the rest of the scene loads; the
// second reports a scene that could not be read at all, in which case the import adds nothing.
const char* const objectsFailed = "一部のオブジェクトの読み込みに失敗しました";
const char* const sceneFailed = "シーンの読み込みに失敗しました";

// A filter of the camera, which an older camera object could start with.
class CameraShake : public Effect::EffectBase {
public:
    // The role of a filter together with the camera medium is what lets this effect stand first in
    // an object without the overlay flag.
    CameraShake() {
        name = "カメラシェイク";
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Camera;
        menuKind = Effect::EffectMedia::Camera;
    }
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<CameraShake>(); }

    Effect::EffectItemNumber strength{&items, "強さ", 10, 0, 100, 1};
};

// Given to the fixture's constructor, so the camera filter is registered along with the small test
// effects.
void registerEffects(Effect::EffectService& service) {
    ModelTest::registerSmallEffects(service);
    service.registerEffect<CameraShake>();
}

// Older names: "画像" for the image source, "x" for X, the movements 1 and 2, and the built-in
// camera script 2.
const char* const effectConf = "[OldScript]\r\n"
                               "画像=画像ファイル\r\n"
                               "[OldScript.標準描画]\r\n"
                               "x=X\r\n"
                               "[OldScript.trackmode]\r\n"
                               "0=移動無し\r\n"
                               "1=直線移動\r\n"
                               "2=瞬間移動\r\n"
                               "[OldScript.カメラ効果]\r\n"
                               "2=カメラシェイク\r\n";

// Lines joined with CR LF, each ended by one.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// The smallest header that loads. It leaves out audio_rate, which an imported scene then takes as
// 48000.
const std::string pelvan = crlf({"[pelvan]", "width=640", "height=480", "rate=30", "scale=1"});

// An object section [n] with its keys, then an image section and an output section with X.
std::string imageObject(int n, const std::string& keys, const std::string& x = "0") {
    // The section that follows starts right behind `keys`, so these must be empty or end with CR
    // LF. X may be a single number or a movement such as "0,10,1".
    return fmt::format("[{0}]\r\n{1}[{0}.0]\r\n_name=画像\r\n[{0}.1]\r\n_name=標準描画\r\nx={2}\r\n", n, keys, x);
}

// Layer and frames are given as the older files count them, from one and with the end included.
// Further lines in `more` need their own CR LF.
std::string frames(int layer, int start, int end, const std::string& more = "") {
    return fmt::format("layer={}\r\nstart={}\r\nend={}\r\n{}", layer, start, end, more);
}

class Pvo : public EffectServiceFixture {
protected:
    Pvo() : EffectServiceFixture(&registerEffects) {}
    void SetUp() override {
        // The recording box replaces the real one, so failures can be counted without a window;
        // the previous one is put back at the end.
        previousBox = System::MessageBox::install(box);
        writeConf(effectConf);
        // As the program's start-up installs it.
        Effect::EffectItemNumber::setOldValueConverter(&Edit::ProjectConvert::convertTrackValue);
    }
    // The converter and the configuration are set globally, and the configuration lives in this
    // fixture, so both are unhooked before it is destroyed.
    void TearDown() override {
        Effect::EffectItemNumber::setOldValueConverter(nullptr);
        Effect::setEffectConfig(nullptr);
        System::MessageBox::install(previousBox);
    }

    // May be called again within a test: the file is overwritten and loaded into the same
    // configuration object.
    void writeConf(const std::string& text) {
        TestSupport::writeFile(folder.path() / "effect.conf", text);
        conf.loadFile((folder.path() / "effect.conf").string());
        Effect::setEffectConfig(&conf);
    }
    // The file in the older code page, as an older program wrote it.
    std::string writePvo(const std::string& text, const std::string& name = "in.pvo") const {
        const auto path = folder.path() / name;
        // The test text is UTF-8 and is turned into code page 932 here, so every load also runs
        // through the conversion back.
        TestSupport::writeFile(path, Platform::Text::utf8ToCp932(text));
        return path.string();
    }
    // Reads the file into scene 1 of the project.
    std::shared_ptr<Edit::Scene> load(const std::string& text, const std::string& name = "in.pvo") {
        auto scene = project.getScene(1);
        Edit::ProjectConvert::loadSceneFromPvo(*scene, writePvo(text, name));
        return scene;
    }
    // Counts the requests whose text matches exactly; the comparison adds 0 or 1.
    int boxes(const std::string& text) const {
        int count = 0;
        for (const auto& request : box->requests) count += request.text == text;
        return count;
    }
    // "layer:start-end/midpoint frames" of every object, by layer and start.
    static std::vector<std::string> timeline(const Edit::Scene& scene) {
        std::vector<std::string> list;
        for (int layer = 0; layer < scene.getLayerCount(); ++layer)
            for (const auto& object : scene.getLayerEntry(layer).objects) {
                std::string text = fmt::format("{}:{}-{}", object->layer, object->start, object->end);
                // Midpoints are offsets, so the start is added to show frames: "0:40-69/60" is an
                // object from 40 to 69 with a point at frame 60, stored as offset 20.
                for (int offset : object->midpoints) text += fmt::format("/{}", object->start + offset);
                list.push_back(text);
            }
        return list;
    }
    static const Edit::Object& objectAt(const Edit::Scene& scene, int layer, std::size_t index = 0) {
        return *scene.getLayerEntry(layer).objects.at(index);
    }
    static Effect::EffectItem& item(const Edit::Object& object, std::size_t effect, const std::string& name) {
        for (auto* item : object.effects.at(effect)->items)
            if (item->name == name) return *item;
        // A missing item throws, which fails the test with the item's name instead of handing back
        // a null reference.
        throw std::runtime_error("no item " + name);
    }

    TestSupport::TempDir folder;
    System::IniFile conf;
    Edit::Project project;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
};

TEST_F(Pvo, LayersAndFramesCountFromOne) {
    // Both layer and frames lose one: layer 1 with frames 1 to 30 becomes layer 0 with 0 to 29,
    // and an object from 100 to 100 stays one frame long, at 99. Layer 2 of the file is unused,
    // and layer 1 of the scene stays empty.
    auto scene = load(pelvan + imageObject(0, frames(1, 1, 30)) + imageObject(1, frames(3, 100, 100)));
    EXPECT_EQ(timeline(*scene), (std::vector<std::string>{"0:0-29", "2:99-99"}));
    EXPECT_EQ(scene->width, 640);
    EXPECT_EQ(scene->height, 480);
    EXPECT_EQ(scene->getRate(), 30);
    EXPECT_EQ(scene->audioRate, 48000);
    const auto& object = objectAt(*scene, 0);
    ASSERT_EQ(object.effects.size(), 2u);
    EXPECT_EQ(std::string(object.effects[0]->name), "画像ファイル");
    EXPECT_EQ(std::string(object.effects[1]->name), "標準描画");
    // Without their keys in the file, the camera flag is on and clipping is off.
    EXPECT_TRUE(object.camera);
    EXPECT_FALSE(object.clipping);
    EXPECT_EQ(boxes(objectsFailed), 0);
}

TEST_F(Pvo, ChainedPartsBecomeOneObjectWithMidpoints) {
    // Each part moves X linearly; the joined object keeps every part's end value at its point.
    auto scene = load(pelvan + imageObject(0, frames(1, 1, 30, "group=1\r\n"), "0,10,1") +
                      imageObject(1, frames(1, 31, 60, "chain=1\r\ngroup=1\r\n"), "100,110,1") +
                      imageObject(2, frames(1, 61, 90, "chain=1\r\ngroup=1\r\n"), "200,210,1") +
                      imageObject(3, frames(2, 1, 90, "group=1\r\n")));
    EXPECT_EQ(timeline(*scene), (std::vector<std::string>{"0:0-89/30/60", "1:0-89"}));
    const auto& joined = objectAt(*scene, 0);
    // The joined object has the points 0, 30, 60 and 89. It takes the first part's start value and
    // then each part's end value: 0, 10, 110, 210. The starting values 100 and 200 of the later
    // parts are lost, because a point holds only one value.
    EXPECT_EQ(item(joined, 1, "X").toString(), "0.00,10.00,110.00,210.00,直線移動,0");
    // The group keeps the grown object and the other layer's object, not the parts merged away.
    ASSERT_TRUE(joined.group);
    EXPECT_EQ(joined.group, objectAt(*scene, 1).group);
    EXPECT_EQ(joined.group->members.size(), 2u);
    EXPECT_EQ(boxes(objectsFailed), 0);
}

// A part flagged as chained joins only if it starts right behind the object before it on the same
// layer. Otherwise it is kept as an object of its own, and the next part can join that one: 61 to
// 70 extends 41 to 60, giving 40 to 69 with a point at 60. The same happens again on the second
// layer.
TEST_F(Pvo, AChainedPartThatCannotJoinStandsAloneAndIsContinued) {
    auto scene = load(pelvan + imageObject(0, frames(1, 1, 30, "chain=1\r\n")) + // first: nothing to join
                      imageObject(1, frames(1, 41, 60, "chain=1\r\n")) + // a gap before it
                      imageObject(2, frames(1, 61, 70, "chain=1\r\n")) + // continues the one before
                      imageObject(3, frames(2, 71, 80, "chain=1\r\n")) + // another layer
                      imageObject(4, frames(2, 81, 90, "chain=1\r\n")));
    EXPECT_EQ(timeline(*scene), (std::vector<std::string>{"0:0-29", "0:40-69/60", "1:70-89/80"}));
}

// A dropped part must not leave the object before it as the one to be joined: the last part begins
// at 61, while the surviving first object ends at 30, so it has to stand alone.
TEST_F(Pvo, AFailedPartIsNoPreviousObject) {
    // The middle part names no known effect: the last part has nothing right before it to join.
    auto scene = load(pelvan + imageObject(0, frames(1, 1, 30)) + "[1]\r\n" + frames(1, 31, 60, "chain=1\r\n") +
                      "[1.0]\r\n_name=知らない効果\r\n" + imageObject(2, frames(1, 61, 90, "chain=1\r\n")));
    EXPECT_EQ(timeline(*scene), (std::vector<std::string>{"0:0-29", "0:60-89"}));
    EXPECT_EQ(boxes(objectsFailed), 1);
}

TEST_F(Pvo, AFilterFirstNeedsTheOverlayFlagUnlessItWorksOnTheCamera) {
    // Object keys, then the keys of the only effect section.
    const auto filterObject = [](int n, int layer, const std::string& objectKeys, const std::string& effectKeys) {
        return fmt::format("[{0}]\r\nlayer={1}\r\nstart=1\r\nend=10\r\n{2}[{0}.0]\r\n{3}", n, layer, objectKeys,
                           effectKeys);
    };
    auto scene = load(pelvan + filterObject(0, 1, "", "_name=ぼかし\r\n") +
                      filterObject(1, 2, "overlay=1\r\n", "_name=ぼかし\r\n") +
                      filterObject(2, 3, "camera=0\r\n", "_name=カメラシェイク\r\n") +
                      filterObject(3, 4, "", "_name=カメラ効果\r\nname=\r\ntype=2\r\n"));
    // Only the plain blur without the overlay flag is dropped, which leaves layer 0 empty and
    // gives one message. The two camera filters load without the flag, one named directly and one
    // found through the script table.
    EXPECT_EQ(timeline(*scene), (std::vector<std::string>{"1:0-9", "2:0-9", "3:0-9"}));
    EXPECT_EQ(std::string(objectAt(*scene, 1).effects.front()->name), "ぼかし");
    EXPECT_EQ(std::string(objectAt(*scene, 2).effects.front()->name), "カメラシェイク");
    EXPECT_FALSE(objectAt(*scene, 2).camera);
    EXPECT_EQ(std::string(objectAt(*scene, 3).effects.front()->name), "カメラシェイク");
    EXPECT_EQ(boxes(objectsFailed), 1);
}

// A plain `_name` is returned as it stands. For the script kinds a filled `name` wins; if it is
// empty or missing, `type` is looked up in the table [OldScript.kind] of effect.conf. So type 2 of
// the camera kind gives the camera shake, while type 7 has no entry and the animation kind has no
// table.
TEST_F(Pvo, EffectNamesOfTheOlderScriptKinds) {
    struct Case {
        const char* section;
        const char* name; // nullptr: fails with "ini file parameter undefined."
    };
    const Case cases[] = {
        {"_name=ぼかし", "ぼかし"},
        {"_name=画像", "画像"}, // mapped later, by the registry
        {"_name=カメラ効果\r\nname=\r\ntype=2", "カメラシェイク"},
        {"_name=カメラ効果\r\ntype=2", "カメラシェイク"},
        {"_name=カメラ効果\r\nname=揺れる画面\r\ntype=2", "揺れる画面"},
        {"_name=カスタムオブジェクト\r\nname=星", "星"},
        {"_name=カメラ効果\r\nname=", nullptr}, // no type
        {"_name=カメラ効果\r\ntype=7", nullptr}, // not in the table
        {"_name=アニメーション効果\r\ntype=1", nullptr}, // no table at all
        {"name=星", nullptr}, // no _name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        writePvo(std::string("[0.0]\r\n") + c.section + "\r\n");
        System::IniFile document;
        document.loadFile((folder.path() / "in.pvo").string(), false, true);
        const auto section = document.getSection("0.0");
        if (c.name) {
            EXPECT_EQ(Edit::ProjectConvert::getEffectName(section), c.name);
        } else {
            // The call must throw: reaching the next line is a failure, and an exception of
            // another type would escape the handler and fail the test too.
            try {
                Edit::ProjectConvert::getEffectName(section);
                ADD_FAILURE() << "no failure";
            } catch (const System::Exception& error) {
                EXPECT_NE(std::string(error.what()).find("ini file parameter undefined."), std::string::npos);
            }
        }
    }
}

// Only the last extension is cut off, so "scene.a.pvo" keeps its inner dot. A name with nothing
// before the extension would be empty, and the scene is then called Scene1.
TEST_F(Pvo, TheSceneIsNamedAfterTheFile) {
    struct Case {
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"scene.a.pvo", "scene.a"},
        {"場面.pvo", "場面"},
        {"plain", "plain"},
        {".pvo", "Scene1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new project for each case keeps the name and the objects of the case before out of the
        // result.
        Edit::Project fresh;
        auto scene = fresh.getScene(1);
        Edit::ProjectConvert::loadSceneFromPvo(*scene, writePvo(pelvan + imageObject(0, frames(1, 1, 10)), c.file));
        EXPECT_EQ(scene->name, c.name);
    }
}

TEST_F(Pvo, JapaneseTextAndWindowsPathsReadBackAsUtf8) {
    auto scene = load(pelvan + "[0]\r\n" + frames(1, 1, 10) +
                      "[0.0]\r\n_name=画像\r\nファイル=C:\\素材\\写真.png\r\n[0.1]\r\n_name=標準描画\r\n" + "[1]\r\n" +
                      frames(2, 1, 10) + "[1.0]\r\n_name=画像\r\nファイル=素材\\写真.png\r\n");
    // Stops here if an object was dropped, because the lookups below would throw on an empty
    // layer.
    ASSERT_EQ(timeline(*scene).size(), 2u);
    EXPECT_EQ(*item(objectAt(*scene, 0), 0, "ファイル").getFilePath(), "C:/素材/写真.png");
    // Without a drive letter the backslash is a character of the name.
    EXPECT_EQ(*item(objectAt(*scene, 1), 0, "ファイル").getFilePath(), "素材\\写真.png");
}

// The third part packs a movement number and two switches. The low four bits are the key in the
// trackmode table, 32 becomes flag 2 and 64 becomes flag 1; so 66 is movement 2 with flag 1, and a
// fourth part follows the flags behind a bar. Text with fewer than three parts is returned
// unchanged.
TEST_F(Pvo, ConvertTrackValue) {
    struct Case {
        const char* older;
        const char* current;
    };
    const Case cases[] = {
        {"100", "100"},
        {"0,100", "0,100"},
        {"0,100,1", "0,100,直線移動,0"},
        {"0,100,97,20", "0,100,直線移動,3|20"}, // 64 + 32 + 1
        {"0,100,33", "0,100,直線移動,2"},
        {"0,100,66,5,6", "0,100,瞬間移動,1|5"}, // parts after the fourth dropped
        {"0,100,15@波打つ", "0,100,波打つ,0"}, // no key 15: the script's name
        {"0,100,1@無視される", "0,100,直線移動,0"}, // a key wins over the script's name
        {"0,100,15", "0,100,,0"},
        {"0,100,  2  ", "0,100,瞬間移動,0"},
        {"0,100, 2 @波打つ", "0,100,瞬間移動,0"},
        {"0,100,-15", "0,100,直線移動,3"}, // ...11110001: movement 1 and both switches
    };
    for (const auto& c : cases) EXPECT_EQ(Edit::ProjectConvert::convertTrackValue(c.older), c.current) << c.older;

    struct Failure {
        const char* older;
        const char* text;
    };
    // The number is required even when a script name follows the @: the name replaces a missing
    // table entry, not a missing number. The failures of the standard conversion arrive as the
    // program's own exception type, with the reason in the text.
    const Failure failures[] = {
        {"0,100,abc", "invalid stoi argument"},
        {"0,100,", "invalid stoi argument"},
        {"0,100,@波打つ", "invalid stoi argument"},
        {"0,100,99999999999", "stoi argument out of range"},
    };
    for (const auto& f : failures) {
        try {
            Edit::ProjectConvert::convertTrackValue(f.older);
            ADD_FAILURE() << f.older << ": no failure";
        } catch (const System::Exception& error) {
            EXPECT_NE(std::string(error.what()).find(f.text), std::string::npos) << f.older << ": " << error.what();
        }
    }
}

TEST_F(Pvo, SingleSectionSetsTheIgnoreMidpointsFlag) {
    // The section name appears twice in this text, and the keys of both are in force: movement 1
    // is still found next to the new key.
    writeConf(std::string(effectConf) + "[OldScript.trackmode]\r\nSingleSection=2\r\n");
    // SingleSection names the movement that gets the extra flag 4. Movement 2 alone gives 4, and
    // 98 = 64 + 32 + 2 gives 1 + 2 + 4 = 7, while movement 1 is not affected.
    EXPECT_EQ(Edit::ProjectConvert::convertTrackValue("0,100,2"), "0,100,瞬間移動,4");
    EXPECT_EQ(Edit::ProjectConvert::convertTrackValue("0,100,98"), "0,100,瞬間移動,7");
    EXPECT_EQ(Edit::ProjectConvert::convertTrackValue("0,100,1"), "0,100,直線移動,0");
}

// Each bad object sits between two good ones, so a case shows both that it is dropped and that
// reading goes on behind it.
TEST_F(Pvo, FailingObjectsAreDroppedAndToldOnce) {
    struct Case {
        const char* what;
        std::string object; // section [1]
    };
    // The ranges are checked on numbers that count from one, so layer 0 and start 0 are already
    // too low, and INT_MIN cannot even have one subtracted within an int. The chained overlap
    // starts at 5, not right behind the end at 30, so it is no continuation and is dropped like
    // the plain overlap.
    const Case cases[] = {
        {"end before start", imageObject(1, frames(2, 20, 10))},
        {"layer 0", imageObject(1, frames(0, 1, 10))},
        {"layer above the list", imageObject(1, frames(10001, 1, 10))},
        {"start 0", imageObject(1, frames(2, 0, 10))},
        {"huge negative layer", imageObject(1, frames(INT_MIN, 1, 10))},
        {"no start", imageObject(1, "layer=2\r\nend=10\r\n")},
        {"no effect section", "[1]\r\n" + frames(2, 1, 10)},
        {"unknown effect", "[1]\r\n" + frames(2, 1, 10) + "[1.0]\r\n_name=知らない効果\r\n"},
        {"blur alone", "[1]\r\n" + frames(2, 1, 10) + "[1.0]\r\n_name=ぼかし\r\n"},
        {"overlap", imageObject(1, frames(1, 5, 40))},
        {"overlap of a chained part", imageObject(1, frames(1, 5, 40, "chain=1\r\n"))},
        {"bad chain", imageObject(1, frames(2, 1, 10, "chain=x\r\n"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The box is shared by the cases, so its record is emptied to count the messages of this
        // one alone.
        box->requests.clear();
        Edit::Project fresh;
        auto scene = fresh.getScene(1);
        Edit::ProjectConvert::loadSceneFromPvo(
            *scene, writePvo(pelvan + imageObject(0, frames(1, 1, 30)) + c.object + imageObject(2, frames(3, 1, 10))));
        // Expected in every case: the first and the third object, and nothing of the bad one.
        EXPECT_EQ(timeline(*scene), (std::vector<std::string>{"0:0-29", "2:0-9"}));
        EXPECT_EQ(boxes(objectsFailed), 1);
    }
}

// The edit service over the test's registry and the real project reader and writer.
class PvoImport : public Pvo {
protected:
    void SetUp() override {
        // The box, the configuration and the converter have to be in place before the edit service
        // is created and imports anything.
        Pvo::SetUp();
        // The numbers of the scene events are recorded, so a test can tell whether the scene
        // changed and how often.
        events.sceneListeners.add([this](int number) { trace.push_back(fmt::format("scene {}", number)); });
        edit = std::make_unique<Edit::EditService>(&events, &undo);
        edit->arguments = std::vector<std::string>{};
    }
    void TearDown() override {
        // The service holds pointers to the events and the undo service, so it goes first, while
        // everything it was given still exists.
        edit.reset();
        Pvo::TearDown();
    }
    // In the order of the project's list, so a scene that was added or left behind shows up at
    // once.
    std::vector<int> sceneNumbers() const {
        std::vector<int> numbers;
        for (const auto& scene : edit->project.getSceneList()) numbers.push_back(scene->number);
        return numbers;
    }

    TestSupport::DataFolder data;
    Event::EventService events;
    Undo::UndoService undo;
    std::vector<std::string> trace;
    std::unique_ptr<Edit::EditService> edit;
};

// Follows one import from the file through the current scene, the event, the log and the saved
// project to the question asked before discarding.
TEST_F(PvoImport, ANewCurrentSceneThatIsSavedAndNotDiscardedSilently) {
    TestSupport::CapturedLog log;
    const auto path = writePvo(
        crlf({"[pelvan]", "width=320", "height=240", "rate=24000", "scale=1001", "audio_rate=44100"}) +
            imageObject(0, frames(1, 1, 30), "0,10,1") + imageObject(1, frames(1, 31, 60, "chain=1\r\n"), "10,20,1"),
        "旅行.pvo");
    ASSERT_FALSE(edit->isModified());
    ASSERT_TRUE(edit->importSceneFile(path));
    auto scene = edit->getCurrentScene();
    // The new project has only scene 0, so the import takes the number 1, and it becomes the
    // current scene with a single event.
    EXPECT_EQ(scene->number, 1);
    EXPECT_EQ(scene->name, "旅行");
    EXPECT_EQ(sceneNumbers(), (std::vector<int>{0, 1}));
    EXPECT_EQ(trace, std::vector<std::string>{"scene 1"});
    // The parts 1 to 30 and 31 to 60 are chained and adjoin, so they load as one object from 0 to
    // 59 with a point at 30.
    EXPECT_EQ(timeline(*scene), std::vector<std::string>{"0:0-59/30"});
    const auto lines = log.find("INFO", "Edit::EditService::updateScene");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "set current scnene [旅行](1)");
    // Message boxes come up from the event loop; without this the check below would pass before a
    // pending one could show.
    events.dispatchPending();
    EXPECT_TRUE(box->requests.empty());

    // The project writer keeps the imported scene.
    const auto saved = (folder.path() / "saved.lmp2").string();
    edit->project.saveProjectFile(saved);
    const std::string text = TestSupport::readFile(saved);
    // The saved object is in the current format: layer from zero, the frames of its start,
    // midpoint and end in one key, and X with one value for each of these three points, 0, 10 and
    // 20.
    for (const char* expected : {"[scene.1]\r\nscene=1\r\nname=旅行\r\nvideo.width=320\r\nvideo.height=240\r\n"
                                 "video.rate=24000\r\nvideo.scale=1001\r\naudio.rate=44100\r\n",
                                 "[0]\r\nlayer=0\r\nscene=1\r\nframe=0,30,59\r\n", "X=0.00,10.00,20.00,直線移動,0"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // New asks before the import is given up; the box's default keeps it.
    EXPECT_TRUE(edit->isModified());
    // Emptied so that the single request counted below is the question itself.
    box->requests.clear();
    EXPECT_FALSE(edit->confirmDiscardProject());
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(sceneNumbers(), (std::vector<int>{0, 1}));
}

// A failed import has to be invisible apart from its message: no new scene, no change of the
// current one, no event and no modified mark.
TEST_F(PvoImport, AFileThatDoesNotReadLeavesTheScenesAsTheyWere) {
    const std::string size = "width=640\r\nheight=480\r\n";
    struct Case {
        const char* what;
        std::string text; // empty: no file is written
    };
    // Most cases break one thing about the header: a missing or non-positive rate or scale, a size
    // or audio rate outside the limits, or text in place of a number. The two cases with a valid
    // object show that objects alone do not make a scene.
    const Case cases[] = {
        {"no file", ""},
        {"no [pelvan]", imageObject(0, frames(1, 1, 10))},
        {"an empty [pelvan]", "[pelvan]\r\n" + imageObject(0, frames(1, 1, 10))},
        {"no rate", "[pelvan]\r\n" + size + "scale=1\r\n"},
        {"rate 0", "[pelvan]\r\n" + size + "rate=0\r\nscale=1\r\n"},
        {"scale -1", "[pelvan]\r\n" + size + "rate=30\r\nscale=-1\r\n"},
        {"width 16", "[pelvan]\r\nwidth=16\r\nheight=480\r\nrate=30\r\nscale=1\r\n"},
        {"height 20000", "[pelvan]\r\nwidth=640\r\nheight=20000\r\nrate=30\r\nscale=1\r\n"},
        {"audio rate 0", "[pelvan]\r\n" + size + "rate=30\r\nscale=1\r\naudio_rate=0\r\n"},
        {"audio rate too high", "[pelvan]\r\n" + size + "rate=30\r\nscale=1\r\naudio_rate=3072001\r\n"},
        {"a rate that is no number", "[pelvan]\r\n" + size + "rate=abc\r\nscale=1\r\n"},
    };
    // A scene of the project before, so that the free number lies between scenes.
    edit->project.getScene(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        box->requests.clear();
        trace.clear();
        const std::string path = (folder.path() / "bad.pvo").string();
        // The path is the same in each case, so the file of the case before is removed; removing
        // one that is not there does no harm.
        std::filesystem::remove(path);
        if (!c.text.empty()) writePvo(c.text, "bad.pvo");
        EXPECT_FALSE(edit->importSceneFile(path));
        // Number 1 is free and is the one an import would take, so a half-read scene left behind
        // would show as 0, 1, 2.
        EXPECT_EQ(sceneNumbers(), (std::vector<int>{0, 2}));
        EXPECT_EQ(edit->getCurrentScene()->number, 0);
        events.dispatchPending(); // the box is shown from the event loop
        // Exactly one message, and the one for the whole scene.
        EXPECT_EQ(boxes(sceneFailed), 1);
        EXPECT_TRUE(trace.empty());
        // Adding scene 2 directly to the project above does not count as a modification, so a mark
        // here could come only from the failed import.
        EXPECT_FALSE(edit->isModified());
    }
}

} // namespace
