/*
 * Drives the reading and writing of project files end to end. Small project texts are built from
 * section helpers, written to a temporary folder, loaded into a project, and checked through the
 * resulting scenes, the bytes of a later save, the captured warnings and the message boxes asked
 * for. The fixture installs a recording message box for the length of each test, so dropped
 * objects show up as recorded requests. Damage to an object costs that object and sets a flag,
 * while damage to a scene or layer section makes the whole load throw and leaves the project as it
 * was. The last tests cover how file paths inside effects are moved or listed as missing.
 */
#include "model/group.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"

#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/message_box.h"
#include "tests/captured_log.h"
#include "tests/model/effect_service_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using ModelTest::EffectServiceFixture;
using TestSupport::readFile;
using TestSupport::writeFile;

// The first line of the box shown when objects are dropped. The tests match it as a prefix, since
// the sections concerned follow it after a blank line.
const char* const objectsFailed = "一部のオブジェクトの読み込みに失敗しました";

// Lines joined with CR LF, each ended by one.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// `k` counts the sections in the file while `number` is the scene's own number, and the two may
// differ. `extra` lands behind the video keys and so still belongs to this section; it must bring
// its own line ends.
std::string sceneSection(int k, int number, const std::string& extra = "") {
    return "[scene." + std::to_string(k) + "]\r\nscene=" + std::to_string(number) +
           "\r\nvideo.width=1920\r\nvideo.height=1080\r\nvideo.rate=30\r\nvideo.scale=1\r\n" + extra;
}

// `frames` is the raw value, start first, then the midpoints, then the end, so that tests can pass
// malformed lists too. The text ends inside the `[name.0]` section, which means that lines
// appended by a caller become keys of that first effect.
std::string objectSection(const std::string& name, int layer, const std::string& frames,
                          const std::string& effect = "画像ファイル") {
    return "[" + name + "]\r\nlayer=" + std::to_string(layer) + "\r\nframe=" + frames + "\r\n[" + name +
           ".0]\r\neffect.name=" + effect + "\r\n";
}

// Each test gets its own temporary folder and its own recording box. The effect registry the tests
// look effects up in comes from the base fixture.
class ProjectFile : public EffectServiceFixture {
protected:
    // Installing hands back the box that was there before. It is kept so that TearDown can put it
    // back and no later test talks to this test's recorder.
    void SetUp() override { previousBox = System::MessageBox::install(box); }
    void TearDown() override { System::MessageBox::install(previousBox); }

    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    // Writes the text as a project file and reads it into the project.
    void load(Edit::Project& project, const std::string& text, const std::string& name = "in.lmp2") {
        writeFile(path(name), text);
        project.loadProjectFile(path(name));
    }
    // Returns the bytes just written, so that two saves can be compared whole. A second save under
    // the same name replaces the first file.
    std::string save(const Edit::Project& project, const std::string& name = "out.lmp2") {
        project.saveProjectFile(path(name));
        return readFile(path(name));
    }
    // Adds one for each request whose text begins with the failure line; other boxes do not count.
    // A test that must rule out any other box looks at the size of `box->requests` instead.
    int failureBoxes() const {
        int count = 0;
        for (const auto& request : box->requests) count += request.text.starts_with(objectsFailed);
        return count;
    }

    TestSupport::TempDir folder;
    // Shared with the installed message box: the fixture keeps this pointer to read the requests,
    // to clear them between cases and to preset answers.
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
};

// The example project: one image object on layer 0 from 0 to 59 with a midpoint at 30; layer 1
// is named but above the last used layer.
Edit::Project exampleProject(Edit::EffectRegistry& registry, const std::string& path) {
    Edit::Project project;
    project.path = path;
    auto scene = project.getScene(0);
    auto object = scene->addObject(0, 0, 59);
    object->setEffectByDefine(registry.findEffect("画像ファイル"));
    for (auto& effect : object->effects) Edit::setEffectValueCount(*effect, 1);
    // Frame 30 lies strictly between the object's ends 0 and 59, as a midpoint has to.
    object->insertMidpoint(30);
    scene->extendLayers(1);
    scene->layerEntryAt(1).layer->setName("背景");
    // Called once the objects and names are in place. The tests that add objects do this before
    // they save or look into the layers.
    scene->flushLayers();
    return project;
}

TEST_F(ProjectFile, ReaderDropsFailingObjectsAndReadsPastGaps) {
    // Sections 0, 1 and 2 share layer 0 and each breaks one rule of the frame list: the end may
    // not come before the start, there must be two numbers at least, and the points must rise
    // strictly. Section 4 is absent on purpose.
    const std::string text = crlf({"[project]", "display.scene=0"}) + sceneSection(0, 0) +
                             objectSection("0", 0, "10,5") + // reversed
                             objectSection("1", 0, "10") + // one frame number
                             objectSection("2", 0, "0,30,30,59") + // midpoint on a point
                             objectSection("3", 1, "0,30,59") + // fine
                             objectSection("5", 2, "0,9"); // behind the gap at [4]
    Edit::Project project;
    load(project, text);
    auto scene = project.findScene(0);
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->getLayerEntry(0).objects.empty());
    ASSERT_EQ(scene->getLayerEntry(1).objects.size(), 1u);
    // Of the list 0,30,59 the outer numbers became start and end, which leaves 30 as the only
    // midpoint.
    EXPECT_EQ(scene->getLayerEntry(1).objects[0]->midpoints, std::vector<int>{30});
    // Object 5 is here although no section 4 exists, so a gap in the numbering does not end the
    // reading.
    EXPECT_EQ(scene->getLayerEntry(2).objects.size(), 1u);
    EXPECT_EQ(failureBoxes(), 1);
    ASSERT_EQ(box->requests.size(), 1u);
    // One box covers the whole read. The absent [4] is listed beside the three sections that were
    // refused, while [3] and [5] are not mentioned.
    EXPECT_EQ(box->requests[0].text, std::string(objectsFailed) + "\n\n[0] [1] [2] [4]") << "told which";
    EXPECT_TRUE(project.objectsDropped);
}

