/*
 * Reads typed cursor steps as frame counts and turns a frame rate back into a rate/scale pair.
 * Both go through a number reader that accepts a text only when it is used up to its end.
 */
#include "model/frame_step.h"

#include "model/model_settings.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <regex>
#include <string>

namespace Edit {
namespace {

// A failed read may still have changed value ("12x" stores 12 and answers false), so callers must
// test the result first.
template <typename T>
bool readWhole(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && next == end;
}

} // namespace

std::optional<int> parseFrameStep(std::string_view text, int rate, int scale) {
    // The pattern keeps out forms from_chars would take, such as "-5", "1e3" or "inf".
    static const std::regex pattern("^([0-9]+)([.]?[0-9]+|f)?$", std::regex::ECMAScript);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(text.begin(), text.end(), match, pattern)) return std::nullopt;
    if (match[2].matched && match[2].length() == 1 && *match[2].first == 'f') {
        int frames = 0;
        if (!readWhole(std::string_view(&*match[1].first, match[1].length()), frames)) return std::nullopt;
        return frames;
    }
    double seconds = 0;
    if (!readWhole(text, seconds) || scale == 0) return std::nullopt;
    // At 30000/1001, "1.5" gives 44.955 and so 45 frames.
    const double frames = std::round(static_cast<double>(rate) * seconds / scale);
    if (!(frames >= INT_MIN && frames <= INT_MAX)) return 0;
    return static_cast<int>(frames);
}

void setFrameRateValue(int& rate, int& scale, double framesPerSecond) {
    for (const auto& [key, value] : getFrameRateLines()) {
        double keyValue = 0;
        if (!readWhole(key, keyValue) || keyValue != framesPerSecond) continue;
        const std::string_view text(value);
        const auto slash = text.find('/');
        int presetRate = 0;
        int presetScale = 1;
        // Read into locals, so a half-readable line leaves rate and scale alone.
        if (!readWhole(text.substr(0, slash), presetRate)) continue;
        if (slash != std::string_view::npos && !readWhole(text.substr(slash + 1), presetScale)) continue;
        rate = presetRate;
        scale = presetScale;
        return;
    }
    long long numerator = std::llround(framesPerSecond * 1000000.0);
    long long denominator = 1000000;
    // Stopping at denominator 1 keeps whole rates intact: 30 starts as 30000000/1000000 and ends
    // as 30/1, not 3.
    while (denominator > 1 && numerator % 10 == 0) {
        numerator /= 10;
        denominator /= 10;
    }
    rate = static_cast<int>(numerator);
    scale = static_cast<int>(denominator);
}

} // namespace Edit
