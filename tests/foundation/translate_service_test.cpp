/*
 * Checks how the translation service picks a language, loads its file, looks texts up and installs
 * a new file. Each test builds a data folder, opens a ServiceScope on it and asks either the
 * service or the free functions of Translate, which use the same service. The choice is written
 * back to the main ini only when the scope closes, so the tests that read the ini do so after the
 * inner block. Tests of the automatic choice also fix the locale variables first, because the
 * result depends on them.
 */
#include "foundation/translate_service.h"

#include "foundation/message_box.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using Translate::Table;
using Translate::TranslateService;

// Sets the locale variables that name the user's language for one test: LANG, and LC_ALL and
// LC_MESSAGES when given (unset otherwise); LANGUAGE as given.
class UserLanguage {
public:
    // A null argument leaves its variable unset, while an empty string sets it to empty; the two
    // are different cases for the locale rules. All four variables are cleared first, so nothing
    // from the environment of the test run gets through.
    explicit UserLanguage(const char* lang, const char* messages = nullptr, const char* all = nullptr,
                          const char* language = nullptr) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // The value is copied because the pointer from getenv may not survive the unsetenv
            // that follows. nullopt records that the variable was not set at all.
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            ::unsetenv(name);
        }
        const auto set = [](const char* name, const char* value) {
            if (value) ::setenv(name, value, 1);
        };
        set("LANG", lang);
        set("LC_MESSAGES", messages);
        set("LC_ALL", all);
        set("LANGUAGE", language);
    }
    // Puts back each saved value and unsets the variables that did not exist before, so later
    // tests see the original environment.
    ~UserLanguage() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The service on a data folder whose main ini holds the given "Translate" section.
class ServiceScope {
public:
    // The order matters: the ini has to be loaded before the service is acquired, because the
    // service takes its language setting from it. The folder must outlive this object, since the
    // ini is saved there at the end.
    ServiceScope(const TestSupport::DataFolder& folder, const std::string& section) {
        // An empty section writes an empty file, without even the heading, which is the state of a
        // first run.
        folder.write("lumora2.ini", section.empty() ? "" : "[Translate]\r\n" + section);
        Setting::MainIni::acquire().loadFile(folder.file("lumora2.ini"));
        // Makes the release in the destructor write the ini, which the tests then read back.
        Setting::MainIni::get().setSaveOnDestroy(true);
        service_ = &TranslateService::acquire();
    }
    // Releases in reverse order, so the ini is still there while the service goes away.
    ~ServiceScope() {
        TranslateService::release();
        Setting::MainIni::release();
    }
    TranslateService* operator->() const { return service_; }

private:
    // Not owned; valid until the destructor releases the service.
    TranslateService* service_;
};

// Apart from plain entries this holds the awkward ones: an empty translation, a backslash followed
// by "n" on both sides, a conversion of another type, fields wider or more precise than allowed,
// and a section that belongs to no table.
const char* englishFile = "[Menu]\r\n"
                          "ファイル=File\r\n"
                          "空=\r\n"
                          "[Message]\r\n"
                          "一行目\\n二行目=First\\nSecond\r\n"
                          "%d 個のオブジェクト=%d objects\r\n"
                          "%d 個のファイル=%s files\r\n"
                          "%d 個のシーン=%2147483647d scenes\r\n"
                          "%.2f 秒=%.1024f seconds\r\n"
                          "%*d 行=%*d lines\r\n"
                          "[Effect]\r\n"
                          "ぼかし=Blur\r\n"
                          "[Other]\r\n"
                          "ファイル=ignored\r\n";

TEST(TranslateService, AutomaticChoiceOnAnEnglishSystemTakesTheFirstFile) {
    UserLanguage language("en_US.UTF-8");
    TestSupport::DataFolder folder;
    // French is written first, so picking English shows that the order of names decides and not
    // the order of creation.
    folder.write("Language/French.lml2", "[Menu]\r\nファイル=Fichier\r\n");
    folder.write("Language/English.lml2", englishFile);
    {
        ServiceScope service(folder, "");
        EXPECT_EQ(service->language(), "English");
        EXPECT_TRUE(Translate::isTranslationActive());
        EXPECT_EQ(Translate::translateString("ファイル"), "File");
        EXPECT_EQ(TranslateService::getLanguageFileList(), (std::vector<std::string>{"Default", "English", "French"}));
    }
    // The language found automatically is stored by name, so the next start no longer depends on
    // the locale.
    EXPECT_NE(folder.read("lumora2.ini").find("[Translate]\r\nLanguage=English\r\n"), std::string::npos);
}

TEST(TranslateService, AutomaticChoiceOnAJapaneseSystemKeepsTheSourceTexts) {
    UserLanguage language("ja_JP.UTF-8");
    TestSupport::DataFolder folder;
    folder.write("Language/English.lml2", englishFile);
    {
        // "*" asks for the automatic choice, as does a missing entry.
        ServiceScope service(folder, "Language=*\r\n");
        EXPECT_EQ(service->language(), "");
        EXPECT_FALSE(Translate::isTranslationActive());
        EXPECT_EQ(Translate::translateString("ファイル"), "ファイル");
    }
    // The stored value is empty, not "*": keeping the source texts is a decision that is
    // remembered too.
    EXPECT_NE(folder.read("lumora2.ini").find("[Translate]\r\nLanguage=\r\n"), std::string::npos);
}

