/*
 * Hands out references to the shared shaders, state lists and GPU service without copying them, so
 * DrawResources must outlive each Direct3DInstance built on it.
 */
#include "media/direct3d_instance.h"

namespace Media {

DrawResources::DrawResources() = default;

Direct3DInstance::Direct3DInstance() : Direct3DInstance(DrawResources::get()) {}

Direct3DInstance::Direct3DInstance(DrawResources& resources, Direct3DService& owner)
    : shaders(resources.shaders),
      samplerStates(resources.samplerStates),
      blendStates(resources.blendStates),
      rasterizerStates(resources.rasterizerStates),
      service(owner) {}

} // namespace Media
