#include "platform/text/code_page.h"

#include "platform/text/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace Platform::Text {
namespace {

// One iconv descriptor per call: descriptors are not thread-safe and the conversions are rare
// (older files only), so there is nothing to gain from sharing one.
class Iconv {
public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Iconv() { iconv_close(handle_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Converts piece by piece: a piece iconv cannot take is replaced and skipped.
std::string convert(const char* to, const char* from, std::string_view input, std::string_view replacement,
                    std::size_t (*skipLength)(std::string_view, std::size_t)) {
    Iconv converter(to, from);
    std::string output;
    output.reserve(input.size() * 3 / 2 + 8);
    char buffer[4096];
    std::size_t position = 0;
    while (position < input.size()) {
        char* in = const_cast<char*>(input.data() + position);
        std::size_t inLeft = input.size() - position;
        char* out = buffer;
        std::size_t outLeft = sizeof(buffer);
        std::size_t result = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        position = input.size() - inLeft;
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ (unmappable or ill-formed) or EINVAL (cut at the end): replace one piece.
        output.append(replacement);
        position += std::max<std::size_t>(1, skipLength(input, position));
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return output;
}

std::size_t utf8Skip(std::string_view text, std::size_t i) {
    char32_t ignored;
    std::size_t length = decodeUtf8(text, i, ignored);
    return length ? length : 1;
}

// A lead byte and a trail byte that iconv refused (an unassigned pair) are replaced together; a
// lead byte without a trail byte is replaced alone, so that the byte after it (often a "," or the
// "=" of an ini line) is decoded on its own.
std::size_t cp932Skip(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    bool lead = (byte(i) >= 0x81 && byte(i) <= 0x9F) || (byte(i) >= 0xE0 && byte(i) <= 0xFC);
    if (!lead || i + 1 >= text.size()) return 1;
    bool trail = (byte(i + 1) >= 0x40 && byte(i + 1) <= 0x7E) || (byte(i + 1) >= 0x80 && byte(i + 1) <= 0xFC);
    return trail ? 2 : 1;
}

} // namespace

std::string utf8ToCp932(std::string_view utf8) {
    if (utf8.empty()) return {};
    return convert("CP932", "UTF-8", utf8, "?", utf8Skip);
}

std::string cp932ToUtf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    return convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD", cp932Skip);
}

} // namespace Platform::Text
