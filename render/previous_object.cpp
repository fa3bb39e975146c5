#include "render/previous_object.h"

#include "media/resource_buffer.h"

namespace Render {
namespace {
thread_local Effect::ImageHandle* currentSlot = nullptr;
} // namespace

PreviousObjectScope::PreviousObjectScope(Effect::ImageHandle& slot) : outer_(currentSlot) { currentSlot = &slot; }

PreviousObjectScope::~PreviousObjectScope() { currentSlot = outer_; }

Effect::ImageHandle takePreviousObjectImage() { return currentSlot ? std::move(*currentSlot) : nullptr; }

} // namespace Render