// Fifty objects of which one section was renamed, holds a zero byte in its header or lost its
// header line: that object alone is missing, the user is told which, and the read counts as not
// whole (so that the first save keeps the original).
TEST_F(ProjectFile, ADamagedObjectSectionCostsOnlyItsObject) {
    std::string fifty = crlf({"[project]", "display.scene=0"}) + sceneSection(0, 0);
    // The objects are spread so that none overlap: number 3 goes to layer 3 at 30-39, number 8 to
    // the same layer at 80-89. Any loss therefore comes from the damage alone.
    for (int i = 0; i < 50; ++i)
        fifty += objectSection(std::to_string(i), i % 5, std::to_string(i * 10) + "," + std::to_string(i * 10 + 9));
    // Works on a copy of the text and changes the first match only. `from` must occur in the text,
    // since replacing at npos throws. "[3]\r\n" cannot hit "[13]\r\n", because the bracket is part
    // of the search.
    const auto damaged = [&fifty](const std::string& from, const std::string& to) {
        std::string text = fifty;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        std::string told;
    };
    // The box names the object that is missing and, where one is left over, the header that nobody
    // could place. The zero byte needs the explicit length 6, as the literal would otherwise end
    // at it; the message shows it as a question mark. With the header deleted, the lines of object
    // 3 fall to the section before it, so only [3] is told. Object 7 loses its only effect section
    // and goes with it.
    const Case cases[] = {
        {"renamed", damaged("[3]\r\n", "[3x]\r\n"), "[3] [3x]"},
        {"a zero byte", damaged("[3]\r\n", std::string("[3\0]\r\n", 6)), "[3] [3?]"},
        {"the header deleted", damaged("[3]\r\n", ""), "[3]"},
        {"an effect section renamed", damaged("[7.0]\r\n", "[7.0 ]\r\n"), "[7] [7.0 ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        box->requests.clear();
        Edit::Project project;
        load(project, c.text);
        // Counts over every scene and up to the last used layer inclusive, so an object that ended
        // up in the wrong place would still be counted.
        std::size_t objects = 0;
        for (const auto& [number, scene] : project.scenes)
            for (int layer = 0; layer <= scene->getLastLayer(); ++layer)
                objects += scene->getLayerEntry(layer).objects.size();
        EXPECT_EQ(objects, 49u);
        EXPECT_TRUE(project.objectsDropped);
        ASSERT_EQ(box->requests.size(), 1u);
        EXPECT_EQ(box->requests[0].text, std::string(objectsFailed) + "\n\n" + c.told);
    }
}

// Objects whose effects the registry lacks (a script file since removed) are dropped, and the box
// names those effects, each once, besides the objects: the user learns what to put back.
TEST_F(ProjectFile, TheBoxNamesTheEffectsThatAreNotThere) {
    // Gives each object a known first effect and the effect under test as its second. A missing
    // second effect is thus enough to drop the object, even though the first could be read.
    const auto object = [](const char* number, int layer, const char* effect) {
        return crlf({std::string("[") + number + "]", "layer=" + std::to_string(layer), "frame=0,9",
                     std::string("[") + number + ".0]", "effect.name=画像ファイル", std::string("[") + number + ".1]",
                     std::string("effect.name=") + effect});
    };
    Edit::Project project;
    load(project, crlf({"[project]"}) + sceneSection(0, 0) + object("0", 0, "gone") + object("1", 1, "ぼかし") +
                      object("2", 2, "gone") + object("3", 3, "also gone"));
    ASSERT_EQ(project.findScene(0)->getLayerEntry(1).objects.size(), 1u);
    ASSERT_EQ(box->requests.size(), 1u);
    // "gone" is used by objects 0 and 2 but listed once, in the order in which the names first
    // occur. Object 1 uses a registered effect and appears nowhere in the text.
    EXPECT_EQ(box->requests[0].text,
              std::string(objectsFailed) + "\n\n[0] [2] [3]\n\nnot found effect: [gone] [also gone]");
}

// A missing effect section between others costs that effect: the ones behind it are read.
TEST_F(ProjectFile, AMissingEffectSectionCostsOnlyItsEffect) {
    Edit::Project project;
    // The effect sections jump from [0.0] to [0.2]. A reader that stopped at the first absent
    // number would lose the blur effect looked for below.
    load(project,
         crlf({"[project]"}) + sceneSection(0, 0) +
             crlf({"[0]", "layer=0", "frame=0,9", "[0.0]", "effect.name=画像ファイル", "[0.2]", "effect.name=ぼかし"}));
    auto scene = project.findScene(0);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->getLayerEntry(0).objects.size(), 1u);
    const auto& effects = scene->getLayerEntry(0).objects[0]->effects;
    // The name is a pointer that may be null, so it is tested before a string is built from it.
    EXPECT_TRUE(std::any_of(effects.begin(), effects.end(),
                            [](const auto& effect) { return effect->name && std::string(effect->name) == "ぼかし"; }));
    ASSERT_EQ(box->requests.size(), 1u);
    // Only the effect section [0.1] is named, not [0], because the object itself was kept.
    EXPECT_EQ(box->requests[0].text, std::string(objectsFailed) + "\n\n[0.1]");
}

// Lines ended by a CR alone read as lines: the project is the one its CR LF twin holds.
TEST_F(ProjectFile, CarriageReturnLineEndsReadAsLines) {
    std::string text = crlf({"[project]", "display.scene=0"}) + sceneSection(0, 0) + objectSection("0", 0, "0,9") +
                       objectSection("1", 1, "5,30");
    Edit::Project twin;
    load(twin, text, "twin.lmp2");
    // Each pass takes one LF out of the text, so the loop ends once no CR LF pair is left.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\r");
    Edit::Project project;
    load(project, text);
    EXPECT_FALSE(project.objectsDropped);
    EXPECT_TRUE(box->requests.empty());
    EXPECT_EQ(save(project), save(twin, "twin-out.lmp2"));
    // Two projects that had both lost their objects would also save alike. Finding the effect
    // section of object 1 shows that the objects really were read.
    EXPECT_NE(save(project).find("[1.0]"), std::string::npos);
}

TEST_F(ProjectFile, TheDroppedObjectsMessageWaitsForTheMainLoop) {
    // While this service exists the box is posted to it rather than shown during the load. The
    // other tests create no service and find the box as soon as the load returns.
    Event::EventService events;
    Edit::Project project;
    load(project, crlf({"[project]"}) + sceneSection(0, 0) + objectSection("0", 0, "5,1") + objectSection("1", 0, "x"));
    EXPECT_EQ(failureBoxes(), 0); // posted, not shown inside the read
    events.dispatchPending();
    // Two objects were refused, one for reversed frames and one for a frame that is no number, yet
    // a single box comes out of the dispatch.
    EXPECT_EQ(failureBoxes(), 1);
}

