#pragma once
// The images that the pixel and buffer functions of scripts work on, reached from the running
// instance: its object image, the frame of the render and the render request's named images.
namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media
namespace Render {
class ResourceCache;
}
namespace Shader {
class BuiltinShaderSet;
}

namespace Plugin {

class ScriptPluginInstance;

namespace ScriptImages {

// The thread's running instance; raises without one.
ScriptPluginInstance& current();
// The object image when it has pixels, else null.
Media::ResourceBuffer* objectImage(ScriptPluginInstance& instance);
// The frame of the render when it has pixels, else null; "not effect script." without a render.
Media::RenderBuffer* frameBuffer(ScriptPluginInstance& instance);
// The render request's named images; "not effect script." without a render.
Render::ResourceCache& cache(ScriptPluginInstance& instance);
Shader::BuiltinShaderSet& shaders();

} // namespace ScriptImages

} // namespace Plugin
