/*
 * Reads CSS colour text into float colours and writes such colours back as text. Parsing trims and
 * lowers the text, drops an "!important", and then tries hex digits, "transparent", the rgb
 * functions and the keyword table in that order; text that fits none gives no value. Channels land
 * on whole 255ths on each path, while the alpha of the rgb functions keeps its fraction. Writing
 * picks "#rrggbb" for opaque colours and "rgba(...)" for the rest, both of which the parser reads
 * back.
 */
#include "media/svg_color.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Media {
namespace {

// The colour is packed as 0xRRGGBB with no alpha, so keywords come out opaque. New entries must
// keep the table sorted, or the binary search in parseSvgColor misses names.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// The CSS colour keywords, sorted by name.
// clang-format off
constexpr NamedColor namedColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000}, {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a}, {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e}, {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c}, {"cyan", 0x00ffff},
    {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b}, {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b}, {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc}, {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b}, {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700}, {"goldenrod", 0xdaa520},
    {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"grey", 0x808080}, {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00},
    {"limegreen", 0x32cd32}, {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080},
    {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500},
    {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f}, {"pink", 0xffc0cb}, {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee}, {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3}, {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};
// clang-format on

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

float byteComponent(std::uint32_t value) { return static_cast<float>(value) / 255.0f; }

System::ColorRGBA fromRgb(std::uint32_t rgb, float alpha = 1.0f) {
    // The shift binds tighter than the mask, so each channel is moved down and then cut to 8 bits:
    // 0xffa500 gives 255, 165 and 0, or 1, about 0.647, and 0.
    return {byteComponent(rgb >> 16 & 0xff), byteComponent(rgb >> 8 & 0xff), byteComponent(rgb & 0xff), alpha};
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Capitals are not taken here; parseSvgColor lowers the text before it gets this far.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes the digits behind the "#": 3 or 4 in the short form, 6 or 8 in the long one. Other
// lengths, none at all included, and characters that are no hex digit give no value.
std::optional<System::ColorRGBA> parseHex(std::string_view digits) {
    std::vector<std::uint32_t> values;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        values.push_back(static_cast<std::uint32_t>(digit));
    }
    // The last byte is alpha and stays 255 unless the text has a fourth channel.
    std::array<std::uint32_t, 4> bytes{0, 0, 0, 255};
    if (values.size() == 3 || values.size() == 4) {
        // Times 17 writes the digit twice (d * 16 + d), so f becomes 255 and 0 stays 0: "f80"
        // gives 255, 136, 0.
        for (std::size_t i = 0; i < values.size(); ++i) bytes[i] = values[i] * 17;
    } else if (values.size() == 6 || values.size() == 8) {
        // Two digits make a byte, the high one first: "80" gives 8 * 16 + 0 = 128.
        for (std::size_t i = 0; i < values.size() / 2; ++i) bytes[i] = values[2 * i] * 16 + values[2 * i + 1];
    } else {
        return std::nullopt;
    }
    return System::ColorRGBA{byteComponent(bytes[0]), byteComponent(bytes[1]), byteComponent(bytes[2]),
                             byteComponent(bytes[3])};
}

// "r, g, b[, a]" or "r g b[ / a]": numbers, or percentages of the full range.
std::optional<System::ColorRGBA> parseFunction(std::string_view arguments, bool withAlpha) {
    std::vector<float> values;
    std::size_t at = 0;
    while (at < arguments.size()) {
        // Separators are skipped in whatever mix they come, so "1 2 3 / 0.5" and "1,2,3,0.5" give
        // the same four values.
        if (isBlank(arguments[at]) || arguments[at] == ',' || arguments[at] == '/') {
            ++at;
            continue;
        }
        float value = 0;
        // from_chars ignores the locale and stops at the first character that is not part of the
        // number. In "10px" it reads 10, and the next round fails at the "p", which rejects the
        // whole text.
        const auto [end, error] = std::from_chars(arguments.data() + at, arguments.data() + arguments.size(), value);
        // from_chars also accepts "inf" and "nan", which have no place in a colour.
        if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
        at = static_cast<std::size_t>(end - arguments.data());
        const bool percent = at < arguments.size() && arguments[at] == '%';
        // Stepped over here, as the next round would otherwise fail to read it as a number. The
        // sign must follow its number directly.
        if (percent) ++at;
        // Colour channels count to 255, alpha to 1.
        const float full = values.size() < 3 ? 255.0f : 1.0f;
        // Everything is brought to 0 to 1: 50% gives 0.5 in any position, a plain 51 gives 0.2 as
        // a channel, and 300 or -5 are cut to 1 and 0.
        values.push_back(std::clamp(percent ? value / 100.0f : value / full, 0.0f, 1.0f));
    }
    if (values.size() != 3 && !(values.size() == 4 && withAlpha)) return std::nullopt;
    // Channels are whole bytes, as the drawing keeps them.
    for (std::size_t i = 0; i < 3; ++i) values[i] = std::round(values[i] * 255.0f) / 255.0f;
    return System::ColorRGBA{values[0], values[1], values[2], values.size() == 4 ? values[3] : 1.0f};
}

} // namespace

