// The other menu's lists, folder items and version box, without a display.
#include "ui/dialogs/etc_menu.h"

#include "foundation/error_dialog.h"
#include "foundation/file_name.h"
#include "foundation/message_box.h"
#include "io/input_plugin.h"
#include "io/output_plugin.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"
#include "tests/test_support.h"
#include "ui/dialogs/list_view_dialog.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace etc_menu {

using Menu::EtcMenu;
using Rows = std::vector<std::vector<std::string>>;
using Columns = std::vector<std::pair<std::string, int>>;

// A plugin reduced to its information text, which is what the list shows. It opens nothing, so a
// null file is enough.
class Reader : public Plugin::InputPlugin {
public:
    explicit Reader(std::string information) : InputPlugin("reader", {}, std::move(information), 0) {}
    std::shared_ptr<Plugin::InputFile> openFile(const std::string&, unsigned) override { return nullptr; }
};

// The output counterpart of Reader, again with just the information text mattering.
class Saver : public Plugin::OutputPlugin {
public:
    explicit Saver(std::string information) : OutputPlugin("saver", {}, std::move(information), 0) {}
    std::shared_ptr<Plugin::OutputFile> createOutputFile(Plugin::OutputService&) override { return nullptr; }
};

TEST(EtcMenu, ThePluginListShowsInputThenOutputPluginsWithAnInformationTextOnly) {
    // The plugins without a text stand in the middle of the inputs and at the front of the
    // outputs. A fill that stopped at the first empty text, or mixed up the two kinds, would give
    // other rows than the three expected below.
    const std::vector<std::shared_ptr<Plugin::InputPlugin>> inputs = {
        std::make_shared<Reader>("Movie reader 1.2"), std::make_shared<Reader>(""), std::make_shared<Reader>("Wave")};
    const std::vector<std::shared_ptr<Plugin::OutputPlugin>> outputs = {std::make_shared<Saver>(""),
                                                                        std::make_shared<Saver>("Still saver")};
    Dialog::ListViewDialog dialog;
    EtcMenu::fillPluginList(dialog, inputs, outputs);
    EXPECT_EQ(dialog.title, "プラグイン情報");
    EXPECT_EQ(dialog.columns, (Columns{{"プラグイン", 550}, {"種別", 150}}));
    EXPECT_EQ(
        dialog.rows,
        (Rows{{"Movie reader 1.2", "入力プラグイン"}, {"Wave", "入力プラグイン"}, {"Still saver", "出力プラグイン"}}));

    // A list with nothing to show must stay without rows, not gain a blank one.
    Dialog::ListViewDialog none;
    EtcMenu::fillPluginList(none, {std::make_shared<Reader>("")}, {});
    EXPECT_TRUE(none.rows.empty());
}

TEST(EtcMenu, TheScriptListKeepsTheRowsItIsGivenUnderItsOwnColumns) {
    Dialog::ListViewDialog dialog;
    EtcMenu::fillScriptList(dialog, {{"Soft blur", "フィルタ効果"}, {"bounce", "トラックバー"}});
    EXPECT_EQ(dialog.title, "スクリプト情報");
    EXPECT_EQ(dialog.columns, (Columns{{"スクリプト情報", 550}, {"種別", 150}}));
    EXPECT_EQ(dialog.rows, (Rows{{"Soft blur", "フィルタ効果"}, {"bounce", "トラックバー"}}));
}

// The path of a file URI, or "" when it is not one.
std::string uriPath(const std::string& uri) {
    // The conversion undoes percent escapes, so "my%20data" comes back as "my data". It returns a
    // new string, or null on failure, hence the copy before g_free, which accepts null.
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    std::string text = path ? path : "";
    g_free(path);
    return text;
}

