/*
 * Turns a rate/scale pair into frames per second, preferring the number a settings line gives for
 * that exact pair over the plain quotient. The pair is checked first, so the division never meets
 * a zero scale.
 */
#include "model/frame_rate.h"

#include "foundation/exception.h"
#include "foundation/string_util.h"
#include "model/model_settings.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace Edit {

namespace {

template <typename Number>
std::optional<Number> readNumber(std::string text) {
    // from_chars does not skip leading blanks, so "30000 / 1001" needs the trim to be read.
    System::trim(text);
    Number value{};
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

} // namespace

void checkFrameRate(int rate, int scale, const char* place) {
    if (rate <= 0 || scale <= 0)
        throw System::buildFormattedException(place, "invalid frame rate.", "rate=%d scale=%d", rate, scale);
}

double getFrameRateValue(int rate, int scale) {
    checkFrameRate(rate, scale, "Edit::getFrameRateValue");
    for (const auto& [key, value] : getFrameRateLines()) {
        const auto parts = System::split(value, '/');
        const auto lineRate = readNumber<int>(parts[0]);
        // A value without "/" has scale 1, so "30" names the pair 30/1.
        const auto lineScale = parts.size() >= 2 ? readNumber<int>(parts[1]) : std::optional<int>(1);
        const auto framesPerSecond = readNumber<double>(key);
        // A line that cannot be read is passed over, and the search goes on.
        if (!lineRate || !lineScale || !framesPerSecond) continue;
        if (*lineRate == rate && *lineScale == scale) return *framesPerSecond;
    }
    return static_cast<double>(rate) / scale;
}

} // namespace Edit
