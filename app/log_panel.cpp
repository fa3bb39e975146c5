#include "app/log_panel.h"

#include "foundation/logger.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "ui/dialogs/log_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace Window {
namespace {

std::unique_ptr<Component::LogComponent> panel;

// Asked on the main thread by the view's timer; the player writes the flag.
bool currentScenePlays() {
    if (!System::Service<Edit::EditService>::exists()) return false;
    const auto scene = System::Service<Edit::EditService>::get().getCurrentScene();
    return scene && scene->playing.load();
}

} // namespace

void buildLogPanel() {
    if (!WindowService::exists() || !System::Service<Logger>::exists()) return;
    panel = std::make_unique<Component::LogComponent>(Logger::get(), currentScenePlays);
}

void releaseLogPanel() { panel.reset(); }

Component::LogComponent* logPanel() { return panel.get(); }

} // namespace Window
