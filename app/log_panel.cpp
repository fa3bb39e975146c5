#include "app/log_panel.h"

#include "app/panels.h"
#include "foundation/logger.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "ui/dialogs/log_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace App {
namespace {

// Asked on the main thread by the view's timer; the player writes the flag.
bool currentScenePlays() {
    if (!System::Service<Edit::EditService>::exists()) return false;
    const auto scene = System::Service<Edit::EditService>::get().getCurrentScene();
    return scene && scene->playing.load();
}

} // namespace

void buildLogPanel(Panels& panels) {
    if (!Window::WindowService::exists() || !System::Service<Logger>::exists()) return;
    panels.log = std::make_unique<Component::LogComponent>(Logger::get(), currentScenePlays);
}

void releaseLogPanel(Panels& panels) { panels.log.reset(); }

} // namespace App
