/*
 * Draws an object's time span as a bar and turns pointer positions over it into frames, points and
 * sections. setObject fixes start and length, procMove derives the margins from the height, and
 * updateMetrics derives the bar's size; framePixel and frameAt rely on these values, so the mouse
 * methods and procPaint refresh the metrics first. procHover stores the point and section under
 * the pointer for clicks, tooltip, painting and menu to read. Cursor moves go through
 * window->edit, midpoint changes through Edit::EditCommand.
 */
#include "ui/settings/setting_header_gauge.h"

#include "foundation/format.h"
#include "foundation/string_util.h"
#include "media/resource/text_format.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "ui/settings/setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"
#include "ui/window/edit_control.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace Control {
namespace {

// The brush of a style colour by its name.
cairo_pattern_t* brushNamed(std::string_view key) {
    return Window::styleBrush(Window::BrushSet::indexOf(key).value_or(Window::BrushSet::text));
}

// The integer nearest to x, halves away from zero.
int nearest(double x) { return static_cast<int>(std::lround(x)); }

int toInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

} // namespace

SettingHeaderGaugeControl::SettingHeaderGaugeControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height), textFormat(&controlTextFormat(0)) {
    contextMenuTarget = true;
}

void SettingHeaderGaugeControl::setObject(const std::shared_ptr<Edit::Object>& shown) {
    object = shown;
    startFrame = shown ? shown->start : 0;
    // Start and end both belong to the object, hence the + 1: start 10 and end 19 give 10 frames.
    length = shown ? toInt(static_cast<std::int64_t>(shown->end) - shown->start + 1) : 0;
    if (!shown) {
        hoveredPoint = -1;
        hoveredSection = -1;
    }
    procPaint();
}

int SettingHeaderGaugeControl::sectionCount() const {
    if (window && window->sectionCount > 0) return window->sectionCount;
    return object ? static_cast<int>(object->midpoints.size()) + 1 : 0;
}
int SettingHeaderGaugeControl::currentSection() const { return window ? window->sectionIndex : 0; }
// Without a panel the gauge acts as in mode 2, where the current section counts and hovering
// selects none.
int SettingHeaderGaugeControl::viewMode() const { return window ? window->options.sectionViewMode : 2; }

void SettingHeaderGaugeControl::procMove() {
    const double h = controlRect.height;
    markerSize = nearest(h * 0.125) + 2;
    marginX = nearest(h * 0.25);
    marginTop = nearest(h / 4.5);
}

void SettingHeaderGaugeControl::updateMetrics() {
    trackWidth = std::max(controlRect.width - 2 * marginX, 0);
    const int line = static_cast<int>(std::ceil(textFormat->getHeight()));
    trackHeight = std::max(controlRect.height - marginTop - line, 0);
    if (trackWidth < 1) trackWidth = 0;
    if (trackHeight < 1) trackHeight = 0;
}

// Maps the first frame to pixel 0 and the last to trackWidth - 1, rounding down: with length 101
// and trackWidth 201, offset 50 lands on 50 * 200 / 100 = 100. The end point is one past the last
// frame and gets no pixel. The second test also keeps the divisor from being 0.
std::optional<int> SettingHeaderGaugeControl::framePixel(std::int64_t frame) const {
    const std::int64_t d = frame - startFrame;
    if (d < 0 || d >= length) return std::nullopt;
    if (trackWidth < 2 || length < 2) return 0;
    return static_cast<int>(d * (trackWidth - 1) / (static_cast<std::int64_t>(length) - 1));
}

// The inverse of framePixel, rounded by adding half of trackWidth: with marginX 12, length 101 and
// trackWidth 201, x = 112 gives (100 * 100 + 100) / 200 = 50. Positions beside the bar can yield
// frames outside the object.
std::int64_t SettingHeaderGaugeControl::frameAt(int x) const {
    if (trackWidth < 2 || length < 2) return startFrame;
    const std::int64_t offset =
        (static_cast<std::int64_t>(x - marginX) * (length - 1) + trackWidth / 2) / (trackWidth - 1);
    return startFrame + offset;
}

int SettingHeaderGaugeControl::pointCount() const {
    return object ? static_cast<int>(object->midpoints.size()) + 2 : 0;
}

