/*
 * Edits the time curve of one numeric effect item as a cubic Bézier drawn in a unit square. The
 * item's flat list of doubles is turned into anchors with mirrored handles, which the mouse code
 * changes and the paint code samples. Edits are encoded back into doubles and written to the item,
 * and to the items linked with it, inside an edit section with an undo step. The window around the
 * editor picks the target from focus and scene events, menus or a direct request, and it must
 * refresh the caption after a target change because the editor does not. Attaching a target comes
 * before moving the frame marker, which is computed from the target object's range.
 */
#include "ui/settings/effect_time_setting.h"

#include "effect/curve.h"
#include "effect/effect_base.h"
#include "effect/effect_environment.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "effect/movement_params_manager.h"
#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/translate_service.h"
#include "media/image_service.h"
#include "media/resource/resource_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_dialog.h"
#include "ui/dialogs/pick_menus.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/bitmap_set.h"
#include "ui/window/brush_set.h"
#include "ui/window/icon_shape.h"
#include "ui/window/tool_tips.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

namespace Component {
namespace {

// Pixels between the control's edge and the plot. Painting and hit tests add it to plot positions,
// while seeking and the context menu subtract it from mouse positions, so both directions must use
// the same value.
constexpr int plotMargin = 10;
// Smallest distance, in curve units, that a dragged anchor keeps from its neighbours and a new
// anchor from the ends at 0 and 1.
constexpr double anchorGap = 1e-7;

constexpr std::size_t clockBitmap = 20;

// The panel's icon; the pictures load through the image service, without which there is none.
cairo_surface_t* clockPicture() {
    return Window::WindowService::exists() && Media::ImageService::exists()
               ? Window::WindowService::get().bitmaps()[clockBitmap]
               : nullptr;
}
constexpr int tipTimeout = 3000; // ms

cairo_pattern_t* brushNamed(std::string_view key) { return Window::styleBrush(styleBrushIndex(key)); }

// "Border" at half its opacity.
cairo_pattern_t* halfBorderBrush() {
    // The key alone is not enough, because the kind has to match as well. If the table has no such
    // entry, the full border brush is used instead.
    const auto& table = Window::BrushSet::table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::string_view(table[i].key) == "Border" && table[i].kind == Window::BrushSet::Kind::Half)
            return Window::styleBrush(i);
    return Window::styleBrush(Window::BrushSet::border);
}

// The shared dashed stroke; the same style when the shared resources are not up (tests).
const Media::StrokeStyle* dashedStroke() {
    if (Resource::ResourceService::exists()) return Resource::ResourceService::get().strokeStyles[1];
    static const Media::StrokeStyle fallback{
        Media::CapStyle::Flat, Media::LineJoin::Miter, 10, Media::DashStyle::Dash, {}};
    return &fallback;
}

// An item without a movement has no use for a time curve, so it counts as not controlled.
bool isTimeControlled(const Effect::EffectItemNumber& item) {
    return item.movement() && item.movement()->usesTimeCurve;
}

// Compares addresses and does not read through the item pointer, so it can also test whether a
// remembered pointer still belongs to the effect.
bool holdsItem(const Effect::EffectBase& effect, const Effect::EffectItem* item) {
    return std::find(effect.items.begin(), effect.items.end(), item) != effect.items.end();
}

} // namespace

// ---- target

void EffectTimeSettingControl::TargetItem::setValues(const std::vector<double>& values) const {
    // A group of two or more linked items shares one curve, so the values go to its members
    // together. Without such a group only the item itself is written, and an empty target is
    // ignored.
    if (!item) return;
    if (const auto* group = item->linkedItems(); group && group->size() >= 2) {
        for (auto* member : *group) member->setTimeCurve(values);
        return;
    }
    item->setTimeCurve(values);
}

// Builds "effect [items]", where linked items are listed starting from the targeted one. In a
// group X, Y, Z with Y as the target, start is 1 and the text in brackets reads "Y,Z,X". For an
// output effect the name is taken from the first effect of the object.
std::string EffectTimeSettingControl::TargetItem::getLabel() const {
    if (!item || !effect) return {};
    std::string name = effect->getDisplayName();
    if (effect->role == Effect::EffectRole::Output && object && !object->effects.empty())
        name = object->effects.front()->getDisplayName();
    std::string items;
    if (const auto* linked = item->linkedItems(); linked && linked->size() >= 2) {
        const auto& group = *linked;
        const auto own = std::find(group.begin(), group.end(), item);
        // If the item is not found in its own group, the list starts with the group's first
        // member.
        const auto start = static_cast<std::size_t>(own == group.end() ? 0 : own - group.begin());
        for (std::size_t k = 0; k < group.size(); ++k) {
            if (k) items += ",";
            items += Effect::translateName(group[(start + k) % group.size()]->name);
        }
    } else {
        items = Effect::translateName(item->name);
    }
    return name + " [" + items + "]";
}

// ---- the curve editor

EffectTimeSettingControl::EffectTimeSettingControl(EffectTimeSettingComponent& window, Window::LayoutFrame& frame,
                                                   int x, int y, int width, int height)
    : WindowControlRenderTarget(frame, x, y, width, height), owner(window), edit(window.edit) {
    contextMenuTarget = true;
}

bool EffectTimeSettingControl::attachTarget(const std::shared_ptr<Edit::Object>& object,
                                            const std::shared_ptr<Effect::EffectBase>& effect,
                                            Effect::EffectItemNumber* item) {
    // Attaching the same target again changes nothing and does not reload the anchors;
    // refreshTarget does that explicitly. The result tells the caller whether the target changed.
    if (target.object == object && target.effect == effect && target.item == item) return false;
    target = {object, effect, item};
    loadControlAnchors(item ? item->timeCurve().toVector() : std::vector<double>{});
    procPaint();
    return true;
}

