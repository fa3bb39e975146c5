/*
 * Holds the arithmetic of the preview panel: where the image lies, which zoom a drag or a fit
 * gives, which player buttons are enabled and how loud a block of sound is. The functions keep no
 * state between calls, which lets the panel call previewLevels from a render worker. A zoom of 0
 * stands for "fit to the area": previewImageRect then scales the image itself, and a drag that
 * starts from it begins at the percentage previewFitZoom finds.
 */
#include "ui/timeline/preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/ini_file.h"
#include "media/audio_buffer.h"

namespace Component {

PreviewImageRect previewImageRect(int areaWidth, int areaHeight, int imageWidth, int imageHeight, int zoom, int scrollX,
                                  int scrollY) {
    PreviewImageRect rect;
    if (imageWidth <= 0 || imageHeight <= 0) return rect;
    const float width = static_cast<float>(areaWidth);
    const float height = static_cast<float>(areaHeight);
    if (zoom <= 0) {
        // Compared as unsigned: a zero-sized area still chooses a branch without a sign surprise.
        const auto w = static_cast<std::uint64_t>(imageWidth), h = static_cast<std::uint64_t>(imageHeight);
        const auto aw = static_cast<std::uint64_t>(std::max(areaWidth, 0));
        const auto ah = static_cast<std::uint64_t>(std::max(areaHeight, 0));
        // Compares the two aspect ratios without dividing. An image of 1920x1080 in 800x600 gives
        // 1152000 > 864000, so the width decides: the height becomes 450, with 75 free above and
        // below.
        if (w * ah > h * aw) {
            const float side = static_cast<float>(imageHeight) * width / static_cast<float>(imageWidth);
            const float top = (height - side) * 0.5f;
            rect.left = 0;
            rect.top = top;
            rect.right = width;
            rect.bottom = top + side;
        } else {
            const float side = static_cast<float>(imageWidth) * height / static_cast<float>(imageHeight);
            const float left = (width - side) * 0.5f;
            rect.left = left;
            rect.top = 0;
            rect.right = left + side;
            rect.bottom = height;
        }
        return rect;
    }
    const float sw = static_cast<float>(imageWidth) * static_cast<float>(zoom) * 0.01f;
    const float sh = static_cast<float>(imageHeight) * static_cast<float>(zoom) * 0.01f;
    // Negative when the image is larger than the area. The division drops fractions, so an excess
    // of one pixel gives 0 and brings no scroll bars.
    int x = (areaWidth - static_cast<int>(sw)) / 2;
    int y = (areaHeight - static_cast<int>(sh)) / 2;
    if (x < 0 || y < 0) {
        rect.scrollBars = true;
        rect.contentWidth = static_cast<int>(std::lround(sw));
        rect.contentHeight = static_cast<int>(std::lround(sh));
        // Only the axis that overflows follows its scroll position: 1000x400 at 100 % in 800x600
        // starts at x = -scrollX, but stays centred at y = 100.
        if (x < 0) x = -scrollX;
        if (y < 0) y = -scrollY;
    }
    rect.left = static_cast<float>(x);
    rect.top = static_cast<float>(y);
    rect.right = static_cast<float>(x) + sw;
    rect.bottom = static_cast<float>(y) + sh;
    return rect;
}

int previewFitZoom(int areaWidth, int areaHeight, int imageWidth, int imageHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return 100;
    // Rounded down so the image does not exceed the area: 1920x1080 in 800x600 gives min(41, 55) =
    // 41.
    return std::min(areaWidth * 100 / imageWidth, areaHeight * 100 / imageHeight);
}

std::vector<int> previewZoomList(const System::IniFile& systemDocument) {
    std::vector<int> zooms;
    const auto& value = systemDocument.getSection("Config").findValue("PreviewZoom");
    if (value.isEmpty()) return zooms;
    for (const auto& piece : value.split(",")) {
        // Text that is no number becomes -1 and is dropped like a negative entry; 0 is kept.
        const int zoom = piece.toInt(-1);
        if (zoom >= 0) zooms.push_back(zoom);
    }
    return zooms;
}

int zoomDragValue(int startZoom, int fitZoom, int dy) {
    const int z0 = startZoom == 0 ? fitZoom : startZoom;
    // Two pixels make one step, and dragging up enlarges: dy = -20 gives k = 10, which takes 100
    // to 110.
    const int k = -(dy / 2);
    int z = static_cast<int>(std::lround(z0 * std::pow(1.01, k)));
    // Small zooms would stall: 1 % of 10 rounds away, so each step moves at least one percent.
    if (z == z0 && k > 0) z = z0 + 1;
    if (z == z0 && k < 0) z = z0 - 1;
    return std::clamp(z, 10, 4000);
}

int volumeDragValue(int startValue, int offset) {
    return static_cast<int>(std::clamp(static_cast<long long>(startValue) + offset, 0LL, 100LL));
}

PlayerButtonStates playerButtonStates(int cursor, int lastFrame, int focusStart, int focusEnd) {
    PlayerButtonStates states;
    states.previousFrame = cursor != 0;
    states.nextFrame = cursor != lastFrame;
    // A start after the end means there is no section, and both section buttons keep their
    // default.
    if (focusStart <= focusEnd) {
        states.previousSection = focusStart < cursor;
        states.nextSection = cursor < focusEnd;
    }
    return states;
}

float levelDecibels(double value) {
    // Written as a negation so that NaN is caught along with zero and negative values, before the
    // logarithm.
    if (!(value > 0)) return silentLevel;
    // 1.0 gives 0 dB and 0.5 about -6; 0.0001 would give -80 and is held at -60.
    return static_cast<float>(std::clamp(20.0 * std::log10(value), -60.0, 60.0));
}

LevelValues previewLevels(const Media::AudioBuffer& block) {
    LevelValues levels;
    levels.fill(silentLevel);
    const int count = std::max(block.getSampleCount(), 0);
    for (int channel = 0; channel < 2; ++channel) {
        const float* samples = block.getChannelBuffer(channel);
        float peak = 0;
        double sum = 0;
        // A channel without a buffer skips the loop and stays silent.
        for (int i = 0; samples && i < count; ++i) {
            // The magnitude: a block below zero is as loud as its mirror image.
            peak = std::max(peak, std::fabs(samples[i]));
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        const float peakDb = levelDecibels(peak);
        const float rmsDb = levelDecibels(sum > 0 ? std::sqrt(sum / std::max(count, 1)) : 0.0);
        // Each channel fills four slots, peak and RMS twice over: channel 0 has 0 to 3, channel 1
        // has 4 to 7.
        levels[channel * 4] = peakDb;
        levels[channel * 4 + 1] = rmsDb;
        levels[channel * 4 + 2] = peakDb;
        levels[channel * 4 + 3] = rmsDb;
    }
    return levels;
}

} // namespace Component
