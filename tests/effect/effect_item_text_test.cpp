/*
 * Checks the text item: its one-line escaped form, the older hex form, and the undo records that
 * store just the changed part of a text. The first tests write and read through toString(),
 * fromString() and fromOldString(). The undo tests let makeUndoDiff() shorten two full texts into
 * records and then apply these to a third item with copyValue(). The prefix and suffix counts in a
 * record are bytes, but the cuts fall between whole characters.
 */
#include "effect/effect_item_text.h"
#include "foundation/format.h"
#include "foundation/string_util.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Effect;

TEST(EffectItemText, TextForms) {
    struct Case {
        const char* text;
        const char* written;
        const char* readBack;
    };
    // CR LF, a lone CR and LF are all written as one escaped break, so a text with CR does not
    // read back byte for byte. A backslash is doubled, which keeps a typed backslash and "n"
    // (third case) apart from a real line break.
    const Case cases[] = {
        {"a\\b\r\nc", "a\\\\b\\nc", "a\\b\nc"},
        {"one\rtwo\nthree\r\n", "one\\ntwo\\nthree\\n", "one\ntwo\nthree\n"},
        {"\\n", "\\\\n", "\\n"},
        {"", "", ""},
        {"日本語\n", "日本語\\n", "日本語\n"},
    };
    EffectItemText item(nullptr, ItemType::Text, "テキスト");
    for (const auto& c : cases) {
        item.text = c.text;
        EXPECT_EQ(item.toString(), c.written) << c.text;
        // Reads the expected form rather than the item's own output, so a fault in the writer
        // cannot hide one in the reader.
        item.fromString(c.written);
        EXPECT_EQ(item.text, c.readBack) << c.written;
    }
}

TEST(EffectItemText, OtherEscapesStayAsTheyAre) {
    EffectItemText item(nullptr, ItemType::Text, "テキスト");
    struct Case {
        const char* stored;
        const char* text;
    };
    // The text is read from left to right in pairs. Three backslashes and an "n" are one escaped
    // backslash followed by a line break; two backslashes and an "n" are a backslash and the
    // letter. An unknown pair or a single backslash at the end stays whole.
    const Case cases[] = {{"\\t\\x", "\\t\\x"}, {"end\\", "end\\"}, {"\\\\\\n", "\\\n"}, {"\\\\n", "\\n"}};
    for (const auto& c : cases) {
        item.fromString(c.stored);
        EXPECT_EQ(item.text, c.text) << c.stored;
    }
}

TEST(EffectItemText, OlderHexFormUnderTheKeyText) {
    EffectItemText item(nullptr, ItemType::Text, "テキスト");
    // "Aあ" as UTF-16 units 0x0041 0x3042, the low byte first; a trailing partial group is dropped.
    item.fromOldString("410042300", "text", "テキスト", false);
    EXPECT_EQ(item.text, "Aあ");
    // A surrogate pair stays one character.
    std::u16string pair = System::utf8ToWide("😀");
    ASSERT_EQ(pair.size(), 2u);
    std::string hex;
    // Low byte first, as in the older files: the unit 0xd83d becomes "3dd8".
    for (char16_t unit : pair) hex += System::format("%02x%02x", unit & 0xff, unit >> 8);
    item.fromOldString(hex, "text", "テキスト", false);
    EXPECT_EQ(item.text, "😀");
    // A group of full length with characters that are not hex digits raises, unlike an incomplete
    // group, which is dropped.
    EXPECT_THROW(item.fromOldString("41zz", "text", "テキスト", false), std::invalid_argument);
    // Other keys hold the current form.
    item.fromOldString("4100\\n", "caption", "テキスト", false);
    // Under this key the digits stay digits and just the escape is resolved.
    EXPECT_EQ(item.text, "4100\n");
}

TEST(EffectItemText, ZeroUnitsOfTheOlderHexFormAreDroppedWithAWarning) {
    // A zero unit would cut the text where the project file stores it; what follows it is kept.
    struct Case {
        const char* hex;
        const char* text;
        bool warned;
    };
    // The zero unit stands in the middle, at the start and at the end. "00000000" holds two of
    // them and still gives one warning: the count is per text, not per unit.
    const Case cases[] = {
        {"410000004200", "AB", true}, {"000041004200", "AB", true}, {"410042000000", "AB", true},
        {"00000000", "", true},       {"41004200", "AB", false},
    };
    for (const auto& c : cases) {
        // A new log for each case, so warnings of earlier cases are not counted again.
        TestSupport::CapturedLog log;
        EffectItemText item(nullptr, ItemType::Text, "テキスト");
        item.fromOldString(c.hex, "text", "テキスト", false);
        EXPECT_EQ(item.text, c.text) << c.hex;
        EXPECT_EQ(item.toString().find('\0'), std::string::npos) << c.hex;
        auto warnings = log.find("WARN", "Effect::EffectItemText::fromOldString");
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.hex;
        if (!warnings.empty()) {
            EXPECT_NE(warnings[0].text.find("テキスト"), std::string::npos);
        }
    }
}

