// The font registry: which faces become families, under which names, and the two orders.
#include "foundation/log.h"
#include "media/font_manager.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Media::FontFace;

// Gives the tests one small set of faces: language-tagged names, an upright flag and a weight. The
// entry order matters, because registration keeps the first face of a key and numbers families as
// it goes. With "ja" the upright faces take 0 for 游ゴシック, 1 for Plain Sans, 2 for Heavy Sans Black,
// 3 for the repeated Plain Sans, 4 for a10 and 5 for a2. Inserting or moving an entry shifts these
// numbers and the expected size.
std::vector<FontFace> fixtureFaces() {
    return {
        {{{"en", "Yu Gothic"}, {"ja", "游ゴシック"}}, true, 400},
        {{{"en", "Yu Gothic"}, {"ja", "游ゴシック"}}, false, 400}, // italic: never a key
        {{{"en", "Plain Sans"}}, true, 400},
        {{{"en", "Slanted Only"}}, false, 400},
        {{{"en", "Heavy Sans"}, {"en", "Heavy Sans Black"}}, true, 900}, // legacy name last
        {{{"en", "Plain Sans"}}, true, 700}, // same key: first wins
        {{{"en", "a10"}}, true, 400},
        {{{"en", "a2"}}, true, 400},
    };
}

TEST(FontManager, RegistersUprightFacesUnderTheUsersLanguage) {
    TestSupport::CapturedLog log;
    Media::FontManager fonts;
    fonts.registerFont(fixtureFaces(), "ja");
    // Eight faces go in: two are italic and one repeats a key, which leaves five families.
    EXPECT_EQ(fonts.size(), 5u);
    const Media::FontDefine* japanese = fonts.find("游ゴシック");
    ASSERT_NE(japanese, nullptr);
    EXPECT_FALSE(japanese->hide);
    EXPECT_EQ(japanese->order, 0);
    // A family has a single key, so its English name finds nothing once the Japanese one is used.
    EXPECT_EQ(fonts.find("Yu Gothic"), nullptr);
    const Media::FontDefine* plain = fonts.find("Plain Sans");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->hide); // no name in the user's language
    // The 400 face came first; the later 700 face with the same key did not replace it.
    EXPECT_EQ(plain->weight, 400);
    // Its one face is italic, so no family arises from it.
    EXPECT_EQ(fonts.find("Slanted Only"), nullptr);
    EXPECT_NE(fonts.find("Heavy Sans Black"), nullptr);
    // The duplicate advanced the counter: "a10" comes after it.
    EXPECT_EQ(fonts.find("a10")->order, 4);
    // The log marks a family shown in the menus with an asterisk after the bracket, and a hidden
    // one with a space.
    EXPECT_TRUE(log.contains("register font [游ゴシック]*"));
    EXPECT_TRUE(log.contains("register font [Plain Sans] "));
}

TEST(FontManager, WithoutAUserLanguageEveryFamilyIsHidden) {
    Media::FontManager fonts;
    fonts.registerFont(fixtureFaces(), "");
    // With no user language the English name becomes the key, although a Japanese one exists. This
    // also proves that the list walked below is not empty.
    ASSERT_NE(fonts.find("Yu Gothic"), nullptr);
    for (const auto* define : fonts.getFontListByOrder()) {
        EXPECT_TRUE(define->hide) << define->name;
    }
}

// The C and POSIX locales speak English: the families' English names are the user's, so the menus
// list them; without any locale setting there is no user language.
TEST(FontManager, TheUsersLanguageComesFromTheLocaleAndTheSystemsOwnLocaleIsEnglish) {
    // The environment belongs to the whole process, so these three are saved here and put back at
    // the end; otherwise later tests would run under the last case's locale.
    const char* variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // An empty optional records a variable that was not set, which differs from one set to an
    // empty string.
    std::vector<std::optional<std::string>> kept;
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        // The value is copied into a string because the pointer from getenv may become invalid
        // once setenv changes the variable.
        kept.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    struct Case {
        const char* all;
        const char* lang;
        const char* expected;
    };
    // The fifth case sets both variables, and LC_ALL wins over LANG: "de", not "en". The language
    // is the part before the underscore, so "ja_JP.UTF-8" gives "ja".
    const Case cases[] = {
        {nullptr, "C.UTF-8", "en"},     {nullptr, "C", "en"},       {nullptr, "POSIX", "en"},
        {nullptr, "ja_JP.UTF-8", "ja"}, {"de_DE.UTF-8", "C", "de"}, {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Kept unset in all cases, so that a value from the caller's environment cannot decide the
        // result.
        unsetenv("LC_MESSAGES");
        if (c.all)
            setenv("LC_ALL", c.all, 1);
        else
            unsetenv("LC_ALL");
        if (c.lang)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        // An EXPECT rather than an ASSERT: a failure must not leave the test before the variables
        // are restored.
        EXPECT_EQ(Media::FontManager::userLanguage(), c.expected) << (c.lang ? c.lang : "(none)");
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i])
            setenv(variables[i], kept[i]->c_str(), 1);
        else
            unsetenv(variables[i]);
    }
    Media::FontManager fonts;
    fonts.registerFont(fixtureFaces(), "en");
    EXPECT_FALSE(fonts.find("Plain Sans")->hide) << "an English family shows in the menus";
}

