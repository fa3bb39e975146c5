#include "app/preview_panel.h"

#include "app/panels.h"
#include "app/program_wiring.h"
#include "effect/move_effect.h"
#include "effect/placement_services.h"
#include "effects/camera_control.h"
#include "foundation/event_service.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "platform/gtk/clipboard.h"
#include "render/render_service.h"
#include "ui/timeline/preview_edit_component.h"
#include "ui/window/window_service.h"

namespace App {
namespace {

cairo_surface_t* windowBitmap(std::size_t index) {
    return Window::WindowService::exists() ? Window::WindowService::get().bitmaps()[index] : nullptr;
}

// The pictures the effects draw in the preview: the clipping switch white when the clipping
// objects are shown, grey when not; the camera view button, as its tooltip explains, green for
// the camera's view, white for a camera view whose items a drag cannot write and grey for the
// free editing view.
cairo_surface_t* clippingSwitchIcon(bool visible) { return windowBitmap(visible ? 10 : 11); }
cairo_surface_t* cameraViewIcon(Effect::CameraViewIcon icon) {
    switch (icon) {
    case Effect::CameraViewIcon::Camera: return windowBitmap(0);
    case Effect::CameraViewIcon::LockedCamera: return windowBitmap(1);
    case Effect::CameraViewIcon::FreeView: return windowBitmap(2);
    }
    return nullptr;
}

} // namespace

void buildPreviewPanel(Panels& panels, bool hidden) {
    if (!Window::WindowService::exists() || !System::Service<Edit::EditService>::exists() ||
        !Render::RenderService::exists())
        return;
    auto& edit = System::Service<Edit::EditService>::get();
    Effect::setClippingSwitchIcon(clippingSwitchIcon);
    Effect::setCameraViewIcons(cameraViewIcon);
    Component::PreviewEditComponent::Seams seams;
    seams.setFrameRange = timelineFrameRange(panels);
    panels.preview =
        std::make_unique<Component::PreviewEditComponent>(edit, Render::RenderService::get(), std::move(seams));
    auto& preview = *panels.preview;
    if (hidden) preview.setVisible(false);
    // A camera drag that its items cannot take shows the not-allowed cursor.
    // In the free view a camera drag that is not relative to its own layer writes the scene's view,
    // which takes every drag.
    preview.preview().video().dragRefused = [](const Anchor::AnchorEvent& event) {
        const auto* camera = dynamic_cast<const Effect::CameraControl*>(event.effect.get());
        if (!camera || event.type != Anchor::EventType::RightDrag) return false;
        const bool relative = event.dragVectors[2][3] != 0;
        const auto* placements = event.facts.placement;
        const bool freeView = placements && placements->getCameraFreeView && placements->getCameraFreeView();
        return (relative || !freeView) && !camera->canDragWrite(event);
    };
    if (edit.eventService)
        edit.eventService->clipboardImageHandler = [](const System::ClipboardImage& image) {
            System::Clipboard::setImage(image);
        };
    // The first frame once the window is up: rendering it earlier would only hold the GPU while the
    // window is still being built.
    if (edit.eventService)
        edit.eventService->startListeners.add([&panels] {
            if (panels.preview) panels.preview->requestPreviewAtCursor();
        });
    // The level meter's view option also lays the panel out again.
    edit.seams.setViewOption = [&panels](const std::string& key, bool enable) {
        if (key == "VisibleLevelMeter" && panels.preview)
            panels.preview->showLevelMeter(enable);
        else
            setRenderViewOption(key, enable);
    };
}

void releasePreviewPanel(Panels& panels) {
    if (!panels.preview) return;
    if (System::Service<Edit::EditService>::exists()) {
        auto& edit = System::Service<Edit::EditService>::get();
        edit.seams.setViewOption = setRenderViewOption;
        if (auto* events = edit.eventService) events->clipboardImageHandler = {};
    }
    panels.preview.reset();
    Effect::setCameraViewIcons(nullptr);
    Effect::setClippingSwitchIcon(nullptr);
}

} // namespace App
