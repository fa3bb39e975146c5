/*
 * Draws the timeline's ruler and hands its pointer input on to the object area. For a left or
 * right press the mouse service first passes the press to the area, which then gets the press
 * itself in its own coordinates; the wheel needs only the change of coordinates. Painting gathers
 * the scene's and the owner's values into a GaugePaint and leaves the drawing to paintTimeGauge().
 * The control keeps no timeline state: scene, view and font are fetched from the owner at each
 * use.
 */
#include "ui/timeline/time_gauge_control.h"

#include "foundation/setting_service.h"
#include "model/scene.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/timeline/timeline_paint.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

namespace Component {

float timelineUiScale() {
    // The setting service keeps 1 unless "HighDpiMode" scaled the style.
    return Setting::SettingService::get().system.dpiScale;
}

TimeGaugeControl::TimeGaugeControl(EditComponent& owner, Window::WindowControl& parent, int x, int y, int width,
                                   int height)
    : WindowControlRenderTarget(parent, x, y, width, height), owner_(owner) {
    rightButtonTarget = true;
    wheelTarget = true;
    contextMenuTarget = true;
}

void TimeGaugeControl::procLeftDown(int x, int y) {
    if (!service) {
        return;
    }
    auto& area = owner_.objectArea();
    // Pressed, so that the press can pass: the area then gets the drag and the capture's end.
    pressed = true;
    service->passPress(area);
    // Both rectangles share one origin, so adding this control's corner and subtracting the area's
    // converts the point. With the ruler at y = 20 and the area at y = 50, a press at 10 arrives
    // as 10 + 20 - 50 = -20.
    area.procLeftDown(x + controlRect.x - area.controlRect.x, y + controlRect.y - area.controlRect.y);
}

void TimeGaugeControl::procRightDown(int x, int y) {
    if (!service) {
        return;
    }
    auto& area = owner_.objectArea();
    // As in procLeftDown(), this has to be set before the press is passed on.
    pressed = true;
    service->passPress(area);
    area.procRightDown(x + controlRect.x - area.controlRect.x, y + controlRect.y - area.controlRect.y);
}

void TimeGaugeControl::procWheel(int x, int y, int delta) {
    auto& area = owner_.objectArea();
    area.procWheel(x + controlRect.x - area.controlRect.x, y + controlRect.y - area.controlRect.y, delta);
}

void TimeGaugeControl::procContextMenu(int, int) {
    Edit::Scene* scene = owner_.scene();
    Window::PopupMenu menu;
    const auto item = menu.insertItem("フレーム範囲選択を解除", [this] { owner_.setFrameRange(-1, -1); });
    // Clearing is offered only when both ends are set; -1 at either end means no range.
    Window::enableMenuItem(item, scene && scene->frameRangeStart >= 0 && scene->frameRangeEnd >= 0);
    menu.insertSeparator();
    owner_.procWindowMenu(menu);
    menu.show();
}

void TimeGaugeControl::procPaint() {
    Edit::Scene* scene = owner_.scene();
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() || !scene ||
        !Window::WindowService::exists()) {
        return;
    }
    GaugePaint gauge;
    gauge.view = owner_.view();
    gauge.width = controlRect.width;
    gauge.height = controlRect.height;
    gauge.rate = scene->getRate();
    gauge.scale = scene->getScale();
    gauge.cursor = scene->cursorFrame;
    gauge.rangeStart = scene->frameRangeStart;
    gauge.rangeEnd = scene->frameRangeEnd;
    gauge.uiScale = timelineUiScale();
    gauge.font = owner_.gaugeFont();
    gauge.textHeight = owner_.gaugeTextHeight();
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    paintTimeGauge(*this, Window::WindowService::get().brushes(), gauge);
    // Closes the area opened by beginDrawArea(), so no return may come between the two.
    Media::RenderTarget::endDrawArea(scope);
}

} // namespace Component