bool EffectTimeSettingControl::clearTarget() {
    if (!target.item) return false;
    target = {};
    // The hover state refers to an anchor by index, so it has to go together with the anchors.
    hoveredPart = HitPart::None;
    hoveredIndex = -1;
    anchors.clear();
    procPaint();
    return true;
}

// Accepts the forms that getParameters produces. Four values are the handles of a curve with fixed
// ends: {0.4, 0, 0.3, 0} gives anchors (0,0) with handle (0.4,0) and (1,1) with handle (0.3,0).
// Longer lists hold x, y, dx, dy per anchor. An empty list, or a length that is not a multiple of
// four, becomes the straight line.
void EffectTimeSettingControl::loadControlAnchors(const std::vector<double>& values) {
    anchors.clear();
    if (values.size() < 4 || values.size() % 4 != 0) {
        anchors = {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}};
        return;
    }
    if (values.size() == 4) {
        anchors = {{0, 0, values[0], values[1]}, {1, 1, values[2], values[3]}};
        return;
    }
    for (std::size_t i = 0; i + 3 < values.size(); i += 4)
        anchors.push_back({std::clamp(values[i], 0.0, 1.0), values[i + 1], values[i + 2], values[i + 3]});
    // Stored curves may come unsorted or outside the square; drawing, hit tests and drag limits
    // need anchors in order inside it. The item keeps what it stored until the curve is edited.
    std::stable_sort(anchors.begin(), anchors.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
}

// Encodes the anchors in the shortest form that loadControlAnchors can read: nothing for a
// straight line, four values for fixed ends, otherwise four per anchor. Moving the first anchor up
// to y = 0.2 therefore switches a two-anchor curve from four values to eight.
std::vector<double> EffectTimeSettingControl::getParameters() const {
    if (anchors.size() < 2) return {};
    const auto& first = anchors.front();
    const auto& last = anchors.back();
    if (anchors.size() == 2 && first.x == 0 && first.y == 0 && last.x == 1 && last.y == 1) {
        // With dx equal to dy at both ends, x and y follow the same polynomial, so the curve is y
        // = x whatever the handle lengths are. Handles of 0.25 and 0.4 thus both encode as an
        // empty list.
        if (first.dx == first.dy && last.dx == last.dy) return {};
        return {first.dx, first.dy, last.dx, last.dy};
    }
    std::vector<double> values;
    for (const auto& anchor : anchors) values.insert(values.end(), {anchor.x, anchor.y, anchor.dx, anchor.dy});
    return values;
}

// Writes the current anchors to the target. Pass true for a single edit that needs its own undo
// step; a drag passes false, because beginDrag has already opened a step that covers the whole
// gesture.
void EffectTimeSettingControl::writeValues(bool undoStep) {
    if (!target.item) return;
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    section.notifyObject = true;
    section.object = target.object;
    // The effect is registered with the undo step before its curve is changed, so this block has
    // to stay ahead of setValues.
    if (undoStep && edit.undoService) {
        edit.undoService->beginStep(section);
        edit.undoService->addEffectUpdate(target.effect);
    }
    target.setValues(getParameters());
    procPaint();
    edit.endUpdateSection(section);
}

// Replaces the whole curve, for presets and pasting, as one undo step. The item receives the
// values exactly as given, not re-encoded from the anchors as writeValues would do. An empty list
// is valid and means the straight line.
void EffectTimeSettingControl::setParameters(const std::vector<double>& values) {
    if (!target.item) return;
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    section.notifyObject = true;
    section.object = target.object;
    if (edit.undoService) {
        edit.undoService->beginStep(section);
        edit.undoService->addEffectUpdate(target.effect);
    }
    loadControlAnchors(values);
    target.setValues(values);
    procPaint();
    edit.endUpdateSection(section);
}

// Keeps the marker as a fraction of the object's length, with -1 for hidden. For an object on
// frames 100 to 200, frame 150 gives 0.5. Once the frame has left the object, the marker is hidden
// with one repaint and further frames outside cost nothing.
void EffectTimeSettingControl::updateFramePosition(int frame) {
    if (!target.object) return;
    const int start = target.object->start;
    const int end = target.object->end;
    if (frame >= start && frame <= end) {
        // The lower bound of 1 avoids a division by zero for an object whose start and end are the
        // same frame.
        marker = static_cast<float>(frame - start) / static_cast<float>(std::max(1, end - start));
        procPaint();
    } else if (marker >= 0) {
        marker = -1;
        procPaint();
    }
}

// Turns a horizontal position in the control into a frame and makes it current. With a plot 200
// pixels wide and an object on frames 100 to 200, px 60 gives (60 - 10) * 100 / 200 = 25, so frame
// 125.
void EffectTimeSettingControl::seekFrame(int px) {
    if (!target.item || !target.object) return;
    const int start = target.object->start;
    const int end = target.object->end;
    const float f = static_cast<float>(px - plotMargin) * static_cast<float>(end - start) /
                    static_cast<float>(std::max(1, plotWidth));
    long long frame = static_cast<long long>(start) + std::lround(f);
    // Dragging beyond the plot stays on the object's first or last frame.
    frame = std::clamp<long long>(frame, start, end);
    edit.setCurrentFrame(static_cast<int>(frame));
}

