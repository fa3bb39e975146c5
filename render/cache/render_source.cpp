#include "render/cache/render_source.h"

#include <atomic>

namespace Cache {
namespace {

// Set and cleared on the main thread, read on the render threads.
std::atomic<Render::RenderService*> installed{nullptr};

} // namespace

void setRenderService(Render::RenderService* service) { installed.store(service, std::memory_order_release); }

Render::RenderService* renderService() { return installed.load(std::memory_order_acquire); }

} // namespace Cache
