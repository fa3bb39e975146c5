// A project file with one damaged section, opened in the editor and saved with Ctrl+S: the damaged
// object alone is missing, the user is told which, the original is kept beside the file before the
// save writes over it, and the exit's resume file holds the rest. A file whose lines end in CR alone
// reads whole.
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;
using TestSupport::ProgramProcess;

// Figures on five layers, one after another, lines ended by `lineEnd`.
std::string figures(int count, const std::string& lineEnd = "\r\n") {
    std::string text = "[project]" + lineEnd + "display.scene=0" + lineEnd + "[scene.0]" + lineEnd + "scene=0" +
                       lineEnd + "video.width=320" + lineEnd + "video.height=180" + lineEnd + "video.rate=30" +
                       lineEnd + "video.scale=1" + lineEnd;
    // Object i goes on layer i % 5 and covers frames i * 10 to i * 10 + 9, so object 7 is on layer
    // 2 with frames 70 to 79 and no two objects overlap. Each object takes two sections, [n] and
    // its effect [n.0].
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "[" + n + "]" + lineEnd + "layer=" + std::to_string(i % 5) + lineEnd +
                "frame=" + std::to_string(i * 10) + "," + std::to_string(i * 10 + 9) + lineEnd + "[" + n + ".0]" +
                lineEnd + "effect.name=図形" + lineEnd;
    }
    return text;
}

class DamagedProject : public X::DisplayTest {
protected:
    // A skip in the base SetUp only returns from that function, hence the second check here. The
    // settings have to be on disk before a test starts the editor.
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data());
        fs::create_directories(project().parent_path());
        TestSupport::writeFile(data() / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n");
    }
    fs::path data() const { return temp.path() / "data"; }
    fs::path project() const { return temp.path() / "x" / "damaged.lmp2"; }

    TestSupport::TempDir temp;
};

// figures() writes this line once per object, so the count equals the number of objects.
int figureCount(const std::string& text) { return TestSupport::countOccurrences(text, "effect.name=図形"); }

TEST_F(DamagedProject, ARenamedSectionCostsOnlyItsObjectAndTheOriginalIsKeptBeforeTheSave) {
    std::string original = figures(50);
    // The five characters "[3]\r\n" match only object 3's own header: [13] has no bracket before
    // its 3, and [3.0] keeps its name and loses its parent.
    original.replace(original.find("[3]\r\n"), 5, "[3x]\r\n");
    TestSupport::writeFile(project(), original);
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    // The text names both halves of the damage: [3], which now exists only through [3.0], and the
    // renamed [3x].
    ASSERT_TRUE(editor.waitForOutput("show error dialog.\n一部のオブジェクトの読み込みに失敗しました\n\n[3] [3x]"))
        << editor.errorOutput();
    const unsigned long box = X::findBoxBeside(editor.pid(), window, 20000);
    ASSERT_NE(box, 0u) << editor.errorOutput();
    // The box is closed before the focus goes back to the main window, which has to receive the
    // key.
    X::requestClose(box);

    X::run("xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.3 key ctrl+s");
    const fs::path kept = project().string() + ".unreadable-1";
    // The save renumbers the 49 objects read: the file no longer holds a [49].
    const std::string saved = TestSupport::waitForFile(project(), [](const std::string& text) {
        // The original holds both [48] and [49], so a missing [49] shows that the file was
        // rewritten, and a present [48] that the text reaches the last object. With 50 - 1 objects
        // the numbers run from 0 to 48.
        return text.find("[48]") != std::string::npos && text.find("[49]") == std::string::npos;
    });
    EXPECT_EQ(figureCount(saved), 49) << saved.substr(0, 2000);
    ASSERT_TRUE(fs::exists(kept)) << editor.errorOutput();
    // Comparing inside EXPECT_TRUE keeps a failure from printing both whole files.
    EXPECT_TRUE(TestSupport::readFile(kept) == original);

    editor.signal(SIGTERM);
    // The resume file is read only after the process has ended, since it is the exit that writes
    // it.
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    EXPECT_EQ(figureCount(TestSupport::readFile(data() / "resume.lmp2")), 49);
}

TEST_F(DamagedProject, AFileWithCarriageReturnLineEndsReadsWhole) {
    std::string original = figures(3, "\r");
    TestSupport::writeFile(project(), original);
    ProgramProcess editor(data(), true, {project().string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
    // The save key is held back until the log reports the current scene, not just the loaded file.
    ASSERT_TRUE(editor.waitForOutput("set current scnene")) << editor.errorOutput();
    X::run("xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.3 key ctrl+s");
    // The original has no line feed at all, so the first "\r\n" can only come from the editor's
    // save.
    const std::string saved = TestSupport::waitForFileText(project(), "\r\n");
    EXPECT_EQ(figureCount(saved), 3) << saved;
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
    // Searched after the exit, when the program can no longer print the message. Nothing was lost
    // in reading, so no copy of the original may appear either.
    EXPECT_EQ(editor.errorOutput().find("一部のオブジェクト"), std::string::npos) << editor.errorOutput();
    EXPECT_FALSE(fs::exists(project().string() + ".unreadable-1"));
}

} // namespace
