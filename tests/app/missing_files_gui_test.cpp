// A project opened while files its objects name are gone, in the real start-up: it opens, and the
// log names each missing file once, whatever number of objects refer to it.
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace missing_files {

namespace X = TestSupport::X;

class MissingFiles : public X::DisplayTest {};

// The object's number doubles as its layer, so objects with different numbers never overlap
// although each one spans frames 0 to 29. Number 2 gives section [2] with layer=2, then [2.0] with
// the effect and its file.
std::string objectText(int number, const char* effect, const std::string& file) {
    const std::string n = std::to_string(number);
    return "[" + n + "]\r\nlayer=" + n + "\r\nframe=0,29\r\n[" + n + ".0]\r\neffect.name=" + effect +
           "\r\nファイル=" + file + "\r\n";
}

TEST_F(MissingFiles, OpeningTellsEachMissingFileOnceAndKeepsTheObjects) {
    TestSupport::InProcessProgram program;
    const std::string there = program.data().file("media/there.png");
    const std::string gonePicture = program.data().file("media/gone.png");
    const std::string goneMovie = program.data().file("media/gone.mp4");
    // This is no valid PNG; only its presence counts, so it must not appear among the told files.
    TestSupport::writeFile(there, "not looked into");
    std::string text = "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=320\r\n"
                       "video.height=240\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\n";
    // Objects 0 and 3 name the same missing picture with two other files between them, so a repeat
    // is caught even when it does not follow directly.
    text += objectText(0, "画像ファイル", gonePicture);
    text += objectText(1, "画像ファイル", there);
    text += objectText(2, "動画ファイル", goneMovie);
    text += objectText(3, "画像ファイル", gonePicture);
    const std::string path = program.data().file("p.lmp2");
    TestSupport::writeFile(path, text);

    auto& edit = System::Service<Edit::EditService>::get();
    TestSupport::CapturedLog log;
    ASSERT_TRUE(edit.loadProject(path, false, true));
    std::vector<std::string> told;
    for (const auto& line : log.find("WARN", "Edit::EditService::loadProject")) told.push_back(line.text);
    // Comparing whole lists checks count and order as well: the files come in the order of their
    // first mention, objects 0 and 2.
    EXPECT_EQ(told, (std::vector<std::string>{"file not found : " + gonePicture, "file not found : " + goneMovie}));
    // The highest layer is object 3's, so an object whose file is gone was kept.
    EXPECT_EQ(edit.getCurrentScene()->getLastLayer(), 3);
}

} // namespace missing_files
