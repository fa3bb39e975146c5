/*
 * Lets script functions reach what they draw on: the thread's running instance, its object image,
 * the render's frame and named images, and the builtin shaders. The image lookups take the
 * instance that current() returns. A missing instance or cache raises, while a missing image comes
 * back as null.
 */
#include "script/script_images.h"

#include "foundation/exception.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/resource_cache.h"
#include "script/script_instance.h"

namespace Plugin::ScriptImages {

ScriptPluginInstance& current() {
    ScriptPluginInstance* instance = currentScriptInstance();
    if (!instance) throw System::buildMessageException("Plugin::ScriptImages::current", "no script is running.");
    return *instance;
}

// An image object without a texture has no pixels to work on, so it counts as no image and callers
// need to test for null only.
Media::ResourceBuffer* objectImage(ScriptPluginInstance& instance) {
    Media::ResourceBuffer* image = instance.objectImage.get();
    return image && image->hasTexture() ? image : nullptr;
}

Media::RenderBuffer* frameBuffer(ScriptPluginInstance& instance) {
    Media::RenderBuffer* frame = instance.getRenderVideoTarget().transform.target;
    return frame && frame->hasTexture() ? frame : nullptr;
}

Render::ResourceCache& cache(ScriptPluginInstance& instance) {
    // Every render request makes its cache; only a context made by hand lacks one.
    auto* cache = dynamic_cast<Render::ResourceCache*>(instance.getRenderVideoTarget().resourceCache);
    if (!cache) throw System::buildMessageException("Plugin::ScriptImages::cache", "the render has no image cache.");
    return *cache;
}

Shader::BuiltinShaderSet& shaders() { return Media::DrawResources::get().shaders; }

} // namespace Plugin::ScriptImages