TEST_F(ProjectFile, EveryBadObjectIsDroppedAlone) {
    struct Case {
        const char* what;
        std::string section;
    };
    // Each section breaks one rule and is numbered 0. `maxLayerIndex + 1` is the lowest layer that
    // is too high. In "0,20,9" the midpoint 20 lies behind the end 9. The last case has the output
    // effect in first place, where a source is expected.
    const Case cases[] = {
        {"unknown effect", objectSection("0", 0, "0,9", "無い効果")},
        {"no effect section", "[0]\r\nlayer=0\r\nframe=0,9\r\n"},
        {"no layer", "[0]\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\n"},
        {"negative layer", objectSection("0", -1, "0,9")},
        {"layer above the maximum", objectSection("0", Edit::maxLayerIndex + 1, "0,9")},
        {"negative start", objectSection("0", 0, "-5,9")},
        {"frame without number", objectSection("0", 0, "0,x,9")},
        {"midpoint outside", objectSection("0", 0, "0,20,9")},
        {"output before source", objectSection("0", 0, "0,9", "標準描画") + "[0.1]\r\neffect.name=標準描画\r\n"},
    };
    for (const auto& c : cases) {
        box->requests.clear();
        Edit::Project project;
        // A good object on layer 3 follows each bad one. It has to come through, which shows that
        // the reader carries on behind the failure.
        load(project, crlf({"[project]"}) + sceneSection(0, 0) + c.section + objectSection("1", 3, "0,9"));
        auto scene = project.findScene(0);
        ASSERT_TRUE(scene) << c.what;
        int objects = 0;
        for (int i = 0; i < scene->getLayerCount(); ++i)
            objects += static_cast<int>(scene->getLayerEntry(i).objects.size());
        EXPECT_EQ(objects, 1) << c.what;
        EXPECT_EQ(scene->getLayerEntry(3).objects.size(), 1u) << c.what;
        EXPECT_EQ(failureBoxes(), 1) << c.what;
    }
}

// A large file is read on several threads; each bad object among hundreds of good ones is still
// dropped alone, and one overlap is found in file order.
TEST_F(ProjectFile, EveryBadObjectIsDroppedAloneInALargeFile) {
    // The bad object gets number 300, between good objects 0-299 on layer 4 and 301-600 on layer
    // 3. The numbering has no gap, so the bad object is the only thing to report.
    constexpr int padding = 300;
    std::string before;
    for (int i = 0; i < padding; ++i)
        before += objectSection(std::to_string(i), 4, std::to_string(i * 10) + "," + std::to_string(i * 10 + 9));
    const std::string bad = std::to_string(padding);
    // Most of these go to layer 0, away from the good objects, and fail on their own. The last one
    // fails only when compared with its neighbours: 5-14 on layer 4 meets both 0-9 and 10-19,
    // which stand earlier in the file.
    const std::string cases[] = {
        objectSection(bad, 0, "0,9", "無い効果"),
        "[" + bad + "]\r\nlayer=0\r\nframe=0,9\r\n",
        "[" + bad + "]\r\nframe=0,9\r\n[" + bad + ".0]\r\neffect.name=画像ファイル\r\n",
        objectSection(bad, -1, "0,9"),
        objectSection(bad, 0, "0,x,9"),
        objectSection(bad, 0, "0,20,9"),
        objectSection(bad, 0, "0,9", "標準描画") + "[" + bad + ".1]\r\neffect.name=標準描画\r\n",
        objectSection(bad, 4, "5,14"), // overlaps the first padding object
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c);
        box->requests.clear();
        std::string after;
        for (int i = padding + 1; i <= 2 * padding; ++i)
            after += objectSection(std::to_string(i), 3, std::to_string(i * 10) + "," + std::to_string(i * 10 + 9));
        Edit::Project project;
        load(project, crlf({"[project]"}) + sceneSection(0, 0) + before + c + after);
        auto scene = project.findScene(0);
        ASSERT_TRUE(scene);
        int objects = 0;
        for (int i = 0; i < scene->getLayerCount(); ++i)
            objects += static_cast<int>(scene->getLayerEntry(i).objects.size());
        EXPECT_EQ(objects, 2 * padding);
        ASSERT_EQ(scene->getLayerEntry(4).objects.size(), static_cast<std::size_t>(padding));
        // The object at frame 0 stays, so in an overlap the one that comes first in the file wins,
        // whichever thread read it.
        EXPECT_EQ(scene->getLayerEntry(4).objects[0]->start, 0);
        EXPECT_EQ(scene->getLayerEntry(3).objects.size(), static_cast<std::size_t>(padding));
        EXPECT_EQ(failureBoxes(), 1);
    }
}

// A large file, read on several threads, saves again as it was: frames, midpoints, flags, groups
// and chains.
TEST_F(ProjectFile, ALargeFileKeepsTheSaveBytesAndItsGroups) {
    Edit::Project project;
    project.path = path("large.lmp2");
    auto scene = project.getScene(0);
    auto group = std::make_shared<Edit::Group>();
    for (int i = 0; i < 500; ++i) {
        // Seven layers are filled side by side: object 8 goes to layer 1 at 10-18. Each object
        // covers nine frames, which leaves one free frame before the next on its layer.
        auto object = scene->addObject(i % 7, (i / 7) * 10, (i / 7) * 10 + 8);
        object->setEffectByDefine(registry->findEffect("画像ファイル"));
        // Every third object gets a second effect, so that chains of different lengths occur in
        // the same file.
        if (i % 3 == 0) object->setEffectByDefine(registry->findEffect("ぼかし"));
        for (auto& effect : object->effects) Edit::setEffectValueCount(*effect, 1);
        // Start plus 4 is always inside the object, whose end is start plus 8.
        object->insertMidpoint(object->start + 4);
        // Members of the one group lie eleven objects apart, so the group runs through the whole
        // file and must be joined again from objects that were read far from each other.
        if (i % 11 == 0) Edit::addObjectToGroup(*object, group);
        object->camera = i % 5 != 0;
    }
    scene->flushLayers();
    const std::string first = save(project, "large.lmp2");
    Edit::Project loaded;
    // Loads the saved file directly; the `load` helper would first write a text of its own.
    loaded.loadProjectFile(path("large.lmp2"));
    EXPECT_EQ(failureBoxes(), 0);
    // Byte equality covers every field that is written, without naming them one by one.
    EXPECT_EQ(save(loaded, "again.lmp2"), first);
}

