/*
 * Ties an input object's lifetime to its registration with the mouse service and passes tracking,
 * drag and colour-pick requests on to it. Once the service is gone the pointer to it is null, so
 * requests do nothing and isDragging answers false.
 */
#include "ui/window/window_mouse.h"

#include "ui/window/window_mouse_service.h"

namespace Window {

WindowMouse::WindowMouse(Media::PixelRect* rect, int depth) : rect(rect), depth(depth) {
    WindowMouseService::get().registerMouse(*this);
}

WindowMouse::~WindowMouse() {
    if (service) service->unregisterMouse(*this);
}

bool WindowMouse::procString(const std::u16string& text) {
    bool answer = false;
    for (char16_t unit : text) answer = procChar(unit);
    return answer;
}

void WindowMouse::trackMouseEvent() {
    if (service && service->hovered_ == this) service->platform_->trackMouse(true);
}

bool WindowMouse::isDragging() const { return service && service->dragMode_ && service->pressedObject_ == this; }

void WindowMouse::startColorPick() {
    if (service) service->startColorPick(*this);
}

} // namespace Window
