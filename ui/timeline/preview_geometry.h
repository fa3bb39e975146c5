#pragma once
// The arithmetic of the preview panel, kept apart from its controls so that it is tested without a
// display: where the frame lies in the video area (fit or zoom, with or without scroll bars), the
// fit zoom, the zoom list of the system settings, the zoom and volume drags of the player bar, the
// player bar's button states and the audio levels of a preview block.
#include <array>
#include <vector>

namespace Media {
class AudioBuffer;
}
namespace System {
class IniFile;
}

namespace Component {

// Where the frame is drawn in the video control, and what the scroll bars must show.
struct PreviewImageRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool scrollBars = false;
    int contentWidth = 0; // the zoomed frame, rounded, while the bars are shown
    int contentHeight = 0;
    bool operator==(const PreviewImageRect&) const = default;
};

// The frame of imageWidth × imageHeight in an area of areaWidth × areaHeight at the zoom in percent
// (0 or less: fit). A zoomed frame larger than the area is shown from the scroll positions. No
// frame (a side of 0): all zero.
PreviewImageRect previewImageRect(int areaWidth, int areaHeight, int imageWidth, int imageHeight, int zoom, int scrollX,
                                  int scrollY);

// The zoom in percent at which the frame fits the area; 100 without a frame.
int previewFitZoom(int areaWidth, int areaHeight, int imageWidth, int imageHeight);

// The entries of "PreviewZoom" that are items: the non-negative ones, in order. An empty entry is
// skipped; a malformed one raises the ini conversion error.
std::vector<int> previewZoomList(const System::IniFile& systemDocument);

// The zoom button's drag: the zoom at the press (0: fit, then fitZoom) and the vertical offset.
int zoomDragValue(int startZoom, int fitZoom, int dy);
// The volume button's drag or menu: clamped to 0..100.
int volumeDragValue(int startValue, int offset);

// The player bar's frame and section buttons.
struct PlayerButtonStates {
    bool previousFrame = false;
    bool nextFrame = false;
    bool previousSection = false;
    bool nextSection = false;
    bool operator==(const PlayerButtonStates&) const = default;
};
// focusStart > focusEnd: no object has the focus.
PlayerButtonStates playerButtonStates(int cursor, int lastFrame, int focusStart, int focusEnd);

// The levels of one block in dB for the meter: per channel (peak, RMS, peak, RMS), channel 0 in
// the first four. A mono block gives both channels the same.
using LevelValues = std::array<float, 8>;
constexpr float silentLevel = -60.0f;
LevelValues previewLevels(const Media::AudioBuffer& block);
// 20·log10(v) clamped to −60..60; v ≤ 0 is −60.
float levelDecibels(double value);

} // namespace Component
