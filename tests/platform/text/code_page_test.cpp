#include "platform/text/code_page.h"

#include <gtest/gtest.h>

namespace {

using Platform::Text::cp932ToUtf8;

// Byte sequences that are not CP932 each become one U+FFFD; whatever follows them is read as usual.
TEST(Cp932ToUtf8, InvalidSequencesAreReplacedWithoutEatingTheNextByte) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x82\xA0", "あ"},
        {"\x81,", replacement + ","}, // a lead byte before an ASCII byte that no pair may end in
        {"k\x81=v", "k" + replacement + "=v"}, // the "=" of an ini line survives
        {"\xE0\x0D\x0A", replacement + "\r\n"},
        {"\x81\x7F", replacement + "\x7F"}, // 0x7F is no trail byte
        {"\x81\xFD", replacement + replacement}, // neither is 0xFD, which is invalid on its own too
        {"\xFC"
         "0\x82\xA0",
         replacement + "0あ"}, // a digit is no trail byte either
        {"a\x81", "a" + replacement}, // a lead byte at the end
        {"\x85\x40,", replacement + ","}, // an unassigned pair is one character
        {"\x80"
         "a\xA0"
         "b\xFF",
         replacement + "a" + replacement + "b" + replacement},
        {"\xB1", "ｱ"}, // single-byte katakana
    };
    for (const auto& c : cases) EXPECT_EQ(cp932ToUtf8(c.bytes), c.utf8) << ::testing::PrintToString(c.bytes);
}

} // namespace
