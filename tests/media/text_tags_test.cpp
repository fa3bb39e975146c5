// The inline tags read without a regular expression: on every short text they give what the
// tags' ECMAScript patterns give (which groups take part, their text, the tag's length), and a tag
// opening left unclosed in front of a long text neither exhausts the stack nor costs more than its
// text.
#include "media/text_draw.h"
#include "media/text_tags.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <random>
#include <regex>
#include <string>

namespace {

// The patterns as they were matched on the text after "<".
const std::wregex* patternFor(wchar_t letter) {
    static const std::wregex color(L"^#([^,>]*)?(?:,([^,>]*))?>", std::regex::ECMAScript);
    static const std::wregex font(L"^@([^>]*)?>", std::regex::ECMAScript);
    static const std::wregex size(L"^s([*+-]?[0-9.]+)?(?:,([^,>]*))?(?:,([BI]*))?(?:,([0-9.]+))?>",
                                  std::regex::ECMAScript);
    static const std::wregex position(L"^p([+-]?[0-9.]+)?(?:,([+-]?[0-9.]+))?(?:,([+-]?[0-9.]+))?>",
                                      std::regex::ECMAScript);
    static const std::wregex speed(L"^r([0-9.]+)?>", std::regex::ECMAScript);
    static const std::wregex wait(L"^w([*]?[0-9.]+)>", std::regex::ECMAScript);
    static const std::wregex clear(L"^c([*]?[0-9.]+)?>", std::regex::ECMAScript);
    switch (letter) {
    case L'#': return &color;
    case L'@': return &font;
    case L's': return &size;
    case L'p': return &position;
    case L'r': return &speed;
    case L'w': return &wait;
    case L'c': return &clear;
    default: return nullptr;
    }
}

std::string describe(const std::optional<Media::TextTag>& tag) {
    if (!tag) return "none";
    std::string text = std::to_string(tag->length);
    for (const auto& group : tag->groups) text += group ? " [" + std::string(group->begin(), group->end()) + "]" : " -";
    return text;
}

std::string describeRegex(const std::wstring& text) {
    const std::wregex* pattern = text.empty() ? nullptr : patternFor(text[0]);
    std::wsmatch m;
    if (!pattern || !std::regex_search(text, m, *pattern, std::regex_constants::match_continuous)) return "none";
    std::string described = std::to_string(m.length(0));
    for (std::size_t g = 1; g <= 4; ++g)
        described += g < m.size() && m[g].matched ? " [" + std::string(m[g].first, m[g].second) + "]" : " -";
    return described;
}

TEST(TextTags, ShortTextsGiveWhatThePatternsGive) {
    std::mt19937 random(107);
    const std::wstring letters = L"#@sprwcx";
    const std::wstring characters = L"0123456789.+-*,>BIa <";
    for (int k = 0; k < 40000; ++k) {
        std::wstring text(1, letters[random() % letters.size()]);
        for (int n = random() % 12; n > 0; --n) text += characters[random() % characters.size()];
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        Media::TextTagScanner scanner;
        ASSERT_EQ(describe(scanner.match(text, 0)), describeRegex(text));
    }
}

TEST(TextTags, GroupsThatAreGivenEmptyTakePart) {
    for (const wchar_t* text : {L"#>", L"#,>", L"@>", L"s,>", L"s,,>", L"s,,B>", L"s,x,12>", L"s,,,>", L"c>", L"w>"}) {
        SCOPED_TRACE(std::string(text, text + std::wcslen(text)));
        Media::TextTagScanner scanner;
        EXPECT_EQ(describe(scanner.match(text, 0)), describeRegex(text));
    }
}

// Regular expressions over the rest of the text recursed once per character behind the tag.
TEST(TextTags, AnOpenTagInFrontOfALongTextIsNoTag) {
    const std::string rest(60000, 'a');
    for (const std::string opening : {"<#", "<@", "<s1,", "<s,", "<p1,", "<#ff0000,"}) {
        SCOPED_TRACE(opening);
        Media::TextDraw layout;
        layout.text = opening + rest;
        layout.fontName = "DejaVu Sans";
        layout.fontSize = 10;
        layout.displayTime = 1e9;
        layout.layout();
        EXPECT_EQ(layout.glyphCount, static_cast<int>(opening.size() + rest.size()));
    }
    // Tags still work in front of such a text, and many openings read in one pass.
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "<@";
    Media::TextDraw layout;
    layout.text = "<s20>" + many + "x";
    layout.fontName = "DejaVu Sans";
    layout.fontSize = 10;
    layout.displayTime = 1e9;
    layout.layout();
    EXPECT_EQ(layout.glyphCount, 40001);
}

} // namespace
