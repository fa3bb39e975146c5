#include "render/cache/render_source.h"

#include "foundation/hook.h"

#include <atomic>

namespace Cache {
namespace {

// Set and cleared on the main thread, read on the render threads.
System::Hook<Render::RenderService*> installed{
    {"Cache::setRenderService", "render service", "scene sources show nothing"}};

} // namespace

void setRenderService(Render::RenderService* service) { installed.set(service); }

Render::RenderService* renderService() { return installed.get(); }

} // namespace Cache