// Returns a view into the same text, so that text must outlive the result. Text of blanks alone
// comes back empty.
std::string_view trimSvgSpace(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<System::ColorRGBA> parseSvgColor(std::string_view text) {
    std::string value = lowered(trimSvgSpace(text));
    if (const std::size_t important = value.find("!important"); important != std::string::npos) {
        // Whatever follows the mark goes too, and the blanks before it: "red !important" leaves
        // "red". The new string is built in full before it replaces the one the view points into.
        value = std::string(trimSvgSpace(std::string_view(value).substr(0, important)));
    }
    // The tests below look at the first and last character, which an empty string does not have.
    if (value.empty()) return std::nullopt;
    if (value.front() == '#') return parseHex(std::string_view(value).substr(1));
    if (value == "transparent") return System::ColorRGBA{0, 0, 0, 0};
    for (std::string_view function : {"rgba(", "rgb("}) {
        // "rgba(1,2,3)" does not start with "rgb(", so the two names cannot be confused. A text
        // without the closing bracket goes on to the keywords and finds nothing there.
        if (value.starts_with(function) && value.back() == ')') {
            std::string_view arguments(value);
            // Leaves out the name with its bracket and the closing one: "rgb(1,2,3)" has 10
            // characters, so 10 - 4 - 1 = 5 remain, "1,2,3".
            arguments = arguments.substr(function.size(), arguments.size() - function.size() - 1);
            // CSS treats rgb() and rgba() alike: both take an optional alpha.
            return parseFunction(arguments, true);
        }
    }
    const auto found =
        std::lower_bound(std::begin(namedColors), std::end(namedColors), value,
                         [](const NamedColor& entry, const std::string& name) { return entry.name < name; });
    // lower_bound stops at the first name not before the value, which need not be equal: "re"
    // stops at "rebeccapurple". Hence the comparison.
    if (found != std::end(namedColors) && found->name == value) return fromRgb(found->rgb);
    return std::nullopt;
}

std::string formatSvgColor(const System::ColorRGBA& color) {
    // Clamped before rounding, so the result is between 0 and 255, as the digit lookup below
    // needs. A channel that is not finite counts as 0; 0.5 gives 128.
    const auto byte = [](float component) {
        return static_cast<int>(
            std::lround(std::clamp(std::isfinite(component) ? component : 0.0f, 0.0f, 1.0f) * 255.0f));
    };
    // Alpha that is not finite counts as opaque, unlike the channels.
    const float alpha = std::clamp(std::isfinite(color.alpha) ? color.alpha : 1.0f, 0.0f, 1.0f);
    char text[64];
    if (alpha >= 1.0f) {
        constexpr char digits[] = "0123456789abcdef";
        std::string out = "#";
        for (int component : {byte(color.red), byte(color.green), byte(color.blue)}) {
            // The high four bits, then the low four: 128 is written "80".
            out += digits[component >> 4];
            out += digits[component & 15];
        }
        return out;
    }
    // Numbers in the document never follow the locale.
    const auto written = std::to_chars(text, text + sizeof(text), alpha);
    // to_chars writes the shortest digits that read back as the same float, so alpha survives a
    // round trip through parseSvgColor: red 1, green 0.5, blue 0 with alpha 0.5 becomes
    // "rgba(255,128,0,0.5)". It adds no terminating zero, so the text ends at written.ptr.
    return "rgba(" + std::to_string(byte(color.red)) + "," + std::to_string(byte(color.green)) + "," +
           std::to_string(byte(color.blue)) + "," + std::string(text, written.ptr) + ")";
}

} // namespace Media
