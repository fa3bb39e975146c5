#pragma once
// Conversions between UTF-8 and the local code page of older files (CP932), through iconv.
#include <string>

namespace Platform::Text {

// UTF-8 -> CP932; every character the code page lacks becomes "?". Ill-formed UTF-8 counts as
// unmappable.
std::string utf8ToCp932(std::string_view utf8);

// CP932 -> UTF-8; every byte sequence that is not valid CP932 becomes U+FFFD. A lead byte that no
// trail byte follows is replaced alone; the next byte is decoded on its own.
std::string cp932ToUtf8(std::string_view bytes);

} // namespace Platform::Text
