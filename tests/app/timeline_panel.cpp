/*
 * Takes the timeline panel out of a running program: clears the shell's two timeline callbacks,
 * releases the component, then updates any window's layout. Without the panel it does nothing.
 */
#include "tests/app/timeline_panel.h"

#include "foundation/service.h"
#include "model/edit_service.h"
#include "ui/timeline/edit_component.h"
#include "ui/window/window_service.h"

namespace TestSupport {

void withoutTimelinePanel() {
    if (!Component::EditComponentInstance::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    edit.shell.timelineMouse = {};
    edit.shell.repaintTimeGauge = {};
    Component::EditComponentInstance::release();
    if (Window::WindowService::exists()) Window::WindowService::get().updateLayout();
}

} // namespace TestSupport
