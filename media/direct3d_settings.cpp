/*
 * Reads setting text as a decimal int: empty text gives the default, anything malformed throws
 * with the place the caller names.
 */
#include "media/direct3d_settings.h"

#include "foundation/exception.h"

#include <charconv>

namespace Media {

std::string DefaultDirect3DSettings::describePlace(std::string_view key) {
    return System::format("file=system.conf section=Config key=%s", std::string(key));
}

int parseIniInt(std::string_view text, int defaultValue, std::string_view place) {
    if (text.empty()) {
        return defaultValue;
    }
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a minus sign but no plus, so "+8" is parsed from the 8.
    if (*first == '+') {
        ++first;
    }
    auto [end, error] = std::from_chars(first, last, value);
    // "8x" yields 8 but stops short of last, so it throws; a value too large for int sets error.
    if (error != std::errc() || end != last || first == last) {
        throw System::buildMessageException("System::IniFile::VALUE::toInt", "ini file parameter invalid format(int).",
                                            place);
    }
    return value;
}

} // namespace Media