// Midpoints are stored relative to the start: start 100, length 50 and one midpoint at 20 give
// 100, 120 and 150 for points 0, 1 and 2.
std::int64_t SettingHeaderGaugeControl::pointFrame(int index) const {
    if (!object) return 0;
    if (index <= 0) return startFrame;
    const int k = static_cast<int>(object->midpoints.size());
    if (index > k) return static_cast<std::int64_t>(startFrame) + length;
    return static_cast<std::int64_t>(startFrame) + object->midpoints[static_cast<std::size_t>(index - 1)];
}

// Takes the nearer of the two points that bound the section at x, then accepts it if its frame
// lies between the frames 8 pixels to either side. The metrics must be up to date.
int SettingHeaderGaugeControl::hitTestPoint(int x) const {
    if (!object) return -1;
    const std::int64_t g = frameAt(x);
    const int s = Edit::findSectionIndex(*object, toInt(g));
    const std::int64_t before = pointFrame(s);
    const std::int64_t after = pointFrame(s + 1);
    const int candidate = std::llabs(g - before) <= std::llabs(after - g) ? s : s + 1;
    const std::int64_t frame = pointFrame(candidate);
    return frame >= frameAt(x - 8) && frame <= frameAt(x + 8) ? candidate : -1;
}

// Clamping keeps the cursor on the object when a drag runs past an end of the bar. With fewer than
// two pixels or frames the cursor stays put.
void SettingHeaderGaugeControl::setFrameFromPosition(int x) {
    updateMetrics();
    if (trackWidth < 2 || length < 2 || !window) return;
    const std::int64_t last = static_cast<std::int64_t>(startFrame) + length - 1;
    window->edit.setCurrentFrame(toInt(std::clamp<std::int64_t>(frameAt(x), startFrame, last)));
}

// Repaints when the hovered point or section changes, not on each move. In mode 2 hoveredSection
// becomes -1, as procPaint then highlights the panel's current section; otherwise the index is
// clamped, since x may lie beside the bar.
void SettingHeaderGaugeControl::procHover(int x, int) {
    if (!object) return;
    updateMetrics();
    const int point = hitTestPoint(x);
    if (point != hoveredPoint) {
        hoveredPoint = point;
        procPaint();
        if (point >= 0) trackMouseEvent();
    }
    int section = -1;
    if (viewMode() != 2) {
        section = Edit::findSectionIndex(*object, toInt(frameAt(x)));
        section = std::clamp(section, 0, std::max(sectionCount() - 1, 0));
    }
    if (section != hoveredSection) {
        hoveredSection = section;
        procPaint();
    }
    if (service) service->currentCursor = hoveredPoint >= 0 ? &Window::MouseCursor::hand : &Window::MouseCursor::arrow;
}

void SettingHeaderGaugeControl::procLeave() {
    if (hoveredPoint >= 0) {
        hoveredPoint = -1;
        procPaint();
    }
    // An open menu of the gauge still needs its section.
    if (!Window::PopupMenu::popupActive() && hoveredSection >= 0) {
        hoveredSection = -1;
        procPaint();
    }
}

// A press on a hovered point jumps to that point's exact frame, elsewhere to the frame under x.
// Both start a drag, in which procDrag moves the cursor, not the point.
void SettingHeaderGaugeControl::procLeftDown(int x, int) {
    if (!object) return;
    updateMetrics();
    if (hoveredPoint >= 0) {
        if (service) service->beginDrag(0, 0, &Window::MouseCursor::hand);
        const std::int64_t last = static_cast<std::int64_t>(startFrame) + length - 1;
        // The end point is clamped back to the last frame: start 100 and length 50 give 150, set
        // as 149. The inner max keeps the clamp's bounds in order when length is 0.
        if (window)
            window->edit.setCurrentFrame(toInt(std::clamp<std::int64_t>(pointFrame(hoveredPoint), startFrame,
                                                                        std::max<std::int64_t>(last, startFrame))));
        return;
    }
    if (service) service->beginDrag(0, 0, &Window::MouseCursor::arrow);
    setFrameFromPosition(x);
}

void SettingHeaderGaugeControl::procDrag(int x, int) {
    if (!object) return;
    if (service) service->currentCursor = &Window::MouseCursor::arrow;
    setFrameFromPosition(x);
}

// At rate 30000 and scale 1001, 300 frames are 10.01 seconds; without a scene, 30 frames make a
// second.
double SettingHeaderGaugeControl::secondsOf(std::int64_t frames) const {
    int rate = 30;
    int scale = 1;
    if (window)
        if (const auto scene = window->edit.getCurrentScene()) {
            rate = scene->getRate();
            scale = scene->getScale();
        }
    return static_cast<double>(frames) * scale / rate;
}

