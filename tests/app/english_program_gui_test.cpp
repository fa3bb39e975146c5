// The real editor on a user's first start: English where the user's language is not Japanese,
// Japanese where it is, and the same project bytes whichever language saved them, since only what
// is shown is translated, never what is stored.
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace english_program {

namespace fs = std::filesystem;
namespace X = TestSupport::X;
using TestSupport::ProgramProcess;

// The user's locale as a Linux session sets it; the variables that would override LANG are removed.
std::vector<std::string> locale(const std::string& lang) { return {"LANG=" + lang, "LC_ALL=", "LC_MESSAGES="}; }

class EnglishProgram : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        // A figure under a blur filter and a bordered text: names of effects, items and choices
        // that the English file translates.
        TestSupport::writeFile(
            project(), "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=320\r\n"
                       "video.height=180\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                       "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n"
                       "[0.1]\r\neffect.name=ぼかし\r\n範囲=12\r\n"
                       "[1]\r\nlayer=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=テキスト\r\n"
                       "[1.1]\r\neffect.name=縁取り\r\n");
    }
    // A fresh data folder of that name: the first start, with no language chosen yet.
    fs::path freshData(const std::string& name) const {
        const fs::path data = temp.path() / name;
        fs::create_directories(data);
        TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n");
        return data;
    }
    fs::path project() const { return temp.path() / "shown.lmp2"; }

    // Opens the project in the editor under the locale, saves it with its key (Ctrl+S) and ends the
    // editor; answers the saved bytes.
    std::string openAndSave(const fs::path& data, const std::string& lang) {
        ProgramProcess editor(data, true, {project().string()}, locale(lang));
        const unsigned long window = X::findMainWindow(editor.pid(), 30000);
        EXPECT_NE(window, 0u) << editor.errorOutput();
        EXPECT_TRUE(editor.waitForOutput("load project file : " + project().string())) << editor.errorOutput();
        const std::string saved = "save project file : " + project().string();
        for (int attempt = 0; attempt < 3 && window != 0; ++attempt) {
            X::run("xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.5 key ctrl+s");
            if (editor.waitForOutput(saved, 5000)) break;
        }
        EXPECT_EQ(TestSupport::countOccurrences(editor.errorOutput(), saved), 1) << editor.errorOutput();
        editor.signal(SIGTERM);
        EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
        EXPECT_EQ(editor.errorOutput().find("[ERROR]"), std::string::npos) << editor.errorOutput();
        return TestSupport::readFile(project());
    }

    TestSupport::TempDir temp;
};

TEST_F(EnglishProgram, AProjectSavedInEnglishOpensAndSavesUnchangedInJapanese) {
    const fs::path english = freshData("english");
    const std::string savedInEnglish = openAndSave(english, "en_US.UTF-8");
    // The English user got the English file by the automatic choice, once and for good.
    EXPECT_NE(TestSupport::readFile(english / "lumora2.ini").find("[Translate]\r\nLanguage=English\r\n"),
              std::string::npos)
        << TestSupport::readFile(english / "lumora2.ini");
    // The stored names are the registry's keys, whatever the user reads.
    for (const char* name : {"effect.name=図形\r\n", "effect.name=ぼかし\r\n範囲=12", "effect.name=テキスト\r\n",
                             "effect.name=縁取り\r\n", "effect.name=標準描画\r\n"})
        EXPECT_NE(savedInEnglish.find(name), std::string::npos) << name << "\n" << savedInEnglish;
    for (const char* name : {"Blur", "Figure", "Standard Draw", "Border", "Range"})
        EXPECT_EQ(savedInEnglish.find(name), std::string::npos) << name << "\n" << savedInEnglish;

    const fs::path japanese = freshData("japanese");
    const std::string savedInJapanese = openAndSave(japanese, "ja_JP.UTF-8");
    EXPECT_NE(TestSupport::readFile(japanese / "lumora2.ini").find("[Translate]\r\nLanguage=\r\n"), std::string::npos)
        << TestSupport::readFile(japanese / "lumora2.ini");
    EXPECT_TRUE(savedInJapanese == savedInEnglish) << "English:\n"
                                                   << savedInEnglish << "\nJapanese:\n"
                                                   << savedInJapanese;
}

} // namespace english_program