TEST(EtcMenu, EachFolderItemOpensTheCurrentFolderOfItsVariableEvenARedirectedOneWithShellCharacters) {
    TestSupport::TempDir temp;
    // A folder name a shell would split, run or quote: the launcher gets exactly this folder.
    const std::string redirected = (temp.path() / "my data; touch 'x' \"y\" $(z)").string();
    ::setenv("LUMORA2_DATA", redirected.c_str(), 1);
    // The variables are rebuilt after the environment is set, so that they pick up the redirected
    // folder.
    System::FileName::initializeVariableList();
    struct Case {
        const char* text;
        const char* folder; // under the data folder
    };
    const Case cases[] = {
        {"アプリケーションデータフォルダ", ""},
        {"スクリプトフォルダ", "Script/"},
        {"プラグインフォルダ", "Plugin/"},
        {"図形ファイルフォルダ", "Figure/"},
        {"遷移画像ファイルフォルダ", "Transition/"},
        {"エイリアスファイルフォルダ", "Alias/"},
        {"初期値・プリセットフォルダ", "Default/"},
        {"バックアップファイルフォルダ", "Backup/"},
        {"ログファイルフォルダ", "Log/"},
        {"言語ファイルフォルダ", "Language/"},
    };
    const auto& items = EtcMenu::folderItems();
    // Stops the test on a different count, since the loop indexes cases by the position in items.
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(std::string(items[i][0]), cases[i].text);
        std::vector<std::string> uris;
        // Stands in for the desktop's launcher: it records the URI and reports success, so no file
        // manager opens. The first element of an item is its label, the second the folder text
        // that openFolder resolves.
        const bool opened = EtcMenu::openFolder(items[i][1], [&](const std::string& uri, std::string&) {
            uris.push_back(uri);
            return true;
        });
        EXPECT_TRUE(opened) << cases[i].text;
        // Must stop here when nothing was recorded, because uris[0] is read next. It also catches
        // a folder opened twice.
        ASSERT_EQ(uris.size(), 1u) << cases[i].text;
        // Three slashes mean an empty host followed by an absolute path.
        EXPECT_EQ(uris[0].rfind("file:///", 0), 0u) << uris[0];
        // Compared after decoding, so the test asks for the exact folder name back and does not
        // depend on which characters the URI escapes.
        EXPECT_EQ(uriPath(uris[0]), redirected + "/" + cases[i].folder) << cases[i].text;
        // The test itself makes none of these folders, so they must have been created by the code
        // under test by the time the launcher has run.
        EXPECT_TRUE(std::filesystem::is_directory(uriPath(uris[0]))) << cases[i].text;
    }
    ::unsetenv("LUMORA2_DATA");
    // Rebuilt once more without the override, or later tests in this process would still resolve
    // to the temporary folder.
    System::FileName::initializeVariableList();
}

// The launcher's refusal becomes openFolder's own false result, and its error text travels into
// the log.
TEST(EtcMenu, AFolderTheDesktopCannotOpenIsOnlyLogged) {
    TestSupport::DataFolder data;
    TestSupport::CapturedLog log;
    EXPECT_FALSE(EtcMenu::openFolder("%Log%", [](const std::string&, std::string& error) {
        error = "no handler";
        return false;
    }));
    const auto warnings = log.find("WARN", "Menu::EtcMenu::openFolder");
    ASSERT_EQ(warnings.size(), 1u);
    // The single warning has to carry both the launcher's reason and the resolved folder, not the
    // "%Log%" it was called with.
    EXPECT_NE(warnings[0].text.find("no handler"), std::string::npos) << warnings[0].text;
    EXPECT_NE(warnings[0].text.find("/Log/"), std::string::npos) << warnings[0].text;
}

// This one runs the real launcher, with a scheme made up so that no application is registered for
// it.
TEST(EtcMenu, GiosDefaultHandlerRefusesAUriNothingHandlesWithItsReason) {
    std::string error;
    EXPECT_FALSE(EtcMenu::launchDefault("x-lumora2-none:nothing", error));
    EXPECT_FALSE(error.empty());
}

TEST(EtcMenu, TheVersionBoxNamesTheProgramItsVersionAndItsAuthorOnOneLine) {
    auto box = std::make_shared<System::RecordingMessageBox>();
    auto previous = System::MessageBox::install(box);
    EtcMenu::showVersion();
    // The earlier box is put back before the first assertion, since a failing ASSERT leaves the
    // test at once and would keep the recorder installed for later tests.
    System::MessageBox::install(previous);
    ASSERT_EQ(box->requests.size(), 1u);
    const auto& request = box->requests[0];
    EXPECT_EQ(request.caption, System::programTitle);
    EXPECT_EQ(request.icon, System::MessageBox::Icon::Information);
    EXPECT_EQ(request.buttons, System::MessageBox::Buttons::Ok);
    EXPECT_EQ(request.text, EtcMenu::versionText());
    EXPECT_EQ(request.text.find('\n'), std::string::npos);
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // text begins with the title.
    EXPECT_EQ(request.text.rfind(std::string(System::programTitle), 0), 0u) << request.text;
    EXPECT_NE(request.text.find(std::string(System::programVersion)), std::string::npos) << request.text;
    EXPECT_NE(request.text.find("developers"), std::string::npos) << request.text;
}

} // namespace etc_menu