// Truncates the hundredths and splits the magnitude, so the sign is written once: -75.5 becomes
// -01:15.50. Minutes do not carry into hours; 3700 seconds read 61:40.00.
std::string SettingHeaderGaugeControl::formatShortTime(double seconds) {
    const double magnitude = std::fabs(seconds);
    const auto whole = static_cast<long long>(magnitude);
    const int hundredths = static_cast<int>(magnitude * 100) % 100;
    return System::format("%s%02d:%02d.%02d", seconds < 0 ? "-" : "", static_cast<int>(whole / 60),
                          static_cast<int>(whole % 60), hundredths);
}

std::string SettingHeaderGaugeControl::toolTipText(int point) const {
    const std::int64_t b = pointFrame(point);
    return System::format("%s ( %s )", System::formatTimePrecise(secondsOf(b)),
                          formatShortTime(secondsOf(b - startFrame)));
}

void SettingHeaderGaugeControl::procToolTip() {
    if (!object || hoveredPoint < 0) return;
    Window::ToolTips::showAtCursor(toolTipText(hoveredPoint));
}

void SettingHeaderGaugeControl::drawEdges(cairo_pattern_t* brush) {
    drawLine(0, 0, 0, trackHeight, brush);
    drawLine(trackWidth - 1, 0, trackWidth - 1, trackHeight, brush);
}

