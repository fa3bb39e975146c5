#pragma once
// The protocol's values as hexadecimal text of their little-endian bytes, for the clients' wire
// tests against the stand-in host (tests/hosts/wire_host.cpp), which plays scripted bytes and
// records what the client sent.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace TestSupport {

inline std::string hexInt(std::int32_t value) {
    char text[9];
    const auto v = std::uint32_t(value);
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24);
    return text;
}
inline std::string hexString(std::u16string_view units) {
    std::string text = hexInt(std::int32_t(units.size()));
    for (char16_t unit : units) text += hexInt(unit).substr(0, 4);
    return text;
}
inline std::string hexOf(std::string_view bytes) {
    std::string text;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}
// The bytes that hexadecimal text stands for.
inline std::string bytesOf(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}
// A host's reply to the load command: the capability, name "Wire", filter "W" / "*.w", information "I".
inline std::string hexLoadReply(std::int32_t capability) {
    return hexInt(capability) + hexString(u"Wire") + hexString(std::u16string(u"W\0*.w\0", 6)) + hexString(u"I");
}

} // namespace TestSupport
