#include "media/direct3d_instance.h"

#include "foundation/exception.h"

#include <mutex>

namespace Media {
namespace {

DrawResources* instance = nullptr;
std::mutex instanceMutex;

} // namespace

DrawResources& DrawResources::create() {
    std::lock_guard guard(instanceMutex);
    if (!instance) {
        instance = new DrawResources();
    }
    ++instance->references_;
    return *instance;
}

void DrawResources::release() {
    std::lock_guard guard(instanceMutex);
    if (instance && --instance->references_ == 0) {
        delete instance;
        instance = nullptr;
    }
}

DrawResources& DrawResources::Get() {
    if (!instance) {
        throw System::buildMessageException("Media::DrawResources::Get", "draw resources not created.");
    }
    return *instance;
}
bool DrawResources::exists() { return instance != nullptr; }

DrawResources::DrawResources() = default;

Direct3DInstance::Direct3DInstance() : Direct3DInstance(DrawResources::Get()) {}

Direct3DInstance::Direct3DInstance(DrawResources& resources, Direct3DService& owner)
    : shaders(resources.shaders),
      samplerStates(resources.samplerStates),
      blendStates(resources.blendStates),
      rasterizerStates(resources.rasterizerStates),
      service(owner) {}

} // namespace Media