// The line starts below the marker strip and the dot sits inside it, centred at y 3.5 for
// markerSize 8. Cairo is called directly here, so the origin is added by hand, and cairo_new_path
// drops any leftover path the arc would join.
void SettingHeaderGaugeControl::drawMidpoint(int x, cairo_pattern_t* brush) {
    drawLine(x, markerSize, x, trackHeight, brush);
    const double cx = x + 0.5;
    const double cy = markerSize / 2 - 1 + 0.5;
    if (cairo_t* cr = context()) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_arc(cr, originX_ + cx, originY_ + cy, 2.0, 0, 2 * M_PI);
        cairo_set_source(cr, brush);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

void SettingHeaderGaugeControl::drawPointMarker(int index, cairo_pattern_t* brush) {
    int x = 0;
    // The end point has no pixel in framePixel, so it takes the last one of the bar.
    if (index >= sectionCount()) {
        x = trackWidth - 1;
    } else {
        const auto pixel = framePixel(pointFrame(index));
        if (!pixel) return;
        x = *pixel;
    }
    if (x < 0) return;
    const std::array<Media::PointF, 3> triangle{
        Media::PointF{static_cast<float>(x - markerSize + 2), 1.0f},
        Media::PointF{static_cast<float>(x + markerSize - 1), 1.0f},
        Media::PointF{static_cast<float>(x + 0.5), static_cast<float>(markerSize)}};
    fillPath(triangle, brush);
}

// Paints from back to front, as later shapes cover earlier ones: backgrounds, section highlight,
// edges, midpoints, hovered point, current markers, times, and last the cursor line.
void SettingHeaderGaugeControl::procPaint() {
    if (!Component::canPaintControl(*this)) return;
    Media::DrawAreaScope outer;
    beginDrawArea(outer, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    if (!context()) return;
    fillRectangle(0, 0, controlRect.width, controlRect.height, brushNamed("Grouping"));
    updateMetrics();
    if (trackWidth < 1) return;
    // The rest is drawn relative to the bar's origin.
    Media::DrawAreaScope scope;
    beginDrawArea(scope, marginX, marginTop, controlRect.width, controlRect.height, false);
    const int c = markerSize;
    const int w = trackWidth;
    const int h = trackHeight;
    fillRectangle(0, 0, w, c, brushNamed("Background"));
    fillGradientRectangle(0, c, w, h, brushNamed("ObjectVideo"));
    const int textTop = h - 1;
    // Returns the text's left edge, so that the cursor time can end where the length drawn before
    // it begins.
    const auto rightText = [&](const std::string& text, int right, cairo_pattern_t* brush) {
        const int width = static_cast<int>(std::ceil(static_cast<double>(textFormat->getTextSize(text))));
        drawText(text, textFormat->get(), brush, right - width, textTop, 0, 0);
        return right - width;
    };
    if (!object) {
        drawEdges(brushNamed("Border"));
        rightText("--:--.-- / --:--.--", w - 1, brushNamed("TextDisable"));
        return;
    }
    const int sections = sectionCount();
    // A hovered section goes first; in mode 2, with at least two sections, the panel's current one
    // is used. The last section is closed by the bar's right edge, since its end frame has no
    // pixel.
    int highlighted = hoveredSection;
    if (highlighted < 0 && viewMode() == 2 && sections >= 2) highlighted = currentSection();
    if (highlighted >= 0) {
        const auto left = framePixel(pointFrame(highlighted));
        const auto next =
            highlighted + 1 >= sections ? std::optional<int>(w - 1) : framePixel(pointFrame(highlighted + 1));
        if (left && next) fillRectangle(*left, c, *next, h, brushNamed("ObjectVideoSelect"));
    }
    drawEdges(brushNamed("Border"));
    int lastX = -1;
    const int k = static_cast<int>(object->midpoints.size());
    for (int i = 1; i <= k; ++i) {
        const auto x = framePixel(pointFrame(i));
        if (!x || *x == lastX) continue;
        drawMidpoint(*x, brushNamed("Border"));
        lastX = *x;
    }
    if (hoveredPoint == 0) {
        drawLine(0, 0, 0, h, brushNamed("BorderSelect"));
    } else if (hoveredPoint == k + 1) {
        drawLine(w - 1, 0, w - 1, h, brushNamed("BorderSelect"));
    } else if (hoveredPoint > 0) {
        if (const auto x = framePixel(pointFrame(hoveredPoint))) drawMidpoint(*x, brushNamed("BorderSelect"));
    }
    const int current = currentSection();
    drawPointMarker(current, brushNamed(current == hoveredPoint ? "BorderSelect" : "ObjectSection"));
    if (viewMode() == 2)
        drawPointMarker(current + 1, brushNamed(current + 1 == hoveredPoint ? "BorderSelect" : "ObjectSection"));
    const int lengthLeft =
        rightText(System::format(" %s", formatShortTime(secondsOf(length))), w - 1, brushNamed("Text"));
    // Outside the object the time is still written, but dimmed and negative before the start, and
    // the cursor line is left out.
    const bool inside = cursorFrame >= startFrame &&
                        static_cast<std::int64_t>(cursorFrame) < static_cast<std::int64_t>(startFrame) + length;
    rightText(System::format("%s /", formatShortTime(secondsOf(static_cast<std::int64_t>(cursorFrame) - startFrame))),
              lengthLeft, brushNamed(inside ? "Text" : "TextDisable"));
    if (inside)
        if (const auto x = framePixel(cursorFrame)) drawLine(*x, 0, *x, h, brushNamed("FrameCursor"));
}

// The rows keep copies of the object, frame and indices, so a chosen row acts on the state in
// which the menu was built and the object stays alive with it. The edit service is held by
// reference and must outlive the rows.
std::vector<SettingHeaderGaugeControl::MenuRow> SettingHeaderGaugeControl::menuRows() {
    std::vector<MenuRow> rows;
    if (!object || !window) return rows;
    auto& edit = window->edit;
    const auto shown = object;
    const int frame = cursorFrame;
    const int current = currentSection();
    const int k = static_cast<int>(shown->midpoints.size());
    rows.push_back({"カーソル位置に中間点を追加", shown->canSplitSectionAt(frame),
                    [&edit, shown, frame] { Edit::EditCommand(edit, shown).createSection(shown, frame); }});
    rows.push_back({"中間点を削除", current >= 1 && current <= k,
                    [&edit, shown, current] { Edit::EditCommand(edit, shown).deleteSection(shown, current); }});
    rows.push_back({});
    rows.push_back({"中間点を均等配置", sectionCount() >= 2,
                    [&edit, shown] { Edit::EditCommand(edit, shown).changeSectionSpaceEvenly(shown); }});
    const int selected = viewMode() == 2 ? current : hoveredSection;
    rows.push_back({"選択区間の長さを変更", selected != -1,
                    [&edit, shown, selected] { Edit::EditCommand(edit, shown).changeSectionLength(shown, selected); }});
    return rows;
}

void SettingHeaderGaugeControl::showMenu() {
    Window::PopupMenu menu;
    if (!object) {
        if (window) window->showOptionsMenu(menu);
        menu.show();
        return;
    }
    for (auto& row : menuRows()) {
        if (row.text.empty()) {
            menu.insertSeparator();
            continue;
        }
        Window::enableMenuItem(menu.insertItem(row.text, row.run), row.enabled);
    }
    // procLeave keeps hoveredSection while a popup is open, so the highlight is taken back here.
    menu.show([this] {
        hoveredSection = -1;
        procPaint();
    });
}

void SettingHeaderGaugeControl::procContextMenu(int, int) { showMenu(); }

} // namespace Control