// A file in the writer's order is read a few objects at a time, others as one document; both give
// the same project, the same saved bytes and the same messages. Each text is read as it is and
// with an unknown section behind it, which the reader ignores but which leaves the writer's order.
TEST_F(ProjectFile, FilesReadInPartsGiveWhatTheWholeDocumentGives) {
    const std::string head = crlf({"[project]", "display.scene=0"}) + sceneSection(0, 0);
    // Takes the numbers from `first` up to but not including `last`. Object i covers i*10 to
    // i*10+9, so objects made here never overlap each other, even when two calls use the same
    // layer.
    const auto objects = [](int first, int last, int layer) {
        std::string text;
        for (int i = first; i < last; ++i)
            text += objectSection(std::to_string(i), layer, std::to_string(i * 10) + "," + std::to_string(i * 10 + 9));
        return text;
    };
    std::string lf = head + objects(0, 5, 0);
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    struct Case {
        const char* what;
        std::string text;
    };
    // No case states what the right result is; it only requires that both ways of reading agree.
    // Some texts leave the writer's order by themselves, such as a scene section behind a layer
    // section. Others hold trouble that lies far apart: object 700 at 15-30 on layer 0 collides
    // with objects 1 to 3, which stand hundreds of sections earlier, so overlaps must be settled
    // across the parts and in file order.
    const Case cases[] = {
        {"CR LF lines", head + objects(0, 5, 0)},
        {"LF lines", lf},
        {"comments and blank lines", head + ";note\r\n\r\n" + objects(0, 3, 0) + "\r\n;end\r\n"},
        {"no project section", sceneSection(0, 0) + objects(0, 4, 1)},
        {"no scene section", crlf({"[project]"}) + objects(0, 4, 1)},
        {"only the head", head},
        {"an empty file", ""},
        {"a byte order mark", "\xEF\xBB\xBF" + head + objects(0, 3, 0)},
        {"a duplicate key", head + objects(0, 2, 0) + "[2]\r\nlayer=1\r\nlayer=2\r\nframe=0,9\r\n" + objects(3, 5, 0)},
        {"a gap", head + objects(0, 3, 0) + objects(4, 6, 0)},
        {"an object section without keys", head + objects(0, 3, 0) + "[3]\r\n" + objects(4, 6, 0)},
        {"objects of a scene without a section",
         head + objects(0, 300, 0) +
             "[300]\r\nlayer=0\r\nscene=4\r\nframe=0,9\r\n[300.0]\r\neffect.name=画像ファイル\r\n" +
             objects(301, 600, 1)},
        {"bad objects and overlaps across many parts",
         head + objects(0, 200, 0) + objectSection("200", 0, "0,9", "無い効果") + objects(201, 700, 1) +
             objectSection("700", 0, "15,30") + objectSection("701", 2, "9,5") + objects(702, 1500, 2)},
        {"a layer section", head + crlf({"[layer.0]", "layer=2", "name=上"}) + objects(0, 3, 2)},
        {"a scene section behind a layer section",
         head + crlf({"[layer.0]", "layer=2", "name=上"}) + sceneSection(1, 1) + objects(0, 3, 2)},
        {"effect sections out of turn",
         head + "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.1]\r\neffect.name=ぼかし\r\n[0.0]\r\neffect.name=画像ファイル\r\n" +
             objects(1, 3, 0)},
        // More objects than the batches read ahead on any machine: later batches are read while
        // the earlier ones settle.
        {"a bad object and a scene without a section in later rounds",
         head + objects(0, 4500, 0) + objectSection("4500", 0, "0,9", "無い効果") + objects(4501, 9000, 1) +
             "[9000]\r\nlayer=0\r\nscene=4\r\nframe=0,9\r\n[9000.0]\r\neffect.name=画像ファイル\r\n" +
             objects(9001, 13000, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Index 0 holds the results for the text as it stands, index 1 those for the text with the
        // header appended. The loop below fills both before they are compared.
        std::string saved[2];
        std::vector<std::string> warnings[2];
        int boxes[2];
        for (int whole = 0; whole < 2; ++whole) {
            box->requests.clear();
            // A new log for each pass keeps the warnings of the two reads apart. It is read after
            // the save, so warnings from saving would be compared as well.
            TestSupport::CapturedLog log;
            Edit::Project project;
            // A second header of a section read already is out of the writer's order.
            load(project, whole ? c.text + crlf({"[project]"}) : c.text);
            saved[whole] = save(project);
            warnings[whole] = log.texts("WARN");
            boxes[whole] = failureBoxes();
        }
        EXPECT_EQ(saved[0], saved[1]);
        // The lists are compared in order, so the warnings must come in the same sequence too, not
        // merely be the same set.
        EXPECT_EQ(warnings[0], warnings[1]);
        EXPECT_EQ(boxes[0], boxes[1]);
    }
}

TEST_F(ProjectFile, OverlappingObjectsOnALayerAreDropped) {
    Edit::Project project;
    // Ends are inclusive: 0-10 and 19-25 each share a single frame with 10-19 and are dropped.
    // Object 3 at 20-29 would meet 19-25, but a dropped object holds no frames, so it stays.
    // Object 5 has the same frames as object 0 and stays because it is on another layer.
    load(project, crlf({"[project]"}) + sceneSection(0, 0) + objectSection("0", 0, "10,19") +
                      objectSection("1", 0, "0,10") + objectSection("2", 0, "19,25") + objectSection("3", 0, "20,29") +
                      objectSection("4", 0, "0,9") + objectSection("5", 1, "10,19"));
    auto scene = project.findScene(0);
    std::vector<std::pair<int, int>> frames;
    for (const auto& object : scene->getLayerEntry(0).objects) frames.emplace_back(object->start, object->end);
    // The kept objects stand in the file as 10-19, 20-29 and 0-9. The layer holds them sorted by
    // start.
    EXPECT_EQ(frames, (std::vector<std::pair<int, int>>{{0, 9}, {10, 19}, {20, 29}}));
    EXPECT_EQ(scene->getLayerEntry(1).objects.size(), 1u);
    EXPECT_EQ(failureBoxes(), 1);
}

TEST_F(ProjectFile, TheWarningOfAnOverlapNamesTheObjectsLayer) {
    TestSupport::CapturedLog log;
    Edit::Project project;
    load(project,
         crlf({"[project]"}) + sceneSection(0, 0) + objectSection("0", 4, "10,19") + objectSection("1", 4, "15,30"));
    const auto warnings = log.texts("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("object overlaps another object on its layer."), std::string::npos) << warnings[0];
    // The section named is the later one, which was dropped, together with its own layer and
    // frames rather than those of the object it ran into.
    EXPECT_NE(warnings[0].find("section=1 layer=4 frame=15-30"), std::string::npos) << warnings[0];
}

TEST_F(ProjectFile, ZoomAndCameraValues) {
    struct Case {
        const char* stored;
        const char* zoom;
        const char* saved;
    };
    // A camera value needs six numbers; with three the view stays as it was. Such an untouched
    // view is written as an empty value, and so is 0,0,-1024,0,0,0, whereas -1000 in the third
    // place is written out in full.
    const Case cases[] = {
        {"display.camera=1,2,3", "display.zoom=12345", "display.camera="},
        {"display.camera=1,2,3,4,5,6", "display.zoom=7500",
         "display.camera=1.000000,2.000000,3.000000,4.000000,5.000000,6.000000"},
        // A part that does not convert leaves the whole view as it was.
        {"display.camera=1,2,x,4,5,6", "display.zoom=10000", "display.camera="},
        {"display.camera=0,0,-1000,0,0,0", "display.zoom=10000",
         "display.camera=0.000000,0.000000,-1000.000000,0.000000,0.000000,0.000000"},
        {"display.camera=0,0,-1024,0,0,0", "display.zoom=20", "display.camera="},
    };
    for (const auto& c : cases) {
        Edit::Project project;
        load(project, crlf({"[project]"}) + sceneSection(0, 0, crlf({c.stored, c.zoom})));
        const std::string saved = save(project);
        // The line end is part of the search. Without it, "display.camera=" would match any saved
        // view and not just the empty one.
        EXPECT_NE(saved.find(std::string(c.saved) + "\r\n"), std::string::npos) << c.stored << "\n" << saved;
        // 12345 is not taken over and 10000 is saved instead; the other zooms, 7500, 10000 and 20,
        // come back unchanged.
        const std::string zoom = std::string(c.zoom) == "display.zoom=12345" ? "display.zoom=10000" : c.zoom;
        EXPECT_NE(saved.find(zoom + "\r\n"), std::string::npos) << c.zoom;
    }
}

TEST_F(ProjectFile, LayerSectionMakesItsScene) {
    Edit::Project project;
    // The first layer section names scene 2, which has no section of its own. The second names no
    // scene and belongs to scene 0.
    load(project, crlf({"[project]"}) + sceneSection(0, 0) +
                      crlf({"[layer.0]", "layer=4", "scene=2", "name=上", "lock=1", "[layer.1]", "layer=1", "hide=7"}));
    auto scene = project.findScene(2);
    ASSERT_TRUE(scene);
    // The scene was made from the layer section alone, so its name, size and rates are the
    // defaults. Its display order is 1, the place behind scene 0, and not its number 2.
    EXPECT_EQ(scene->name, "Scene2");
    EXPECT_EQ(scene->width, 1920);
    EXPECT_EQ(scene->height, 1080);
    EXPECT_EQ(scene->getRate(), 30);
    EXPECT_EQ(scene->getScale(), 1);
    EXPECT_EQ(scene->audioRate, 48000);
    EXPECT_EQ(scene->displayOrder, 1);
    const auto& layer = *scene->getLayerEntry(4).layer;
    EXPECT_EQ(layer.name, "上");
    EXPECT_TRUE(layer.lock);
    EXPECT_FALSE(layer.hide);
    // The file says hide=7; a number other than 1 also counts as set.
    EXPECT_TRUE(project.findScene(0)->getLayerEntry(1).layer->hide);
}

TEST_F(ProjectFile, BrokenSectionsFailTheWholeReadAndKeepTheProject) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::string head = crlf({"[project]"});
    // The numbers 13, 16 and 17 passed to `replace` are the lengths of the texts searched for,
    // such as "video.rate=30", and must change along with them. Width 31 and height 16385 are
    // refused as sizes, 0 and 3072001 as audio rates. In the last case the other lines end with CR
    // LF, so the lone CR stays inside the name and reaches the check for line breaks.
    const Case cases[] = {
        {"no video.rate",
         head + crlf({"[scene.0]", "scene=0", "video.width=1920", "video.height=1080", "video.scale=1"}),
         "ini file parameter undefined."},
        {"no scene number", head + crlf({"[scene.0]", "video.width=1920"}), "ini file parameter undefined."},
        {"rate 0", head + sceneSection(0, 0).replace(sceneSection(0, 0).find("video.rate=30"), 13, "video.rate=0"),
         "invalid frame rate."},
        {"scale 0", head + sceneSection(0, 0).replace(sceneSection(0, 0).find("video.scale=1"), 13, "video.scale=0"),
         "invalid frame rate."},
        {"width 31",
         head + sceneSection(0, 0).replace(sceneSection(0, 0).find("video.width=1920"), 16, "video.width=31"),
         "invalid video size."},
        {"height 16385",
         head + sceneSection(0, 0).replace(sceneSection(0, 0).find("video.height=1080"), 17, "video.height=16385"),
         "invalid video size."},
        {"audio rate 0", head + sceneSection(0, 0, crlf({"audio.rate=0"})), "invalid audio rate."},
        {"audio rate too high", head + sceneSection(0, 0, crlf({"audio.rate=3072001"})), "invalid audio rate."},
        {"layer above the maximum", head + sceneSection(0, 0) + crlf({"[layer.0]", "layer=10000"}),
         "layer index out of range."},
        {"negative layer", head + sceneSection(0, 0) + crlf({"[layer.0]", "layer=-1"}), "layer index out of range."},
        {"unreadable scene number", head + crlf({"[scene.0]", "scene=x"}), "ini file parameter invalid format(int)"},
        {"scene name with a CR", head + sceneSection(0, 0, crlf({"name=a\rb"})), "name contains a line break."},
    };
    for (const auto& c : cases) {
        // The project already holds a scene and an object, so a read that cleared or half filled
        // it before failing would be noticed.
        Edit::Project project = exampleProject(*registry, "kept.lmp2");
        project.currentSceneNumber = 0;
        writeFile(path("bad.lmp2"), c.text);
        try {
            project.loadProjectFile(path("bad.lmp2"));
            ADD_FAILURE() << c.what << " was read";
        } catch (const System::Exception& error) {
            // Only the start is compared, since further details may follow the message.
            EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << c.what << ": " << error.what();
        }
        EXPECT_EQ(project.path, "kept.lmp2") << c.what;
        ASSERT_EQ(project.scenes.size(), 1u) << c.what;
        // The old object is still there, so a failed read changes neither the path nor the scenes.
        EXPECT_EQ(project.findScene(0)->getLayerEntry(0).objects.size(), 1u) << c.what;
    }
}

TEST_F(ProjectFile, AFileThatCannotBeOpenedFailsTheRead) {
    // A folder opens for reading like a file, and would read as an empty project.
    std::filesystem::create_directories(path("folder.lmp2"));
    // Both names give the same error: one does not exist, the other is the folder made above.
    for (const char* name : {"missing.lmp2", "folder.lmp2"}) {
        Edit::Project project = exampleProject(*registry, "kept.lmp2");
        try {
            project.loadProjectFile(path(name));
            ADD_FAILURE() << "read " << name;
        } catch (const System::Exception& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("failed to open file.")) << error.what();
        }
        EXPECT_EQ(project.path, "kept.lmp2") << name;
        ASSERT_TRUE(project.findScene(0)) << name;
        EXPECT_EQ(project.findScene(0)->getLayerEntry(0).objects.size(), 1u) << name;
    }
}

TEST_F(ProjectFile, ScenesOfEqualOrderKeepTheirPlacesOverSaves) {
    Edit::Project project;
    // Asking for a scene creates it. With all four orders equal, display order alone cannot decide
    // which is written first.
    for (int number : {0, 1, 2, 3}) project.getScene(number)->displayOrder = 0;
    const std::string first = save(project, "order.lmp2");
    // The scene number written in [scene.K].
    const auto sceneAt = [&first](int k) {
        const std::string marker = "[scene." + std::to_string(k) + "]\r\nscene=";
        const auto at = first.find(marker);
        return at == std::string::npos ? -1 : first[at + marker.size()] - '0';
    };
    EXPECT_EQ((std::vector<int>{sceneAt(0), sceneAt(1), sceneAt(2), sceneAt(3)}), (std::vector<int>{0, 1, 2, 3}));
    Edit::Project loaded;
    loaded.loadProjectFile(path("order.lmp2"));
    // The second save repeats the first, so the ties did not change places while reading either.
    EXPECT_EQ(save(loaded, "again.lmp2"), first);
}

TEST_F(ProjectFile, LineBreaksInNamesAndPathsAreRefused) {
    Edit::Scene scene(0, 0);
    EXPECT_THROW(scene.setName("a\nb"), System::Exception);
    EXPECT_THROW(scene.setName("a\rb"), System::Exception);
    EXPECT_EQ(scene.name, "Root");
    EXPECT_THROW(scene.layerEntryAt(0).layer->setName("x\n"), System::Exception);
    EXPECT_TRUE(scene.getLayerEntry(0).layer->name.empty());

    // Whatever slips past the setters never reaches the file: the save fails and keeps the old one.
    writeFile(path("old.lmp2"), "old");
    // Written as it is, this path would end its line and begin a section of its own in the file.
    Edit::Project project = exampleProject(*registry, "one\r\n[scene.9]");
    EXPECT_THROW(project.saveProjectFile(path("old.lmp2")), System::Exception);
    EXPECT_EQ(readFile(path("old.lmp2")), "old");
    // The path is made valid first, so that the next failure can only come from the layer name.
    project.path = "fine";
    // Assigns the field directly, past the setter that would refuse it. Layer 0 holds the object,
    // so its name is among those written; the names of layers above the last used one are not.
    project.findScene(0)->layerEntryAt(0).layer->name = "a\nb";
    EXPECT_THROW(project.saveProjectFile(path("old.lmp2")), System::Exception);
    EXPECT_EQ(readFile(path("old.lmp2")), "old");
    // The folder does not exist, and saving reports that instead of creating it.
    EXPECT_THROW(project.saveProjectFile(path("no such folder/x.lmp2")), System::Exception);
}

TEST_F(ProjectFile, GroupsFocusFlagsAndScenesSurviveARoundTrip) {
    Edit::Project project;
    project.path = path("round.lmp2");
    project.currentSceneNumber = 3;
    auto root = project.getScene(0);
    auto third = project.getScene(3);
    third->setName("三");
    third->width = 640;
    third->height = 480;
    third->setFrameRate(30000, 1001);
    third->audioRate = 44100;
    third->cursorFrame = 12;
    third->firstVisibleFrame = 5;
    third->firstVisibleLayer = 2;
    third->zoom = 7500;
    third->cameraView[0] = 1.5f;
    // The first group gets one member in each scene, the second a single member. Together they
    // show that groups may span scenes and that different groups stay apart.
    auto group = std::make_shared<Edit::Group>();
    auto other = std::make_shared<Edit::Group>();
    auto a = root->addObject(0, 0, 9);
    auto b = third->addObject(1, 5, 20);
    auto c = third->addObject(2, 0, 3);
    auto d = root->addObject(5, 100, 199);
    for (auto& object : {a, b, c, d}) object->setEffectByDefine(registry->findEffect("画像ファイル"));
    // The blur goes onto the object that already has its image source and output, which makes a
    // chain of three effects, as checked at the end.
    c->setEffectByDefine(registry->findEffect("ぼかし"));
    Edit::addObjectToGroup(*a, group);
    Edit::addObjectToGroup(*b, group);
    Edit::addObjectToGroup(*c, other);
    b->camera = false;
    c->clipping = true;
    third->focusObject = c;
    root->extendLayers(7);
    root->layerEntryAt(3).layer->setName("kept");
    // The highest layer in use is 5, where the fourth object lies, so the name on layer 7 is not
    // saved. Layer 3 is empty as well but lies below 5, and its name is kept.
    root->layerEntryAt(7).layer->setName("lost"); // above the last used layer
    root->flushLayers();
    third->flushLayers();

    const std::string first = save(project, "round.lmp2");
    // The number in the header counts the layer sections written; the layer itself is given by its
    // key. That is why layer 3 appears as [layer.0].
    EXPECT_NE(first.find("[layer.0]\r\nlayer=3\r\nname=kept\r\n"), std::string::npos);
    EXPECT_EQ(first.find("lost"), std::string::npos);
    // Groups are numbered as their first members are written: the root scene's first.
    const auto group1 = first.find("group=1\r\n");
    const auto group2 = first.find("group=2\r\n");
    ASSERT_NE(group1, std::string::npos);
    ASSERT_NE(group2, std::string::npos);
    EXPECT_LT(group1, group2);
    // [scene.1] is the section of scene 3. Group 1 appears ahead of it because its first member is
    // in the root scene.
    EXPECT_LT(group1, first.find("[scene.1]"));
    Edit::Project loaded;
    loaded.loadProjectFile(path("round.lmp2"));
    // Compares everything that is written; the checks below look at what a text cannot show, such
    // as whether two objects point to the same group.
    EXPECT_EQ(save(loaded, "again.lmp2"), first);

    EXPECT_EQ(loaded.currentSceneNumber, 3);
    auto loadedRoot = loaded.findScene(0);
    auto loadedThird = loaded.findScene(3);
    ASSERT_TRUE(loadedRoot && loadedThird);
    EXPECT_EQ(loadedThird->name, "三");
    EXPECT_EQ(loadedThird->getRate(), 30000);
    EXPECT_EQ(loadedThird->getScale(), 1001);
    EXPECT_FLOAT_EQ(loadedThird->cameraView[0], 1.5f);
    const auto& la = loadedRoot->getLayerEntry(0).objects.at(0);
    const auto& lb = loadedThird->getLayerEntry(1).objects.at(0);
    const auto& lc = loadedThird->getLayerEntry(2).objects.at(0);
    ASSERT_TRUE(la->group);
    // One group object is shared by members in two scenes, so the numbers in the file are matched
    // over the whole project and not scene by scene.
    EXPECT_EQ(la->group, lb->group);
    EXPECT_NE(lc->group, la->group);
    EXPECT_EQ(la->group->members.size(), 2u);
    EXPECT_FALSE(lb->camera);
    EXPECT_TRUE(lc->clipping);
    EXPECT_EQ(loadedThird->focusObject, lc);
    EXPECT_EQ(lc->effects.size(), 3u);
    EXPECT_FALSE(loadedRoot->getLayerEntry(5).objects.empty());
}

TEST_F(ProjectFile, SameBytesUnderACommaDecimalLocale) {
    Edit::Project project = exampleProject(*registry, path("locale.lmp2"));
    auto scene = project.findScene(0);
    scene->cameraView[0] = 0.25f;
    // The cast relies on the chain an image object starts with: the source at 0 and the output at
    // 1.
    auto& output = static_cast<ModelTest::PictureOutput&>(*scene->getLayerEntry(0).objects[0]->effects[1]);
    output.x.setPointValue(12.5, 0);
    output.zoom.setPointValue(33.125, 0);
    // Saved before the locale changes, as the reference for the saves below. The values 0.25, 12.5
    // and 33.125 all have a fraction, so a decimal comma would show.
    const std::string plain = save(project, "plain.lmp2");
    ASSERT_NE(plain.find("0.250000"), std::string::npos);

    TestSupport::CommaDecimalLocale locale;
    // Not every system has such a locale; without one the rest would prove nothing, so the test is
    // skipped.
    if (!locale.available()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(save(project, "comma.lmp2"), plain);
    // Reading is covered too: a parser that took the locale's comma for the decimal mark would
    // lose the fractions, and the last save would differ.
    Edit::Project loaded;
    loaded.loadProjectFile(path("comma.lmp2"));
    EXPECT_EQ(save(loaded, "comma2.lmp2"), plain);
}

TEST_F(ProjectFile, WindowsPathsAreReadWithSlashes) {
    Edit::Project project;
    // The added line falls into the effect section that `objectSection` leaves open, so it becomes
    // the file of that object's first effect.
    load(project, crlf({"[project]", "file=C:\\work\\a.lmp2"}) + sceneSection(0, 0) + objectSection("0", 0, "0,9") +
                      crlf({"ファイル=C:\\pics\\a\\b.png"}) + objectSection("1", 1, "0,9") +
                      crlf({"ファイル=plain\\name.png"}));
    // The path comes from the `file` key in the text and not from the name the file was opened
    // under.
    EXPECT_EQ(project.path, "C:/work/a.lmp2");
    auto scene = project.findScene(0);
    auto file = [&](int layer) {
        return *scene->getLayerEntry(layer).objects.at(0)->effects.at(0)->items.at(0)->getFilePath();
    };
    EXPECT_EQ(file(0), "C:/pics/a/b.png");
    // The relative path has no drive in front and keeps its backslash.
    EXPECT_EQ(file(1), "plain\\name.png");
}

// The effects a project reads (on several threads) share their class's table of items instead
// of keeping a block each, and each reads and writes its own items.
TEST_F(ProjectFile, LoadedEffectsShareTheirClassesItemTables) {
    Edit::Project project;
    std::string text = crlf({"[project]"}) + sceneSection(0, 0);
    // Each layer gets an object with its own file name and its own X, such as pics/2.png and 20.00
    // for layer 2, so that a value read into the wrong effect can be told apart.
    for (int layer = 0; layer < 3; ++layer)
        text += objectSection(std::to_string(layer), layer, "0,9") +
                crlf({"ファイル=pics/" + std::to_string(layer) + ".png", "[" + std::to_string(layer) + ".1]",
                      "effect.name=標準描画", "X=" + std::to_string(layer * 10) + ".00"});
    load(project, text);
    auto scene = project.findScene(0);
    for (int layer = 0; layer < 3; ++layer) {
        SCOPED_TRACE(layer);
        const auto& effects = scene->getLayerEntry(layer).objects.at(0)->effects;
        ASSERT_EQ(effects.size(), 2u);
        for (const auto& effect : effects) {
            // The effects of one class use the same table, which therefore cannot hold plain
            // pointers to the items of one effect.
            EXPECT_TRUE(effect->items.sharesLayout());
            for (auto* item : effect->items) {
                // Walking the items must yield addresses a short way behind the start of this very
                // effect, meaning that the shared table is resolved against the effect it is used
                // through.
                const auto* at = reinterpret_cast<const char*>(item);
                EXPECT_GT(at, reinterpret_cast<const char*>(effect.get()));
                EXPECT_LT(at, reinterpret_cast<const char*>(effect.get()) + 65536);
            }
        }
        EXPECT_EQ(*effects[0]->items[0]->getFilePath(), "pics/" + std::to_string(layer) + ".png");
        // Writes through the table as well. If the objects shared an item, the last path would
        // replace the others and the search in the saved text would fail.
        effects[0]->items[0]->setFilePath("moved/" + std::to_string(layer) + ".png");
    }
    const std::string saved = save(project);
    for (int layer = 0; layer < 3; ++layer) {
        EXPECT_NE(saved.find("ファイル=moved/" + std::to_string(layer) + ".png"), std::string::npos);
        EXPECT_NE(saved.find("X=" + std::to_string(layer * 10) + ".00"), std::string::npos);
    }
}

class PathFixUp : public ProjectFile {
protected:
    // A project stored under old/ holding one image object per path, opened from new/.
    Edit::Project movedProject(const std::vector<std::string>& files) {
        Edit::Project project;
        // Only the path is set; nothing is saved there. It is what the fix-up compares the new
        // path with.
        project.path = path("old/p.lmp2");
        auto scene = project.getScene(0);
        // File number i goes to layer i, all at 0-9. `file(project, i)` thus gives back what
        // became of entry i.
        int layer = 0;
        for (const auto& file : files) {
            auto object = scene->addObject(layer++, 0, 9);
            object->setEffectByDefine(registry->findEffect("画像ファイル"));
            object->effects[0]->items[0]->setFilePath(file);
        }
        scene->flushLayers();
        return project;
    }
    static std::string file(Edit::Project& project, int layer) {
        return *project.findScene(0)->getLayerEntry(layer).objects.at(0)->effects.at(0)->items.at(0)->getFilePath();
    }
};

TEST_F(PathFixUp, MissingFilesUnderTheOldFolderMove) {
    writeFile(path("old/there.png"), "x");
    const std::string old = path("old/");
    // Five cases: a missing file under the old folder, one that exists, one outside the folder,
    // one whose folder differs in case, and one that contains the old folder's path a second time
    // further in.
    Edit::Project project = movedProject(
        {old + "pics/a.png", old + "there.png", "/elsewhere/c.png", path("OLD/d.png"), old + "sub" + old + "e.png"});
    project.updateEffectItemFilePath(path("new/p.lmp2"));
    // Moved although nothing exists at the new place either; it is enough that the old file is
    // missing.
    EXPECT_EQ(file(project, 0), path("new/pics/a.png"));
    // This file still exists where it was, so its path is left alone.
    EXPECT_EQ(file(project, 1), old + "there.png");
    EXPECT_EQ(file(project, 2), "/elsewhere/c.png");
    EXPECT_EQ(file(project, 3), path("OLD/d.png"));
    EXPECT_EQ(file(project, 4), path("new/sub") + old + "e.png"); // only the leading folder
    // A single question covers all the files to be moved.
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].buttons, System::MessageBox::Buttons::OkCancel);
    EXPECT_EQ(box->requests[0].caption, "Lumora Pelvan2");
}