// Finds the anchor part nearest to the mouse, within less than 12 pixels, and repaints only if the
// hovered part has changed. The result decides what a following press grabs and which anchor the
// context menu can delete.
void EffectTimeSettingControl::hitTest(int px, int py) {
    HitPart part = HitPart::None;
    int index = -1;
    const int n = static_cast<int>(anchors.size());
    if (target.item && n >= 2) {
        int best = 12;
        const auto distance = [&](float x, float y) {
            return static_cast<int>(std::hypot(static_cast<float>(px) - x, static_cast<float>(py) - y));
        };
        for (int i = 0; i < n; ++i) {
            const auto& a = anchors[static_cast<std::size_t>(i)];
            const float x = static_cast<float>(plotWidth * a.x + plotMargin);
            const float y = static_cast<float>((1 - a.y) * plotHeight + plotMargin);
            const float hx = static_cast<float>(plotWidth * a.dx);
            // Negative because curve values grow upwards while pixel rows grow downwards. The
            // outgoing handle lies at plus this offset and the incoming one at minus it.
            const float hy = static_cast<float>(-plotHeight * a.dy);
            // The last anchor has no outgoing handle and the first no incoming one, since no
            // segment lies on that side. Handles are tested before their point and the comparison
            // is strict, so a handle of zero length wins over the point it lies on and can still
            // be pulled out.
            if (i < n - 1)
                if (const int d = distance(x + hx, y + hy); d < best) {
                    part = HitPart::OutHandle, index = i, best = d;
                }
            if (i > 0)
                if (const int d = distance(x - hx, y - hy); d < best) {
                    part = HitPart::InHandle, index = i, best = d;
                }
            if (const int d = distance(x, y); d < best) {
                part = i > 0 && i < n - 1 ? HitPart::MidPoint : HitPart::EndPoint, index = i, best = d;
            }
        }
    }
    if (part != hoveredPart || index != hoveredIndex) {
        hoveredPart = part;
        hoveredIndex = index;
        procPaint();
    }
}

// Starts dragging the hovered part, so the hover index has to refer to an existing anchor. The
// anchor is copied because each move is computed from this copy plus the total offset, which keeps
// limits and rounding from adding up over the drag.
void EffectTimeSettingControl::beginDrag(int px, int py) {
    dragPart = hoveredPart;
    dragIndex = hoveredIndex;
    dragStart = anchors[static_cast<std::size_t>(dragIndex)];
    // Later moves arrive as offsets from the press.
    if (service) service->beginDrag(px, py, &Window::MouseCursor::sizeAll);
    // One undo step covers the whole gesture. It stays open while dragControlAnchor writes values
    // without a step of their own, and endDrag commits it.
    if (edit.undoService) {
        edit.undoService->beginStep();
        edit.undoService->addEffectUpdate(target.effect);
    }
}

// Applies an offset in pixels, measured from the press, to the copy taken in beginDrag. The result
// is limited to the allowed range before it is stored and written to the item. On a plot 100
// pixels high, oy = -25 raises a point by 0.25.
void EffectTimeSettingControl::dragControlAnchor(double ox, double oy, bool shift) {
    const int n = static_cast<int>(anchors.size());
    if (dragPart == HitPart::None || n < 2 || dragIndex < 0 || dragIndex >= n) return;
    const double w = std::max(plotWidth, 1);
    const double h = std::max(plotHeight, 1);
    const int i = dragIndex;
    ControlAnchor a = dragStart;
    switch (dragPart) {
    case HitPart::EndPoint: a.y = dragStart.y - oy / h; break;
    case HitPart::MidPoint:
        // The conditional picks the smaller offset by reference and sets it to zero, so the point
        // moves along one axis. With ox = 30 and oy = 10 the move becomes horizontal; equal
        // offsets also give a horizontal move.
        if (shift) (std::fabs(ox) >= std::fabs(oy) ? oy : ox) = 0;
        a.x = dragStart.x + ox / w;
        a.y = dragStart.y - oy / h;
        break;
    case HitPart::InHandle:
    case HitPart::OutHandle: {
        // The incoming handle is drawn at minus (dx, dy), so its offsets count the other way. On a
        // plot 200 pixels wide, pulling it 20 pixels to the left adds 0.1 to dx.
        const double sign = dragPart == HitPart::InHandle ? -1 : 1;
        a.dx = dragStart.dx + sign * ox / w;
        a.dy = dragStart.dy - sign * oy / h;
        if (shift) {
            // The comparison is made in pixels, since the plot need not be square. The handle
            // snaps to the axis along which it appears longer, and a tie makes it horizontal.
            if (std::fabs(static_cast<float>(h * a.dy)) > std::fabs(static_cast<float>(w * a.dx)))
                a.dx = 0;
            else
                a.dy = 0;
        }
        break;
    }
    case HitPart::None: return;
    }
    // The end anchors are pinned to x = 0 and x = 1. An inner anchor stays between its neighbours,
    // which keeps the list sorted and dragIndex pointing at the same anchor throughout the drag.
    if (i == 0) {
        a.x = 0;
    } else if (i == n - 1) {
        a.x = 1;
    } else {
        double low = anchors[static_cast<std::size_t>(i - 1)].x + anchorGap;
        double high = anchors[static_cast<std::size_t>(i + 1)].x - anchorGap;
        // If the neighbours are closer than two gaps, the limits cross, and std::clamp requires
        // low not to exceed high. Both limits then become their midpoint.
        if (low > high) low = high = (low + high) / 2;
        a.x = std::clamp(a.x, low, high);
    }
    a.y = std::clamp(a.y, 0.0, 1.0);
    a.dx = std::max(a.dx, 0.0);
    if (i == 0) {
        a.dx = std::min(a.dx, 1.0);
        // Limits where the handle ends, not its length. With y = 0.8 and dy = 0.5 the end would be
        // at 1.3, so it is cut to 1 and dy becomes 0.2.
        a.dy = std::clamp(a.y + a.dy, 0.0, 1.0) - a.y;
    } else if (i == n - 1) {
        a.dx = std::min(a.dx, 1.0);
        a.dy = a.y - std::clamp(a.y - a.dy, 0.0, 1.0);
    } else {
        // One pair of offsets serves both handles of an inner anchor. The length that fits the
        // square is computed for either side and the longer one is kept. With x = 0.2 and dx =
        // 0.9, the right side allows 0.8 and the left 0.2, so dx becomes 0.8.
        const double after = std::clamp(a.x + a.dx, 0.0, 1.0) - a.x;
        const double before = a.x - std::clamp(a.x - a.dx, 0.0, 1.0);
        a.dx = std::fabs(before) < std::fabs(after) ? after : before;
        const double up = std::clamp(a.y + a.dy, 0.0, 1.0) - a.y;
        const double down = a.y - std::clamp(a.y - a.dy, 0.0, 1.0);
        a.dy = std::fabs(down) < std::fabs(up) ? up : down;
    }
    anchors[static_cast<std::size_t>(i)] = a;
    writeValues(false);
}