// The locale as a Linux user sets it: LC_ALL over LC_MESSAGES over LANG, empty ones skipped; C and
// POSIX name no language; LANGUAGE (a list for message catalogues) is not read.
TEST(TranslateService, TheUserLanguageComesFromTheLocale) {
    struct Case {
        const char* lang;
        const char* messages;
        const char* all;
        const char* language;
        const char* expected;
    };
    // The first variable that is set and not empty decides, even when it names no language:
    // LC_MESSAGES=C gives an empty result although LANG says Japanese. Only the part before "_",
    // "." or "@" is kept, so "ja_JP.eucJP@mod" gives "ja".
    const Case cases[] = {
        {"en_US.UTF-8", nullptr, nullptr, nullptr, "en"},
        {"ja_JP.UTF-8", nullptr, nullptr, nullptr, "ja"},
        {"ja_JP.eucJP@mod", nullptr, nullptr, nullptr, "ja"},
        {"de", nullptr, nullptr, nullptr, "de"},
        {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, nullptr, "ja"},
        {"ja_JP.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8", nullptr, "en"},
        {"ja_JP.UTF-8", "", "", nullptr, "ja"},
        {"en_US.UTF-8", nullptr, nullptr, "ja", "en"},
        {"C.UTF-8", nullptr, nullptr, nullptr, ""},
        {"C", nullptr, nullptr, nullptr, ""},
        {"POSIX", nullptr, nullptr, nullptr, ""},
        {"ja_JP.UTF-8", "C", nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so the variables are restored before the next row sets its own.
        UserLanguage language(c.lang, c.messages, c.all, c.language);
        // The message replaces null pointers with "-", as streaming a null char pointer is not
        // allowed.
        EXPECT_EQ(Translate::userInterfaceLanguage(), c.expected)
            << (c.lang ? c.lang : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.all ? c.all : "-");
    }
}

// The language files that come with the program stand beside it ("Language"): on a first run
// without files of the user's own, a user whose language is not Japanese gets the first of them.
TEST(TranslateService, AutomaticChoiceFindsTheFilesBesideTheProgram) {
    UserLanguage language("en_US.UTF-8");
    TestSupport::DataFolder folder;
    {
        // The data folder has no language file, so the English texts can only come from the files
        // beside the program.
        ServiceScope service(folder, "Language=*\r\n");
        EXPECT_EQ(service->language(), "English");
        EXPECT_TRUE(Translate::isTranslationActive());
        EXPECT_EQ(Translate::translateString("ファイル"), "File");
        EXPECT_EQ(TranslateService::getLanguageFileList(), (std::vector<std::string>{"Default", "English"}));
    }
    EXPECT_NE(folder.read("lumora2.ini").find("[Translate]\r\nLanguage=English\r\n"), std::string::npos);
}

TEST(TranslateService, AutomaticChoiceWithoutALanguageKeepsTheSourceTexts) {
    UserLanguage language("C.UTF-8");
    TestSupport::DataFolder folder;
    // No language can be told from this locale, so the source texts stay although an English file
    // is available beside the program.
    ServiceScope service(folder, "");
    EXPECT_EQ(service->language(), "");
    EXPECT_FALSE(Translate::isTranslationActive());
    EXPECT_EQ(Translate::translateString("ファイル"), "ファイル");
}

// A user's file in %Language% takes the place of the program's file of the same name.
TEST(TranslateService, TheUsersOwnFileComesBeforeTheProgramsOfTheSameName) {
    TestSupport::DataFolder folder;
    folder.write("Language/English.lml2", "[Menu]\r\nファイル=My File\r\n");
    // Naming the language in the ini makes the result independent of the locale, so this test does
    // not set one.
    ServiceScope service(folder, "Language=English\r\n");
    EXPECT_EQ(Translate::translateString("ファイル"), "My File");
    EXPECT_EQ(Translate::translateString("編集"), "編集"); // the program's file is not read at all
    // The name exists in both places but is listed once.
    EXPECT_EQ(TranslateService::getLanguageFileList(), (std::vector<std::string>{"Default", "English"}));
}

TEST(TranslateService, TablesLineFeedsAndFallbacks) {
    TestSupport::DataFolder folder;
    folder.write("Language/English.lml2", englishFile);
    // Stands before the service so that messages logged while the file is loaded are captured as
    // well.
    TestSupport::CapturedLog log;
    ServiceScope service(folder, "Language=English\r\n");
    struct Case {
        Table table;
        const char* text;
        const char* expected;
    };
    // A text without a usable translation comes back unchanged, so callers need no check of their
    // own. The same key can have a translation in one table and none in another.
    const Case cases[] = {
        {Table::Menu, "ファイル", "File"},
        {Table::Menu, "空", "空"}, // an empty translation maps a text to itself
        {Table::Message, "一行目\n二行目", "First\nSecond"}, // "\n" stands for a line feed on both sides
        {Table::Message, "%d 個のオブジェクト", "%d objects"},
        {Table::Message, "%d 個のファイル", "%d 個のファイル"}, // takes other arguments: not used
        {Table::Message, "%d 個のシーン", "%d 個のシーン"}, // fields beyond the limit: not used
        {Table::Message, "%.2f 秒", "%.2f 秒"},
        {Table::Message, "%*d 行", "%*d lines"}, // "*" is bounded when it is used
        {Table::Effect, "ぼかし", "Blur"},
        {Table::Effect, "ファイル", "ファイル"}, // each table has its own texts
        {Table::Dialog, "ぼかし", "ぼかし"},
        {Table::Menu, "未登録", "未登録"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service->lookup(c.table, c.text), c.expected) << Translate::tableName(c.table) << " " << c.text;
    const auto warnings = log.texts("WARN");
    // One warning for each of the three refused formats, in the order of the file; the empty entry
    // and the "*" format cause none.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("section=Message key=%d 個のファイル"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("section=Message key=%d 個のシーン"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("section=Message key=%.2f 秒"), std::string::npos) << warnings[2];
}

TEST(TranslateService, MissingFileGivesEmptyTablesAndBadNamesAreRefused) {
    TestSupport::DataFolder folder;
    {
        ServiceScope service(folder, "Language=Klingon\r\n");
        // The name is kept and translation counts as active although no file was found; lookups
        // simply fall back to the source text.
        EXPECT_EQ(service->language(), "Klingon");
        EXPECT_TRUE(Translate::isTranslationActive());
        EXPECT_EQ(Translate::translate(Table::Menu, "ファイル"), "ファイル");
    }
    folder.write("elsewhere.lml2", englishFile);
    {
        // This path leads to a file that really exists, so the empty language shows that the name
        // was refused and not that the file was missing.
        ServiceScope service(folder, "Language=../elsewhere\r\n");
        EXPECT_EQ(service->language(), "");
        EXPECT_FALSE(Translate::isTranslationActive());
        EXPECT_EQ(Translate::translate(Table::Menu, "ファイル"), "ファイル");
    }
    // Both scopes are closed here, so the free functions have to work without a service.
    EXPECT_FALSE(Translate::isTranslationActive());
    EXPECT_EQ(Translate::translateString("ファイル"), "ファイル"); // no service at all
}

TEST(TranslateService, RegisterCopiesAppliesAndTellsTheUser) {
    TestSupport::DataFolder folder;
    folder.write("Downloads/German.lml2",
                 "[Menu]\r\nファイル=Datei\r\n[Message]\r\n言語ファイルを設定しました=Sprachdatei gesetzt\r\n");
    auto box = std::make_shared<System::RecordingMessageBox>();
    auto previous = System::MessageBox::install(box);
    {
        ServiceScope service(folder, "Language=\r\n");
        std::vector<std::string> calls;
        // Records a translated text and not just the call, which shows that the new table is
        // already in use when listeners run.
        service->addLanguageListener([&] { calls.push_back("menus:" + Translate::translateString("ファイル")); });
        service->setPlaybackStopper([&] { calls.push_back("stop"); });
        service->registerLanguageFile(folder.file("Downloads/German.lml2"));
        EXPECT_EQ(folder.read("Language/German.lml2"), folder.read("Downloads/German.lml2"));
        EXPECT_EQ(service->language(), "German");
        // Listeners come first and the playback stopper after them.
        EXPECT_EQ(calls, (std::vector<std::string>{"menus:Datei", "stop"}));
        ASSERT_EQ(box->requests.size(), 1u);
        // The confirmation is itself looked up in the new file, so it appears in the language just
        // installed.
        EXPECT_EQ(box->requests[0].text, "Sprachdatei gesetzt");
        EXPECT_EQ(box->requests[0].caption, "Lumora Pelvan2");
        EXPECT_EQ(box->requests[0].icon, System::MessageBox::Icon::Information);

        // Installing the installed file again is harmless.
        service->registerLanguageFile(folder.file("Language/German.lml2"));
        // Source and target are the same file here; the text would be lost if copying emptied the
        // target first.
        EXPECT_EQ(Translate::translateString("ファイル"), "Datei");

        // A missing source and a path without a usable file name both throw, and the check below
        // shows that the current language stays in place.
        EXPECT_THROW(service->registerLanguageFile(folder.file("Downloads/none.lml2")), System::Exception);
        EXPECT_THROW(service->registerLanguageFile(folder.file("Downloads/..")), System::Exception);
        EXPECT_EQ(service->language(), "German");
    }
    // Put back after the service is gone, so later tests do not report into this test's box.
    System::MessageBox::install(previous);
}

} // namespace