// Read back from its file: each missing file once, scene by scene in display order; files that
// exist and items without a file are left out.
TEST_F(PathFixUp, MissingFilesAreNamedOnceInTheOrderOfTheScenes) {
    writeFile(path("there.png"), "x");
    // The first path occurs twice and the last object has no file, so both the removal of
    // duplicates and the skipping of empty items are exercised within one scene.
    Edit::Project project =
        movedProject({path("gone/a.png"), path("there.png"), path("gone/b.png"), path("gone/a.png"), ""});
    auto second = project.getScene(1);
    for (const auto& file : {path("gone/c.png"), path("gone/b.png")}) {
        auto object = second->addObject(second->getLastLayer() + 1, 0, 9);
        object->setEffectByDefine(registry->findEffect("画像ファイル"));
        object->effects[0]->items[0]->setFilePath(file);
    }
    second->flushLayers();
    project.saveProjectFile(path("saved.lmp2"));

    Edit::Project loaded;
    loaded.loadProjectFile(path("saved.lmp2"));
    // gone/b.png is used in both scenes and takes its place from the first, ahead of gone/c.png,
    // although the second scene names c before b.
    EXPECT_EQ(loaded.missingEffectItemFiles(),
              (std::vector<std::string>{path("gone/a.png"), path("gone/b.png"), path("gone/c.png")}));
    writeFile(path("gone/c.png"), "x");
    // The same project gives a shorter list once the file exists, so the disk is looked at on each
    // call and not just when loading.
    EXPECT_EQ(loaded.missingEffectItemFiles(), (std::vector<std::string>{path("gone/a.png"), path("gone/b.png")}));
}

TEST_F(PathFixUp, CancelChangesNothing) {
    const std::string old = path("old/");
    Edit::Project project = movedProject({old + "a.png", old + "b.png"});
    // Preset before the call, because the question is asked and answered inside it.
    box->answers = {System::MessageBox::Result::Cancel};
    project.updateEffectItemFilePath(path("new/p.lmp2"));
    EXPECT_EQ(file(project, 0), old + "a.png");
    EXPECT_EQ(file(project, 1), old + "b.png");
    EXPECT_EQ(box->requests.size(), 1u);

    project.updateEffectItemFilePath(path("old/other.lmp2")); // same folder: nothing to ask
    // Still the one request from before: the new path has another file name but the same folder,
    // so no file would move.
    EXPECT_EQ(box->requests.size(), 1u);
}

} // namespace