TEST(EffectItemText, UndoDiffKeepsTheChangedMiddle) {
    struct Case {
        const char* before;
        const char* after;
        const char* beforeMiddle;
        const char* afterMiddle;
        int prefix;
        int suffix;
    };
    // The common start is measured first and the common end must not overlap it: for "aaa" and
    // "aa" the prefix takes both bytes of the shorter text, which leaves 0 for the suffix. Each
    // kana here is three bytes, so "あい" and "あう" share five bytes, but the prefix is cut back to
    // 3.
    const Case cases[] = {
        {"abcXYZdef", "abcQdef", "XYZ", "Q", 3, 3},
        {"abc", "abcd", "", "d", 3, 0},
        {"xabc", "abc", "x", "", 0, 3},
        {"aaa", "aa", "a", "", 2, 0},
        // "あい" and "あう" share two bytes of the second character: the cut stays between characters.
        {"あい", "あう", "い", "う", 3, 0},
        {"いX", "うX", "い", "う", 0, 1},
    };
    for (const auto& c : cases) {
        EffectItemText before(nullptr, ItemType::Text, "t"), after(nullptr, ItemType::Text, "t");
        before.text = c.before;
        after.text = c.after;
        // Shortens both items in place, so afterwards neither holds its full text.
        EffectItemText::makeUndoDiff(before, after);
        EXPECT_EQ(before.text, c.beforeMiddle) << c.before;
        EXPECT_EQ(after.text, c.afterMiddle) << c.before;
        EXPECT_EQ(before.diffPrefix, c.prefix) << c.before;
        EXPECT_EQ(after.diffPrefix, c.prefix) << c.before;
        EXPECT_EQ(before.diffSuffix, c.suffix) << c.before;
        EXPECT_EQ(after.diffSuffix, c.suffix) << c.before;

        // Redo and undo rebuild the full texts from the records.
        EffectItemText target(nullptr, ItemType::Text, "t");
        target.text = c.before;
        // A record takes its outer parts from the target: 3 bytes "abc", then "Q", then 3 bytes
        // "def". It therefore fits only a target in the state on the other side of the change.
        target.copyValue(after);
        EXPECT_EQ(target.text, c.after);
        target.copyValue(before);
        EXPECT_EQ(target.text, c.before);
    }
}

TEST(EffectItemText, UndoDiffLeavesEqualOrEmptyTextsAlone) {
    const std::pair<const char*, const char*> cases[] = {{"same", "same"}, {"", "abc"}, {"abc", ""}};
    for (const auto& [a, b] : cases) {
        EffectItemText before(nullptr, ItemType::Text, "t"), after(nullptr, ItemType::Text, "t");
        before.text = a;
        after.text = b;
        EffectItemText::makeUndoDiff(before, after);
        EXPECT_EQ(before.text, a);
        EXPECT_EQ(after.text, b);
        // Zero counts mark a record that holds a complete text, needing nothing from the target.
        EXPECT_EQ(before.diffPrefix + before.diffSuffix + after.diffPrefix + after.diffSuffix, 0);
    }
}

TEST(EffectItemText, UndoRecordOnAShorterTextKeepsWhatThereIs) {
    EffectItemText record(nullptr, ItemType::Text, "t");
    record.text = "Q";
    record.diffPrefix = 3;
    record.diffSuffix = 3;
    EffectItemText target(nullptr, ItemType::Text, "t");
    target.text = "ab";
    target.copyValue(record);
    // The prefix asks for 3 bytes and gets the 2 that exist; nothing is then left for the suffix,
    // so the result is "ab" + "Q".
    EXPECT_EQ(target.text, "abQ");
}

TEST(EffectItemText, CopyEqualAndClone) {
    EffectItemText a(nullptr, ItemType::Text, "t"), b(nullptr, ItemType::Text, "t");
    a.text = "x\ny";
    b.copyValue(a);
    EXPECT_TRUE(b.equals(a));
    a.diffPrefix = 2;
    auto clone = a.clone();
    auto* copy = dynamic_cast<EffectItemText*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text, "x\ny");
    // A clone duplicates the record as it is, counts included, whereas copyValue() applies it.
    EXPECT_EQ(copy->diffPrefix, 2);
}

} // namespace
