// An older exchange file dropped as a new scene, through the editor's own start-up: the user's
// effect.conf maps older effect, parameter and movement names onto the built-in effects, and the
// numeric items convert their older values through the converter installed at start-up.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "platform/text/code_page.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/model/saved_timeline.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;

class ImportSceneProgram : public X::DisplayTest {};

std::string crlf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

std::vector<std::string> sceneNames(const Edit::EditService& edit) {
    std::vector<std::string> names;
    for (const auto& scene : edit.project.getSceneList()) names.push_back(scene->name);
    return names;
}

TEST_F(ImportSceneProgram, AnOlderFileBecomesTheCurrentScene) {
    TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
        data.write("effect.conf",
                   crlf({"[OldScript]", "古い図形=図形", "[OldScript.標準描画]", "x=X", "[OldScript.trackmode]",
                         "0=移動無し", "1=直線移動", "[OldScript.カスタムオブジェクト]", "3=図形"}));
    });
    TestSupport::CapturedLog log;
    auto& edit = System::Service<Edit::EditService>::get();
    ASSERT_TRUE(Effect::EffectItemNumber::hasOldValueConverter());

    // Two grouped parts chained into one object on layer 1, a built-in custom object on layer 2 in
    // the same group, a blur filter object on layer 3 and one object that names no known effect.
    const std::string file = program.data().file("旅行.pvo");
    TestSupport::writeFile(file, Platform::Text::utf8ToCp932(crlf({
                                     "[pelvan]",     "width=320",
                                     "height=240",   "rate=30",
                                     "scale=1", //
                                     "[0]",          "layer=1",
                                     "start=1",      "end=30",
                                     "group=1", //
                                     "[0.0]",        "_name=古い図形",
                                     "[0.1]",        "_name=標準描画",
                                     "x=0,100,1", //
                                     "[1]",          "layer=1",
                                     "start=31",     "end=60",
                                     "chain=1",      "group=1", //
                                     "[1.0]",        "_name=古い図形",
                                     "[1.1]",        "_name=標準描画",
                                     "x=100,40,1", //
                                     "[2]",          "layer=2",
                                     "start=11",     "end=60",
                                     "group=1", //
                                     "[2.0]",        "_name=カスタムオブジェクト",
                                     "name=",        "type=3", //
                                     "[3]",          "layer=3",
                                     "start=1",      "end=60",
                                     "overlay=1",    "[3.0]",
                                     "_name=ぼかし", //
                                     "[4]",          "layer=4",
                                     "start=1",      "end=60",
                                     "[4.0]",        "_name=知らない効果", //
                                 })));

    ASSERT_TRUE(edit.importSceneFile(file));
    auto scene = edit.getCurrentScene();
    EXPECT_EQ(scene->number, 1);
    EXPECT_EQ(sceneNames(edit), (std::vector<std::string>{"Root", "旅行"}));
    EXPECT_EQ(scene->width, 320);
    ASSERT_EQ(scene->getLayerEntry(0).objects.size(), 1u);
    EXPECT_EQ(std::string(scene->getLayerEntry(0).objects[0]->effects.front()->name), "図形");
    EXPECT_EQ(std::string(scene->getLayerEntry(2).objects.at(0)->effects.front()->name), "ぼかし");
    const auto lines = log.find("INFO", "Edit::EditService::updateScene");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "set current scnene [旅行](1)");
    EXPECT_EQ(log.texts("WARN").size(), 1u); // the unknown effect

    // Saved by the project writer: one object with its midpoint, the group kept, the older
    // movement converted.
    const auto saved = program.data().file("imported.lmp2");
    edit.project.saveProjectFile(saved);
    const std::string text = TestSupport::readFile(saved);
    EXPECT_EQ(EditTest::savedTimeline(text), "s1/0:0,30,59#1 s1/1:10,59#1 s1/2:0,59");
    EXPECT_NE(text.find("\r\nX=0.00,100.00,40.00,直線移動,0\r\n"), std::string::npos) << text;

    // New and Open ask first.
    EXPECT_TRUE(edit.isModified());

    // A file that is not an older exchange file leaves the scenes as they are.
    const std::string broken = program.data().file("broken.pvo");
    TestSupport::writeFile(broken, "[0]\r\nlayer=1\r\n");
    EXPECT_FALSE(edit.importSceneFile(broken));
    EXPECT_EQ(sceneNames(edit), (std::vector<std::string>{"Root", "旅行"}));
    EXPECT_EQ(edit.getCurrentScene()->number, 1);
}

} // namespace
