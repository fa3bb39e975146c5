// Project files with the built-in effects: the example project written exactly, and a project
// holding one object of every built-in effect read back to the same bytes.
#include "model/layer.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"

#include "effect/effect_item_color.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_text.h"
#include "foundation/exception.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Effect;

// Saves and loads project files holding built-in effects and compares the results as exact text.
// The fixture makes a registry from the base class's service and publishes it as the current one
// for the length of a test. Tests either build a project in memory or write raw text into a
// temporary folder and load it, then read back the bytes that save() leaves on disk. Saving a
// loaded project again must give the same bytes as the first save, and an empty list of message
// box requests shows that the reader dropped nothing.
class BuiltinProject : public BuiltinTest::Registry {
protected:
    void SetUp() override {
        BuiltinTest::Registry::SetUp();
        // The registry is built on the service, so the base SetUp has to come first.
        registry = std::make_unique<Edit::ServiceEffectRegistry>(*service);
        Edit::EffectRegistry::setCurrent(registry.get());
    }
    void TearDown() override {
        // Teardown runs in reverse: the global pointer is cleared before the registry it points to
        // is destroyed, and the registry goes before the base class tears down the service it
        // refers to.
        Edit::EffectRegistry::setCurrent(nullptr);
        registry.reset();
        BuiltinTest::Registry::TearDown();
    }
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }
    // The project is taken as const, so saving under another name cannot change project.path. The
    // round trip tests rely on that when they compare files with different names.
    std::string save(const Edit::Project& project, const std::string& name) {
        project.saveProjectFile(path(name));
        return TestSupport::readFile(path(name));
    }

    std::unique_ptr<Edit::ServiceEffectRegistry> registry;
    TestSupport::TempDir folder;
};

// The source that carries an output which cannot stand by itself.
const char* sourceFor(const EffectBase& output) {
    // Only the media of the output decides. Whatever is neither audio nor video with audio falls
    // to the image source.
    switch (output.media) {
    case EffectMedia::Audio: return "音声ファイル";
    case EffectMedia::VideoAudio: return "動画ファイル";
    default: return "画像ファイル";
    }
}

TEST_F(BuiltinProject, ExampleIsWrittenExactly) {
    Edit::Project project;
    project.path = path("example.lmp2");
    auto scene = project.getScene(0);
    auto object = scene->addObject(0, 0, 59);
    object->setEffectByDefine(registry->findEffect("画像ファイル"));
    for (auto& effect : object->effects) Edit::setEffectValueCount(*effect, 1);
    // The midpoint splits the object 0 to 59 at frame 30, which gives frame=0,30,59 in the
    // expected text. The items still show one value each, such as X=0.00.
    object->insertMidpoint(30);
    scene->extendLayers(1);
    // Layer 1 gets a name but no object. The expected text has no line for it, so the comparison
    // also checks that such a layer leaves no trace in the file.
    scene->layerEntryAt(1).layer->setName("背景");
    scene->flushLayers();

    std::string expected;
    for (const char* line : {"[project]",
                             "file=",
                             "display.scene=0",
                             "[scene.0]",
                             "scene=0",
                             "name=Root",
                             "video.width=1920",
                             "video.height=1080",
                             "video.rate=30",
                             "video.scale=1",
                             "audio.rate=48000",
                             "cursor.frame=0",
                             "display.frame=0",
                             "display.layer=0",
                             "display.zoom=10000",
                             "display.order=0",
                             "display.camera=",
                             "[0]",
                             "layer=0",
                             "frame=0,30,59",
                             "[0.0]",
                             "effect.name=画像ファイル",
                             "ファイル=",
                             "表示番号=0",
                             "連番ファイル=0",
                             "[0.1]",
                             "effect.name=標準描画",
                             "X=0.00",
                             "Y=0.00",
                             "Z=0.00",
                             "中心X=0.00",
                             "中心Y=0.00",
                             "中心Z=0.00",
                             "X軸回転=0.00",
                             "Y軸回転=0.00",
                             "Z軸回転=0.00",
                             "拡大率=100.000",
                             "縦横比=0.000",
                             "透明度=0.00",
                             "合成モード=通常"}) {
        expected += line;
        // The path lies in a temporary folder and is known only at run time, so it is appended to
        // the one line that carries it.
        if (std::string_view(line) == "file=") expected += project.path;
        expected += "\r\n";
    }
    EXPECT_EQ(save(project, "example.lmp2"), expected);
}