TEST(FontManager, BoldRaisesTheWeightBy200UpTo999) {
    Media::FontManager fonts;
    fonts.registerFont(fixtureFaces(), "ja");
    // 400 + 200 = 600, while 900 + 200 = 1100 is held at 999.
    EXPECT_EQ(fonts.getFont("Plain Sans", true, false).weight, 600);
    EXPECT_EQ(fonts.getFont("Heavy Sans Black", true, false).weight, 999);
    auto italic = fonts.getFont("Plain Sans", false, true);
    EXPECT_EQ(italic.weight, 400);
    EXPECT_TRUE(italic.italic);
}

TEST(FontManager, MissingFamilyFallsBackToTheDefaultWithALogLine) {
    TestSupport::CapturedLog log;
    Media::FontManager fonts;
    fonts.registerFont(fixtureFaces(), "ja");
    // The default family is not among the fixture faces, so the fallback works without a
    // registered entry. Bold still applies to it: 400 + 200 = 600.
    auto request = fonts.getFont("No Such Family", true, false);
    EXPECT_EQ(request.family, "Noto Sans CJK JP");
    EXPECT_EQ(request.weight, 600);
    EXPECT_TRUE(log.contains("font [No Such Family] not found; using [Noto Sans CJK JP]"));
}

TEST(FontManager, AMissingFamilyIsLoggedOncePerName) {
    TestSupport::CapturedLog log;
    Media::FontManager fonts;
    fonts.registerFont(fixtureFaces(), "ja");
    // As every frame of a text object asks again.
    for (int frame = 0; frame < 5; ++frame) {
        // Bold alternates between frames to show that the style plays no part in what counts as
        // already logged.
        EXPECT_EQ(fonts.getFont("No Such Family", frame % 2 == 0, false).family, "Noto Sans CJK JP");
        fonts.getFont("Other Missing", false, true);
    }
    // Ten requests for two missing names leave two lines.
    EXPECT_EQ(log.find("INFO", "Media::FontManager::getFont").size(), 2u);
    EXPECT_TRUE(log.contains("font [Other Missing] not found; using [Noto Sans CJK JP]"));
}

TEST(FontManager, ListsSortByNaturalNameAndByOrder) {
    Media::FontManager fonts;
    fonts.registerFont(fixtureFaces(), "ja");
    auto byName = fonts.getFontListByName();
    auto position = [&](const std::string& name) {
        for (std::size_t i = 0; i < byName.size(); ++i) {
            if (byName[i]->name == name) {
                return i;
            }
        }
        // An absent name gets the list's size, which is past the index of any listed family.
        return byName.size();
    };
    // Plain character order would put "a10" first, since '1' sorts before '2'; natural order
    // compares the numbers 10 and 2.
    EXPECT_LT(position("a2"), position("a10"));
    auto byOrder = fonts.getFontListByOrder();
    for (std::size_t i = 1; i < byOrder.size(); ++i) {
        // Orders rise strictly but may have gaps: here they run 0, 1, 2, 4, 5, because the
        // repeated face used up 3.
        EXPECT_LT(byOrder[i - 1]->order, byOrder[i]->order);
    }
}

TEST(FontManager, SystemFontsIncludeTheDefaultFamily) {
    Media::FontManager fonts;
    // Unlike the fixture, this depends on the machine: the family that getFont falls back to must
    // be among the faces found there, under exactly this name.
    fonts.registerFont(Media::FontManager::systemFaces(), "ja");
    EXPECT_NE(fonts.find("Noto Sans CJK JP"), nullptr);
}

} // namespace
