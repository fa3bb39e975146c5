#pragma once
// The section gauge in the setting panel's header: the shown object's time as a bar with its
// midpoints, the panel's current point or section, the cursor frame, the cursor time over the
// object's length, a click or drag along the bar that moves the cursor, the time of the point
// under the pointer as a tooltip, and the midpoint menu. Frame↔pixel arithmetic runs in 64 bits,
// as frame counts times widths overflow an int for long objects. Main thread only.
#include "ui/window/window_control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Resource {
class TextFormat;
}
namespace Component {
class SettingComponent;
}

namespace Control {

class SettingHeaderGaugeControl : public Window::WindowControlRenderTarget {
public:
    SettingHeaderGaugeControl(Window::WindowControl& parent, int x, int y, int width, int height);

    // One row of the gauge's menu; an empty text is a separator.
    struct MenuRow {
        std::string text;
        bool enabled = true;
        std::function<void()> run;
    };

    // Sets the shown object (or none) with its start and length, then repaints.
    void setObject(const std::shared_ptr<Edit::Object>& shown);
    void updateMetrics();
    // The bar pixel of a frame relative to the origin; none outside the object.
    std::optional<int> framePixel(std::int64_t frame) const;
    // The frame under x (relative to the gauge), not limited to the object.
    std::int64_t frameAt(int x) const;
    // The frame of point i: 0 the start, 1 … k the midpoints, k + 1 one past the end.
    std::int64_t pointFrame(int index) const;
    int pointCount() const; // k + 2
    // The object point within 8 pixels of x, the earlier one on a tie; −1 for none.
    int hitTestPoint(int x) const;
    void setFrameFromPosition(int x);
    std::string toolTipText(int point) const;
    // "%s%02d:%02d.%02d": "-" for a negative time, whole minutes, seconds and hundredths.
    static std::string formatShortTime(double seconds);
    std::vector<MenuRow> menuRows();
    void showMenu();

    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procLeave() override;
    void procToolTip() override;
    void procPaint() override;
    void procMove() override;
    void procContextMenu(int x, int y) override;

    Component::SettingComponent* window = nullptr;
    std::shared_ptr<Edit::Object> object;
    int startFrame = 0;
    int length = 0;
    int cursorFrame = 0;
    int trackWidth = 0; // W
    int trackHeight = 0; // H
    int hoveredPoint = -1;
    int hoveredSection = -1;
    int markerSize = 8; // c
    int marginX = 12;
    int marginTop = 12;
    Resource::TextFormat* textFormat;

private:
    int sectionCount() const;
    int currentSection() const;
    int viewMode() const;
    double secondsOf(std::int64_t frames) const;
    void drawMidpoint(int x, cairo_pattern_t* brush);
    void drawPointMarker(int index, cairo_pattern_t* brush);
    void drawEdges(cairo_pattern_t* brush);
};

} // namespace Control
