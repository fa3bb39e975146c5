// The text conversions every reader goes through: UTF-8, UTF-16 units from the pipe protocol and
// plug-in records, and the older code page of files written on Windows.
#include "foundation/string_util.h"
#include "platform/text/code_page.h"
#include "platform/text/utf8.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>

namespace {

using FuzzSupport::check;
using Platform::Text::isValidUtf8;

// Decodes step by step, then round-trips the whole text and cuts it. A decoded length of 0 counts
// as no character: the code point is ignored and the walk moves on one byte, since adding 0 would
// repeat the same position forever.
void readUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        std::size_t length = Platform::Text::decodeUtf8(text, i, codePoint);
        check(length <= text.size() - i, "a decoded character lies inside the text");
        check(length == 0 || codePoint <= 0x10FFFF, "a decoded character is a code point");
        i += length ? length : 1;
    }

    const std::string back = System::wideToUtf8(System::utf8ToWide(text));
    check(isValidUtf8(back), "UTF-8 through UTF-16 comes back well-formed");
    // The result was just found well-formed, so it could not equal a malformed input; only
    // well-formed text can be held to equality.
    if (isValidUtf8(text)) check(back == text, "well-formed UTF-8 survives UTF-16 unchanged");

    // The first byte picks a limit of 0 to 63, so 'A' (65) gives 1. The cast keeps bytes from 0x80
    // up from turning negative and becoming a huge size.
    const std::size_t limit = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 64;
    const std::string cut = System::cutToCodePoints(text, limit);
    check(text.starts_with(cut), "a cut text is a prefix");
    check(System::countCodePoints(cut) <= limit, "a cut text keeps at most the limit");
    if (isValidUtf8(text)) check(isValidUtf8(cut), "a cut never splits a character");
}

// Pairs bytes low first, so 41 30 becomes 0x3041; an odd last byte is dropped by the division.
void readUtf16(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    const std::string utf8 = System::wideToUtf8(units);
    check(isValidUtf8(utf8), "UTF-16 becomes well-formed UTF-8");
    check(System::wideToUtf8(System::utf8ToWide(utf8)) == utf8, "UTF-8 made from UTF-16 survives a round trip");
}

void readCodePage(std::string_view bytes) {
    check(isValidUtf8(Platform::Text::cp932ToUtf8(bytes)), "the code page decodes to well-formed UTF-8");
    check(isValidUtf8(System::fromAnsiString(bytes)), "the older code page decodes to well-formed UTF-8");
    check(isValidUtf8(System::decodeText(bytes)), "a file's text becomes well-formed UTF-8");
    // The input goes in as UTF-8 even when it is malformed. Only well-formedness is asked of the
    // way back, because characters outside the code page cannot return unchanged.
    const std::string encoded = Platform::Text::utf8ToCp932(bytes);
    check(isValidUtf8(Platform::Text::cp932ToUtf8(encoded)), "encoded text decodes again");
    check(System::toAnsiString(bytes) == encoded, "both encoders agree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = FuzzSupport::asText(data, size);
    readUtf8(bytes);
    readUtf16(bytes);
    readCodePage(bytes);
    return 0;
}