TEST_F(BuiltinProject, EveryBuiltinEffectSurvivesARoundTrip) {
    const MovementBase* linear = service->findMovement("直線移動").movement.get();
    std::vector<std::string> names;
    for (const auto& [name, define] : service->effectMap) names.push_back(name);
    // Sorting ties each name to a fixed layer, whatever order the map yields.
    std::sort(names.begin(), names.end());
    // Adding or removing a built-in effect changes this count, so it has to be updated along with
    // the set.
    EXPECT_EQ(names.size(), 77u);

    Edit::Project project;
    project.path = path("all.lmp2");
    auto scene = project.getScene(0);
    int layer = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Each object gets a layer of its own, so the equal frame ranges 0 to 99 never meet.
        auto object = scene->addObject(layer++, 0, 99);
        object->midpoints = {50};
        const auto define = registry->findEffect(name);
        try {
            // Trying the effect alone first lets the exception tell which outputs need a source,
            // so no list of them has to be kept here.
            object->setEffectByDefine(define);
        } catch (const System::Exception&) {
            // An output that cannot stand alone replaces the output of a source it fits.
            object->setEffectByDefine(registry->findEffect(sourceFor(*define)));
            object->setEffectByDefine(define);
        }
        // Without this check an effect that was silently left out would still round trip, and the
        // test would prove nothing about it.
        ASSERT_TRUE(std::any_of(object->effects.begin(), object->effects.end(),
                                [&](const auto& effect) { return effect->name == name; }));
        for (auto& effect : object->effects) {
            // Items are changed before saving because a value lost by the reader would go
            // unnoticed if it were still at its default.
            for (auto* item : effect->items) BuiltinTest::changeItem(*item, linear, 3);
            Edit::setEffectValueCount(*effect, 2);
            effect->displayHide = true;
        }
    }
    scene->flushLayers();

    const std::string first = save(project, "all.lmp2");
    Edit::Project loaded;
    loaded.loadProjectFile(path("all.lmp2"));
    EXPECT_EQ(box->requests.size(), 0u); // no object was dropped
    // The file= line takes part in the comparison too: it has to read the same although the second
    // file is called again.lmp2.
    EXPECT_EQ(save(loaded, "again.lmp2"), first);
}

// A later source section replaces the source but not the output the first one brought along: the
// reader settles the chain, so that what it accepts saves into a file that reads again.
TEST_F(BuiltinProject, ASecondSourceSectionIsSettledLikeAnyChangeOfSource) {
    const std::string text = "[project]\r\n[scene.0]\r\nscene=0\r\nvideo.width=640\r\nvideo.height=480\r\n"
                             "video.rate=30\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\nframe=0,20,59\r\n"
                             "[0.0]\r\neffect.name=直前オブジェクト\r\n[0.1]\r\neffect.name=音声ファイル\r\n";
    TestSupport::writeFile(path("two sources.lmp2"), text);
    Edit::Project project;
    project.loadProjectFile(path("two sources.lmp2"));
    const auto& objects = project.findScene(0)->getLayerEntry(0).objects;
    // An assertion rather than an expectation, because objects[0] is read right below.
    ASSERT_EQ(objects.size(), 1u);
    std::vector<std::string> chain;
    for (const auto& effect : objects[0]->effects) chain.push_back(effect->name);
    // Neither the first source nor the output it brought along is left: the audio source ends up
    // with 音声再生 as its output, which the text never named.
    EXPECT_EQ(chain, (std::vector<std::string>{"音声ファイル", "音声再生"}));

    const std::string first = save(project, "settled.lmp2");
    Edit::Project again;
    again.loadProjectFile(path("settled.lmp2"));
    EXPECT_EQ(again.findScene(0)->getLayerEntry(0).objects.size(), 1u);
    EXPECT_EQ(save(again, "again.lmp2"), first);
    EXPECT_TRUE(box->requests.empty()); // nothing was dropped on either read
}

// A stored Windows path that becomes unusable once its backslashes are read as "/" (a CR inside)
// keeps the item's default; the object itself stays.
TEST_F(BuiltinProject, AnUnusableStoredPathKeepsTheObject) {
    // The lone CR sits in the middle of the value, while the lines themselves end in CR LF.
    TestSupport::writeFile(path("odd.lmp2"), "[project]\r\nfile=\r\n[0]\r\nlayer=0\r\nframe=0,9\r\n"
                                             "[0.0]\r\neffect.name=画像ファイル\r\nファイル=C:\\dir\rname.png\r\n"
                                             "[0.1]\r\neffect.name=標準描画\r\n");
    Edit::Project project;
    project.loadProjectFile(path("odd.lmp2"));
    EXPECT_EQ(box->requests.size(), 0u); // nothing dropped
    const std::string text = save(project, "again.lmp2");
    // The match spans two lines, so it shows both that the effect is still there and that its path
    // was written back empty. A failure prints the whole file.
    EXPECT_NE(text.find("effect.name=画像ファイル\r\nファイル=\r\n"), std::string::npos) << text;
}

} // namespace