void EffectTimeSettingControl::endDrag() {
    // A drag that seeks through frames leaves dragPart at None and has no undo step to commit.
    if (dragPart == HitPart::None) return;
    dragPart = HitPart::None;
    if (edit.undoService) edit.undoService->commit();
    // Hovering is suspended during the drag, so the part under the mouse is looked up again from
    // the last known position, made relative to the control.
    if (service) hitTest(service->lastMoveX() - controlRect.x, service->lastMoveY() - controlRect.y);
}

// Takes curve coordinates, not pixels, and limits them to the square. The new anchor lies strictly
// between the ends, so the first and last anchors keep their places after sorting.
void EffectTimeSettingControl::addControlAnchor(double px, double py) {
    if (!target.item) return;
    const double clamped = std::clamp(px, anchorGap, 1 - anchorGap);
    double x = clamped;
    const double y = std::clamp(py, 0.0, 1.0);
    double step = anchorGap;
    const auto taken = [&](double at) {
        return std::any_of(anchors.begin(), anchors.end(), [at](const auto& a) { return a.x == at; });
    };
    // Looks for an x that no other anchor has, first towards 1 in steps of anchorGap, then from
    // the starting point towards 0. If both directions are used up, the search ends with the
    // starting position.
    while (taken(x)) {
        x += step;
        if (x <= 0 || x >= 1) {
            x = clamped;
            if (step < 0) break;
            step = -anchorGap;
        }
    }
    // The handle is flat and gets shorter as the curve gains anchors. Two existing anchors give 1
    // / (2 + 3) = 0.2.
    const double handle = 1.0 / (static_cast<double>(anchors.size()) + 3);
    anchors.push_back({x, y, handle, 0});
    std::stable_sort(anchors.begin(), anchors.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    writeValues(true);
}

void EffectTimeSettingControl::deleteControlAnchor(int index) {
    const int n = static_cast<int>(anchors.size());
    // The end anchors cannot be removed, because a curve needs both. The same test turns away the
    // -1 that menuRows passes when no inner point is hovered.
    if (!target.item || index <= 0 || index >= n - 1) return;
    anchors.erase(anchors.begin() + index);
    hoveredPart = HitPart::None;
    hoveredIndex = -1;
    writeValues(true);
}

// Builds the menu as plain rows, where a row without text stands for a separator. The mouse
// position is converted to curve units and captured now, so a new anchor goes where the menu was
// opened. On a plot 200 pixels wide, px 110 gives x = 0.5. Positions in the margin fall outside 0
// to 1 and are limited by addControlAnchor.
std::vector<EffectTimeSettingControl::MenuRow> EffectTimeSettingControl::menuRows(int px, int py) {
    const bool has = target.item != nullptr;
    const double x = static_cast<double>(px - plotMargin) / std::max(plotWidth, 1);
    const double y = 1 - static_cast<double>(py - plotMargin) / std::max(plotHeight, 1);
    const int hovered = hoveredPart == HitPart::MidPoint ? hoveredIndex : -1;
    std::vector<MenuRow> rows;
    rows.push_back({"制御点を追加", has, [this, x, y] { addControlAnchor(x, y); }});
    rows.push_back({"制御点を削除", has && hovered >= 0, [this, hovered] { deleteControlAnchor(hovered); }});
    rows.push_back({});
    // The buffer holds the encoded form, so copying a straight line stores an empty list, and
    // pasting that restores the line.
    rows.push_back({"コピー", has, [this] { copyBuffer = getParameters(); }});
    rows.push_back({"貼り付け", has, [this] { setParameters(copyBuffer); }});
    return rows;
}

void EffectTimeSettingControl::procContextMenu(int x, int y) {
    Window::PopupMenu menu;
    for (auto& row : menuRows(x, y)) {
        if (row.text.empty()) {
            menu.insertSeparator();
            continue;
        }
        Window::enableMenuItem(menu.insertItem(row.text, row.run), row.enabled);
    }
    menu.insertSeparator();
    owner.procWindowMenu(menu);
    menu.show();
}

void EffectTimeSettingControl::procHover(int x, int y) {
    // While a part is being dragged the hover state stays as it is, so the highlight remains on
    // that part even if the mouse passes near another.
    if (dragPart == HitPart::None) hitTest(x, y);
}

// A press grabs the part found by the last hover test; elsewhere it moves the current frame and
// starts seeking.
void EffectTimeSettingControl::procLeftDown(int px, int py) {
    if (hoveredPart != HitPart::None && dragPart == HitPart::None && hoveredIndex >= 0) {
        beginDrag(px, py);
        return;
    }
    if (!target.item) return;
    // With an origin of 0,0 the later moves arrive as positions in the control instead of offsets,
    // which is what seekFrame expects.
    if (service) service->beginDrag(0, 0, &Window::MouseCursor::arrow);
    seekFrame(px);
}

// The arguments are offsets from the press while an anchor part is dragged, and positions in the
// control while seeking.
void EffectTimeSettingControl::procDrag(int x, int y) {
    if (dragPart != HitPart::None) {
        const bool shift = service && service->platform().isKeyDown(Control::Key::shift);
        dragControlAnchor(x, y, shift);
        return;
    }
    if (target.item) seekFrame(x);
}

// The plot size is cached here and used by painting, hit tests and drags. It is kept from going
// negative when the control is smaller than its margins; a control 220 pixels wide leaves a plot
// of 200.
void EffectTimeSettingControl::procMove() {
    plotWidth = std::max(controlRect.width - 2 * plotMargin, 0);
    plotHeight = std::max(controlRect.height - 2 * plotMargin, 0);
}

// Draws one anchor with its incoming handle if before is set and its outgoing one if after is set.
// A highlight other than None fills the hovered part on top. The origin is added by hand because
// these shapes go straight to cairo.
void EffectTimeSettingControl::drawControlAnchor(const ControlAnchor& anchor, bool before, bool after,
                                                 HitPart highlight) {
    cairo_t* cr = context();
    if (!cr) return;
    const double px = originX_ + plotWidth * anchor.x + plotMargin;
    const double py = originY_ + (1 - anchor.y) * plotHeight + plotMargin;
    const double hx = plotWidth * anchor.dx;
    const double hy = -plotHeight * anchor.dy;
    const double length = std::hypot(hx, hy);
    // The handle's line ends 4 pixels before the centre of its ring, so it does not run through
    // the open circle. A length of 20 gives a factor of 0.8; below 4 pixels the line shrinks to
    // nothing.
    const double shorten = length >= 4 ? 1 - 4 / length : 0;
    const auto circle = [&](double x, double y, double radius, cairo_pattern_t* brush, bool fill) {
        cairo_new_path(cr);
        cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
        cairo_set_source(cr, brush);
        if (fill) {
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
    };
    const auto line = [&](double x1, double y1, double x2, double y2, cairo_pattern_t* brush) {
        cairo_new_path(cr);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_set_source(cr, brush);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    };
    cairo_save(cr);
    circle(px, py, 4, brushNamed("Anchor"), true);
    cairo_pattern_t* handleBrush = brushNamed(highlight != HitPart::None ? "AnchorSelect" : "Anchor");
    if (before) {
        line(px - hx * shorten, py - hy * shorten, px, py, handleBrush);
        circle(px - hx, py - hy, 3.5, brushNamed("AnchorOut"), false);
    }
    if (after) {
        line(px + hx * shorten, py + hy * shorten, px, py, handleBrush);
        circle(px + hx, py + hy, 3.5, brushNamed("AnchorIn"), false);
    }
    if (highlight == HitPart::OutHandle) circle(px + hx, py + hy, 4.5, brushNamed("AnchorIn"), true);
    if (highlight == HitPart::InHandle) circle(px - hx, py - hy, 4.5, brushNamed("AnchorOut"), true);
    if (highlight == HitPart::EndPoint || highlight == HitPart::MidPoint)
        circle(px, py, 5, brushNamed("AnchorSelect"), true);
    cairo_restore(cr);
}

// Paints from back to front: background, grid, midpoints, frame marker, curve, anchors, and the
// hovered anchor last. Edits and hover changes call it directly.
void EffectTimeSettingControl::procPaint() {
    if (!canPaintControl(*this)) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    fillRectangle(0, 0, controlRect.width, controlRect.height, brushNamed("Background"));
    const int w = plotWidth;
    const int h = plotHeight;
    if (w <= 0 || h <= 0) return;
    fillRectangle(plotMargin, plotMargin, w + 11, h + 11, brushNamed("Grouping"));
    drawRectangle(plotMargin, plotMargin, w + 11, h + 11, brushNamed("Border"));
    // The centre cross and the midpoints stay faint so that the curve reads over them.
    cairo_pattern_t* faint = halfBorderBrush();
    const Media::StrokeStyle* dashed = dashedStroke();
    // The 20 is twice plotMargin, so this is the middle of the plot: h = 200 gives 110, which is
    // 10 + 100.
    drawLine(plotMargin, (h + 20) / 2, w + plotMargin, (h + 20) / 2, faint, 1, dashed);
    drawLine((w + 20) / 2, plotMargin, (w + 20) / 2, h + plotMargin, faint, 1, dashed);
    const int n = static_cast<int>(anchors.size());
    // clearTarget empties the anchors, so without a target the painting ends with the bare grid.
    if (n < 2) return;
    if (target.object && owner.displaySectionPosition != 0) {
        const double span = std::max(1, target.object->end - target.object->start);
        for (int m : target.object->midpoints) {
            // Midpoints count frames from the object's start, so the start is not subtracted here.
            const int x = static_cast<int>(std::lround(m / span * w)) + plotMargin;
            drawLine(x, plotMargin, x, h + plotMargin, faint);
        }
    }
    if (marker >= 0) {
        const int x = static_cast<int>(std::lround(w * marker)) + plotMargin;
        drawLine(x, 0, x, controlRect.height, brushNamed("FrameCursor"));
    }
    // The curve, sampled every 3 pixels of the plot.
    const int samples = w / 3;
    double lastX = 0;
    double lastY = 0;
    // Dividing by samples is avoided when the plot is narrower than 3 pixels. A width of 200 gives
    // 66 samples and so 66 line pieces.
    for (int j = 0; j <= samples && samples > 0; ++j) {
        const double at = static_cast<double>(j) / samples;
        // Finds the segment that contains this x. A position exactly on an anchor belongs to the
        // segment on its left.
        int i = 0;
        while (i < n - 2 && at > anchors[static_cast<std::size_t>(i + 1)].x) ++i;
        const auto& p = anchors[static_cast<std::size_t>(i)];
        const auto& q = anchors[static_cast<std::size_t>(i + 1)];
        // The curve is parametric, so the t that belongs to this x is solved first, and the height
        // is then evaluated at that t. The inner control points are p plus its handle and q minus
        // its handle.
        const double t = Effect::solveCubicBezier(p.x, p.x + p.dx, q.x - q.dx, q.x, at, 1e-6);
        const double u = 1 - t;
        const double value =
            u * u * u * p.y + 3 * u * u * t * (p.y + p.dy) + 3 * u * t * t * (q.y - q.dy) + t * t * t * q.y;
        const double x = w * at + plotMargin;
        const double y = (1 - value) * h + plotMargin;
        if (j > 0)
            drawLine(static_cast<int>(lastX), static_cast<int>(lastY), static_cast<int>(x), static_cast<int>(y),
                     brushNamed("Anchor"));
        lastX = x;
        lastY = y;
    }
    for (int i = 0; i < n; ++i)
        drawControlAnchor(anchors[static_cast<std::size_t>(i)], i > 0, i < n - 1, HitPart::None);
    // Drawn a second time so that the highlight lies above neighbouring anchors. The index is
    // checked because reloading the anchors leaves the hover state as it was.
    if (hoveredIndex >= 0 && hoveredIndex < n)
        drawControlAnchor(anchors[static_cast<std::size_t>(hoveredIndex)], hoveredIndex > 0, hoveredIndex < n - 1,
                          hoveredPart);
}

// ---- the header

EffectTimeSettingHeader::EffectTimeSettingHeader(EffectTimeSettingComponent& owner, Window::LayoutFrame& frame,
                                                 int height)
    : SettingWindowHeader(frame, height, -2 * height, {-2 * height, 2, 2 * height, -2}), window(owner) {
    const int h = height;
    // The icon and the caption take no input: a press on them reaches the header.
    icon->bitmap = clockPicture();
    if (icon->service) icon->service->unregisterMouse(*icon);
    presetButton =
        std::make_unique<Control::IconButtonControl>(*buttons, 0, h - 4, &Window::iconShape(Window::Icon::List), false);
    presetButton->iconBrush = Window::BrushSet::text;
    presetButton->toolTipText = "制御点のプリセットを読込";
    presetButton->clickHandler = [this](Control::ButtonControl&) { window.showPresetMenu(); };
    addButton(*presetButton);
    addCloseButton(h, owner);
}

EffectTimeSettingHeader::~EffectTimeSettingHeader() = default;

void EffectTimeSettingHeader::resetCaption() {
    setCaption(Translate::translate(Translate::Table::Menu, "時間制御"), false);
}

void EffectTimeSettingHeader::procLeftDown(int, int) { window.showTargetMenu(); }

// ---- the window

const Window::WindowClient::DefaultLayout EffectTimeSettingComponent::defaultLayout{0.5f, 0.7f, 0.8f, 1.0f, 3, false};

EffectTimeSettingComponent::EffectTimeSettingComponent(Edit::EditService& editService)
    : WindowClientRenderTarget("時間制御編集", "Window.setting.time", defaultLayout), edit(editService) {
    build();
}

EffectTimeSettingComponent::EffectTimeSettingComponent(Window::PanelHost& host, Edit::EditService& editService)
    : WindowClientRenderTarget(host, "時間制御編集", "Window.setting.time", defaultLayout), edit(editService) {
    build();
}

EffectTimeSettingComponent::~EffectTimeSettingComponent() {
    // The event handlers use the editor, so they are shut off before it is destroyed. The editor
    // and the header then go while the frame they were built on still exists.
    listeners_.close();
    editor.reset();
    header.reset();
}

// Shared by both constructors. The editor is created without a size and gets its place from the
// layout pass at the end.
void EffectTimeSettingComponent::build() {
    config_.addInt("DisplaySectionPosition", displaySectionPosition, 0);
    config_.addInt("ShowWindowTargetMovement", showWindowTargetMovement, 1);
    config_.attach(*mainIni_);
    frame.depth = depth;
    frame.source = &clientRect;
    frame.clip = &clientRect;
    Window::relayoutChildren(frame);
    const int h = Setting::Style::settingItemHeight;
    header = std::make_unique<EffectTimeSettingHeader>(*this, frame, h);
    editor = std::make_unique<EffectTimeSettingControl>(*this, frame, 0, h, 0, 0);
    updateCaption();
    if (auto* events = edit.eventService) {
        // Copied into each handler and tested before the captured window is used, since the event
        // service can still hold the handlers after the window has closed its listeners.
        const auto live = listeners_.live();
        events->focusListeners.add([this, live](const Event::EventService::ObjectHandle& focus) {
            if (live()) updateTarget(focus);
        });
        events->frameListeners.add([this, live](int frameNumber) {
            if (live()) editor->updateFramePosition(frameNumber);
        });
        events->sceneListeners.add([this, live](int) {
            if (!live()) return;
            const auto scene = edit.getCurrentScene();
            // The target is changed before the marker, whose position depends on the new target's
            // frame range.
            updateTarget(scene ? scene->focusObject : nullptr);
            if (scene) editor->updateFramePosition(scene->cursorFrame);
        });
    }
    procMove();
}

// Finds the effect that owns the item, makes the item the target and shows the window if it was
// hidden. If no effect of the object holds the item, the current target stays.
void EffectTimeSettingComponent::setTarget(const std::shared_ptr<Edit::Object>& object,
                                           Effect::EffectItemNumber& item) {
    if (!object) return;
    for (const auto& effect : object->effects) {
        if (!holdsItem(*effect, &item)) continue;
        editor->attachTarget(object, effect, &item);
        updateCaption();
        if (isHidden()) {
            setVisible(true);
            host().updateLayout();
        }
        return;
    }
}

void EffectTimeSettingComponent::showForMovement(const std::shared_ptr<Edit::Object>& object,
                                                 Effect::EffectItemNumber& item) {
    // The option in the window menu decides whether a newly chosen movement brings up this window.
    if (showWindowTargetMovement != 0) setTarget(object, item);
}

// Follows the focus to the first time-controlled number of one effect: the second in the chain if
// the first is an input effect and another follows, otherwise the first. If nothing suitable is
// found, or the window is hidden, the target is cleared.
void EffectTimeSettingComponent::updateTarget(const std::shared_ptr<Edit::Object>& focus) {
    if (!isHidden() && focus && !focus->effects.empty()) {
        const auto& chain = focus->effects;
        const auto& leading =
            chain.front()->role == Effect::EffectRole::Input && chain.size() >= 2 ? chain[1] : chain.front();
        for (auto* item : leading->items)
            if (auto* numeric = dynamic_cast<Effect::EffectItemNumber*>(item); numeric && isTimeControlled(*numeric)) {
                editor->attachTarget(focus, leading, numeric);
                updateCaption();
                return;
            }
    }
    if (editor->clearTarget()) updateCaption();
}

// Checks that the target still exists and reloads its curve, which attachTarget would skip for an
// unchanged target. A layer of -1 means that the object is not placed, and then the target is
// dropped.
void EffectTimeSettingComponent::refreshTarget() {
    const auto& target = editor->target;
    if (!target.item) return;
    const bool placed = target.object && target.object->layer != -1;
    const bool held = placed && std::find(target.object->effects.begin(), target.object->effects.end(),
                                          target.effect) != target.object->effects.end();
    // The order matters: the item pointer is compared with the effect's items before it is read
    // through, because the effect may no longer hold it.
    if (held && holdsItem(*target.effect, target.item) && isTimeControlled(*target.item)) {
        editor->loadControlAnchors(target.item->timeCurve().toVector());
        editor->procPaint();
        updateCaption();
        return;
    }
    if (editor->clearTarget()) updateCaption();
}

// Puts the target's label and the movement's name into the caption, and passes the same text to
// the header. Without a target the window's own name is shown as disabled.
void EffectTimeSettingComponent::updateCaption() {
    const auto& target = editor->target;
    if (target.item) {
        caption = target.getLabel();
        if (target.item->movement() && target.item->movement()->name)
            caption += " " + Effect::translateName(target.item->movement()->name);
        captionEnabled = true;
    } else {
        caption = Translate::translate(Translate::Table::Menu, "時間制御");
        captionEnabled = false;
    }
    header->setCaption(caption, captionEnabled);
}

// Lists the object's time-controlled numbers for the target menu. Linked items appear once, under
// the first of their group, because setValues writes the curve to the whole group anyway.
std::vector<EffectTimeSettingControl::TargetItem>
EffectTimeSettingComponent::getTargetList(const std::shared_ptr<Edit::Object>& object) {
    std::vector<EffectTimeSettingControl::TargetItem> list;
    if (!object) return list;
    for (const auto& effect : object->effects)
        for (auto* item : effect->items) {
            auto* numeric = dynamic_cast<Effect::EffectItemNumber*>(item);
            if (!numeric || !isTimeControlled(*numeric)) continue;
            const auto* group = numeric->linkedItems();
            if (group && group->size() >= 2 && group->front() != numeric) continue;
            list.push_back({object, effect, numeric});
        }
    return list;
}

void EffectTimeSettingComponent::showTip(const char* text) {
    // Recorded before the early returns, so the text is available even when no tip can be shown.
    lastToolTip = text;
    if (!Window::WindowService::exists()) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Moves the tip down by the cursor's size so that the pointer does not cover it.
    Window::ToolTips::show(x, y + static_cast<int>(gdk_display_get_default_cursor_size(display)), text, tipTimeout);
}

void EffectTimeSettingComponent::showTargetMenu() {
    const auto scene = edit.getCurrentScene();
    const auto focus = scene ? scene->focusObject : nullptr;
    if (!focus) {
        showTip("設定対象のオブジェクトをフォーカスすると表示されます");
        return;
    }
    const auto list = getTargetList(focus);
    if (list.empty()) {
        showTip("時間制御の設定対象の項目がありません");
        return;
    }
    Window::PopupMenu menu;
    for (const auto& entry : list) {
        // The entry is copied into the handler. Its shared pointers keep the object and the effect
        // alive until the menu item is chosen.
        const auto ref = menu.insertItem(entry.getLabel(), [this, entry] {
            editor->attachTarget(entry.object, entry.effect, entry.item);
            updateCaption();
        });
        menu.setRadioItem(ref);
        Window::checkMenuItem(ref, entry.item == editor->target.item);
    }
    menu.show();
}

// Choosing a preset replaces the curve through setParameters and can be undone as one step.
// Without a target a tip is shown instead of the menu.
void EffectTimeSettingComponent::showPresetMenu() {
    if (!editor->target.item) {
        showTip("時間制御の設定対象を選択すると表示されます");
        return;
    }
    Window::PopupMenu menu;
    if (Effect::EffectService::exists())
        Menu::buildMovementParamsMenu(
            menu, Effect::EffectService::get(),
            [this](const Effect::MovementParamsDefine& preset) { editor->setParameters(preset.values); });
    menu.insertSeparator();
    menu.insertItem("現在の設定でプリセットを作成", [this] { createPreset(); });
    menu.show();
}

// Returns an empty string for a refused name, which createPreset reports as a failed save. A name
// such as "ease" becomes "%Default%/ease.params", whose variable is then expanded in place.
std::string EffectTimeSettingComponent::presetPath(const std::string& name) {
    // Only a plain file name: "../x" or "a/b" would write outside the presets' folder.
    if (name.empty() || !System::FileName::isValidFileName(name) || name == "." || name == "..") return {};
    std::string path = "%Default%/" + name + ".params";
    System::FileName::expandVariable(path);
    return path;
}

// Asks for a name and label, saves the current curve as a preset file and reloads the presets. The
// callbacks askPreset, confirm and showError take the place of the dialogs when they are set.
void EffectTimeSettingComponent::createPreset() {
    std::string name;
    std::string label;
    const auto labels = [] {
        return Effect::EffectService::exists() ? Effect::EffectService::get().movementParamsManager.getMenuList()
                                               : std::vector<std::string>{};
    };
    const auto ask = [&] {
        if (askPreset) return askPreset(name, label, labels());
        Dialog::InputNameLabelDialog dialog;
        dialog.title = "プリセットを作成 - 時間制御";
        auto* nameField = dialog.addNameField("プリセット名", name);
        auto* labelField = dialog.addLabelField(label, labels);
        if (!dialog.create(0)) return false;
        name = nameField->text;
        label = labelField->text;
        return true;
    };
    std::string path;
    // Repeats until the name is free or overwriting is confirmed. Name and label live outside the
    // loop, so after a refusal the dialog opens with the previous entries. Cancelling leaves
    // without a message, and an unusable name ends with an error.
    for (;;) {
        if (!ask()) return;
        path = presetPath(name);
        if (path.empty()) {
            if (showError)
                showError("プリセットの保存に失敗しました");
            else
                Dialog::showError("プリセットの保存に失敗しました");
            return;
        }
        // The overload with an error code does not throw. A path that cannot be queried counts as
        // absent, and the code goes on to the save.
        std::error_code error;
        if (!std::filesystem::exists(path, error)) break;
        const std::string question = "同名のプリセットが存在しています\n上書きしますか？";
        if (confirm ? confirm(question) : Dialog::showWarning(question)) break;
    }
    try {
        Effect::MovementParamsDefine::saveMovementParamsFile(path, editor->getParameters());
    } catch (const std::exception&) {
        if (showError)
            showError("プリセットの保存に失敗しました");
        else
            Dialog::showError("プリセットの保存に失敗しました");
    }
    if (!Effect::EffectService::exists()) return;
    auto& presets = Effect::EffectService::get().movementParamsManager;
    // The file is written from the values alone, so the label is set on the entry that the reload
    // has created.
    presets.reload();
    if (const auto found = presets.movementParamsMap.find(name); found != presets.movementParamsMap.end())
        found->second.label = label;
}

void EffectTimeSettingComponent::procPaint() {
    if (isHidden() || !Window::WindowService::exists()) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, clientRect.x, clientRect.y, clientRect.x + clientRect.width, clientRect.y + clientRect.height,
                  true);
    if (!context()) return;
    Window::paintChildren(frame);
}

void EffectTimeSettingComponent::procMove() { Window::relayoutChildren(frame); }

void EffectTimeSettingComponent::procWindowMenu(Window::BaseMenu& menu) {
    {
        // The inner block ends the submenu's lifetime before the base class adds its own entries
        // to the menu.
        Window::BaseMenu options(menu, "オプション");
        const auto position = options.insertItem("中間点の位置を表示", [this] {
            displaySectionPosition = displaySectionPosition ? 0 : 1;
            // This option changes what is drawn, so the editor repaints at once. The other one is
            // read the next time showForMovement is called.
            editor->procPaint();
        });
        Window::checkMenuItem(position, displaySectionPosition != 0);
        const auto follow = options.insertItem("時間制御の設定対象へ変更した時にウィンドウを表示",
                                               [this] { showWindowTargetMovement = showWindowTargetMovement ? 0 : 1; });
        Window::checkMenuItem(follow, showWindowTargetMovement != 0);
    }
    WindowClient::procWindowMenu(menu);
}

} // namespace Component
