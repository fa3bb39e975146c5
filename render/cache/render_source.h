#pragma once
// What the media caches render of scenes: the render object whose workers render a scene's frame
// (and its audio) when a scene is used as a source. The program entry installs it once the render
// object runs and removes it before releasing it.
//
// The caches reach it through this pointer rather than through the render object's service,
// because releasing that service holds the service's lock while it waits for the render threads,
// and a render thread that looked the service up at that moment would wait for ever.

namespace Render {
class RenderService;
}

namespace Cache {

void setRenderService(Render::RenderService* service);
// None before the render object is built and from the start of its release on.
Render::RenderService* renderService();

} // namespace Cache
